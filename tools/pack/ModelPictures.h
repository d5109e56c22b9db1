#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Texture.h"

#include "tools/pack/ModuleScene.h"

class Engine;
class FontSystem;
class RenderSurface;
class Renderer;
class Scene;

// Pictures of a machine drawn from its parts by the app's own 3D renderer, headless (an offscreen
// EGL context), so a card shows the part the way the step screen does.
//
// A shot shows the standing model with the asked parts in the highlight colour and the others
// faded (see-through, so a part inside the case shows), from the front right and above, framed on
// the highlighted parts with room around them: at least a quarter of the machine's size, so a
// screw is seen where it sits. Alone, only the asked parts are drawn, filling the picture.
class ModelPictures {
public:
    // The highlight: the locating amber the outlines use.
    static constexpr float kHighlight[3] = {1.0f, 0.76f, 0.03f};

    static std::unique_ptr<ModelPictures> Open(int width, int height, std::string* error);
    ~ModelPictures();
    ModelPictures(const ModelPictures&) = delete;
    ModelPictures& operator=(const ModelPictures&) = delete;

    // PNG bytes of the shot; none with `error` when a name is no part or nothing would show.
    // `highlight` empty: the whole standing model in its own colours.
    std::optional<std::string> Shoot(const std::vector<MeshPart>& parts,
                                     const std::vector<std::string>& highlight, bool alone,
                                     std::string* error);

    // One frame of a clip: the standing model with `lit` highlighted (parts outside the standing
    // model too), `hidden` left out, some parts moved by `offsets`, a tag with its label beside
    // each tagged part and the caption along the bottom, framed on the box `focusCentre` +-
    // `focusExtents`.
    struct Frame {
        std::vector<std::string> lit;
        std::set<std::string> hidden;
        std::map<std::string, Vector3> offsets;
        std::vector<std::pair<std::string, std::string>> tags;
        std::string caption;
        Vector3 focusCentre, focusExtents;
    };
    bool Draw(const std::vector<MeshPart>& parts, const Frame& frame, Texture2D& out, std::string* error);

    // The box around the parts named (at their places moved by `offsets`), as centre and half size.
    static void BoundsOf(const std::vector<MeshPart>& parts, const std::vector<std::string>& names,
                         const std::map<std::string, Vector3>& offsets, Vector3& centre, Vector3& extents);

    int width() const { return width_; }
    int height() const { return height_; }

    // What decides a shot's pixels (the renderer's style, the size, the parts and their geometry),
    // as a hex digest for the picture cache.
    static std::string Fingerprint(const std::vector<MeshPart>& parts,
                                   const std::vector<std::string>& highlight, bool alone, int width,
                                   int height);

private:
    ModelPictures() = default;
    // Puts the camera for a view of the box (centre, half size) with room `radius` around it.
    void PlaceCamera(Vector3 centre, float radius, float machineRadius);

    int width_ = 0, height_ = 0;
    std::unique_ptr<Engine> engine_;
    Scene* scene_ = nullptr;
    std::shared_ptr<FontSystem> fonts_;
    std::unique_ptr<RenderSurface> surface_;
    std::unique_ptr<Renderer> renderer_;
};
