#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/Math.h"
#include "desktop/DrawCommand.h"
#include "desktop/Painter.h"
#include "desktop/SceneView3D.h"

class FontCache;
class RenderSurface;

// Draws what the loaded scenes show onto a render surface: the 3D view of the active cameras,
// then every canvas's widgets, then the front end's own overlay (the key help). A frame is built
// as a command list first and drawn only when it differs from the last one drawn, so a window
// whose scenes do not change costs no drawing at all.
class Renderer {
public:
    Renderer(RenderSurface& surface, std::shared_ptr<FontCache> fonts);

    // Behind everything when no camera clears the screen (the app's background colour).
    Color background = Color::FromHex(0xF5F7F8);
    // Drawn over the canvases, in surface pixels.
    using Overlay = std::function<void(CommandList& out, float width, float height)>;
    void SetOverlay(Overlay overlay) { overlay_ = std::move(overlay); }

    // Builds the frame, and draws and presents it when it changed since the last one drawn (or
    // when `force`). True when it drew. With `capture` the frame is always drawn and its pixels are
    // read into `capture` before it is presented (a window's back buffer is undefined after that).
    bool Render(bool force = false, Texture2D* capture = nullptr);
    // The surface's renderer was remade (offscreen resize): cached textures are gone.
    void SurfaceReset();
    // Forgets the last frame, so the next Render draws (the window was exposed or resized).
    void Invalidate() { hasLast_ = false; }

    long framesDrawn() const { return drawn_; }
    long framesSkipped() const { return skipped_; }
    const CommandList& lastFrame() const { return list_; }
    SceneView3D& sceneView() { return view3D_; }
    Painter& painter() { return painter_; }

private:
    RenderSurface& surface_;
    Painter painter_;
    SceneView3D view3D_;
    CommandList list_;
    Overlay overlay_;
    std::uint64_t lastHash_ = 0;
    bool hasLast_ = false;
    long drawn_ = 0, skipped_ = 0;
};
