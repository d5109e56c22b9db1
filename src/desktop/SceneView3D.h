#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/Math.h"

class Camera;
class CommandList;
class Texture2D;

// The 3D view behind the canvas: what each active camera sees of the mesh renderers in the loaded
// scenes. A deliberately small renderer: triangles are transformed and projected on the CPU,
// clipped at the near plane, culled when facing away, sorted back to front by depth and drawn flat
// shaded in their material's colour (a textured material without a colour shows the average colour
// of its texture) by one light from behind the viewer. Cameras draw in depth order, each inside its
// pixel rect, after clearing it as its clear flags say.
class SceneView3D {
public:
    // Adds the drawing of every active camera to `out`; false when no camera is active (then
    // nothing was added).
    bool Draw(float screenWidth, float screenHeight, CommandList& out);

    // Triangles drawn by the last Draw (after culling and clipping).
    std::size_t lastTriangleCount() const { return lastTriangles_; }

private:
    void DrawCamera(const Camera& camera, float screenWidth, float screenHeight, CommandList& out);
    Color AverageColour(const std::shared_ptr<Texture2D>& texture);

    struct Average {
        std::weak_ptr<Texture2D> texture;
        std::uint64_t version = 0;
        Color colour;
    };
    std::map<const Texture2D*, Average> averages_;
    std::size_t lastTriangles_ = 0;
};
