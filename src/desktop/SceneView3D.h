#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Math.h"

class Camera;
class GlFrame;
class Material;
class Mesh;
class MeshRenderer;
class Texture2D;
struct Matrix4x4;

// The 3D view behind the canvas, drawn with OpenGL into the frame: what each active camera sees of
// the mesh renderers in the loaded scenes, cameras in depth order, each inside its pixel rect after
// clearing it as its clear flags say.
//
// Materials are read by their usual property names:
// - "_Color" (sRGB, alpha), "_MainTex", "_Metallic" and "_Glossiness" (smoothness): lit per pixel
//   by one light from behind the viewer, in linear light, encoded to sRGB when written.
// - A shader named "…DepthMask" (for example "Custom/DepthMask"): a mask object. It writes depth
//   only, before everything else, so it hides what lies behind it and nothing in front of it.
// - Transparent materials (alpha below 1, a shader named "…Transparent…" or "…Fade…", or "_Mode" 2
//   or 3): drawn after the opaque ones, back to front by distance, blended, without writing depth.
// - "PwhSoft/Glow": lit as usual plus a rim and a blurred halo in "_GlowColor" (the accent when not
//   set), as strong as "_OuterGlow" (1..4) says.
// - "_OutlineWidth" > 0 (pixels) on any material of a renderer: a ring in "_OutlineColor" (the
//   accent when not set) around the visible part of the object; it is hidden where nearer objects
//   cover it, like the object itself.
//
// Meshes and textures are uploaded once and kept while their asset lives: an entry whose mesh or
// texture has been freed (its bundle was unloaded) is released at the next frame.
class SceneView3D {
public:
    explicit SceneView3D(bool gles) : gles_(gles) {}
    ~SceneView3D();
    SceneView3D(const SceneView3D&) = delete;
    SceneView3D& operator=(const SceneView3D&) = delete;

    bool Init(std::string* error);

    // A digest of everything the cameras would draw on a screen of that size (cameras, renderers,
    // transforms, meshes, materials and the versions of their textures).
    std::uint64_t Digest(float screenWidth, float screenHeight) const;
    // Draws every active camera into `frame` (bound, already cleared to the background); false when
    // no camera is active.
    bool Draw(GlFrame& frame);

    // Triangles submitted by the last Draw (objects wholly outside a camera's view are skipped).
    std::size_t lastTriangleCount() const { return lastTriangles_; }
    std::size_t cachedMeshes() const { return meshes_.size(); }
    std::size_t cachedTextures() const { return textures_.size(); }

private:
    struct GpuMesh {
        std::weak_ptr<Mesh> source;
        int vertexCount = 0, indexCount = 0;
        unsigned vao = 0, vbo = 0, ibo = 0;
    };
    struct GpuTexture {
        std::weak_ptr<Texture2D> source;
        std::uint64_t version = 0;
        unsigned id = 0;
    };
    enum class Pass { Mask, Opaque, Transparent };
    struct Item {
        MeshRenderer* renderer = nullptr;
        const GpuMesh* mesh = nullptr;
        std::shared_ptr<Material> material;
        int indexStart = 0, indexCount = 0;
        Pass pass = Pass::Opaque;
        float distance = 0;
        float model[16];
        float normal[9];
        int screen[4];    // pixels the object may cover: x0, y0, x1, y1 (GL's bottom-up rows)
        float centre[4];  // the centre of its bounds in clip space
        int slot = 0;     // stencil value of its visible pixels: its outline's, or 0
    };
    struct Effect {
        const Item* item;
        Color color;
        int width;
    };

    void DrawCamera(const Camera& camera, GlFrame& frame);
    const GpuMesh* Upload(const std::shared_ptr<Mesh>& mesh);
    unsigned Upload(const std::shared_ptr<Texture2D>& texture);
    void DrawItem(const Item& item, unsigned program, bool lit);
    void EnsureEffectTargets(const GlFrame& frame);
    // Draws `effects` as flat silhouettes into the effect mask, blurs them into a halo and adds it
    // to the frame inside `scissor`.
    void RunHalo(const std::vector<Effect>& effects, const int scissor[4], GlFrame& frame);
    void ReleaseFreed();

    bool gles_;
    unsigned litProgram_ = 0, flatProgram_ = 0, skyProgram_ = 0, filterProgram_ = 0, shellProgram_ = 0,
             addProgram_ = 0;
    unsigned effectFbo_[3] = {0, 0, 0}, effectTex_[3] = {0, 0, 0};
    int effectW_ = 0, effectH_ = 0;
    unsigned boundDepth_ = 0;
    float viewProj_[16];
    Vector3 eye_, viewDir_, toLight_;
    bool ortho_ = false;
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    std::unordered_map<const Texture2D*, GpuTexture> textures_;
    std::size_t lastTriangles_ = 0;
};
