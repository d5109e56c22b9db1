#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    // What decides a shot's pixels (the renderer's style, the size, the parts and their geometry),
    // as a hex digest for the picture cache.
    static std::string Fingerprint(const std::vector<MeshPart>& parts,
                                   const std::vector<std::string>& highlight, bool alone, int width,
                                   int height);

private:
    ModelPictures() = default;

    int width_ = 0, height_ = 0;
    std::unique_ptr<Engine> engine_;
    Scene* scene_ = nullptr;
    std::shared_ptr<FontSystem> fonts_;
    std::unique_ptr<RenderSurface> surface_;
    std::unique_ptr<Renderer> renderer_;
};
