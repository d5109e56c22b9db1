#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Math.h"
#include "core/Result.h"
#include "render/CairoPainter.h"
#include "render/DrawCommand.h"
#include "render/GlFrame.h"
#include "render/SceneView3D.h"

class FontSystem;
class RenderSurface;

// Draws what the loaded scenes show onto a render surface: the 3D view of the active cameras
// (OpenGL), then every canvas's widgets and the front end's own overlay (the key help), drawn by
// Cairo into the UI layer and composited over the 3D view.
//
// A frame is built as a command list first. The surface is cut into bands of rows, and each band
// gets a digest of the commands that reach into it; only bands whose digest changed are drawn
// again by Cairo and uploaded (a button that changes state costs one strip of the screen). When no
// band changed and the 3D view's digest is the same, nothing is drawn or presented at all, so a
// window whose scenes do not change costs no drawing.
class Renderer {
public:
    // Rows per band of the damage grid.
    static constexpr int kBandRows = 16;

    Renderer(RenderSurface& surface, std::shared_ptr<FontSystem> fonts);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Compiles the shaders; the reason when they cannot be built.
    Result<void> Init();

    // Behind everything when no camera clears the screen (the app's background colour).
    Color background = Color::FromHex(0xF5F7F8);
    // Drawn over the canvases, in surface pixels.
    using Overlay = std::function<void(CommandList& out, float width, float height)>;
    void SetOverlay(Overlay overlay) { overlay_ = std::move(overlay); }

    // Builds the frame, and draws and presents it when it changed since the last one drawn (or
    // when `force`). True when it drew. With `capture` the frame is always drawn and its pixels are
    // read into `capture` (from the window's back buffer for a window) before it is presented.
    bool Render(bool force = false, Texture2D* capture = nullptr);
    // The surface was remade or resized: the next frame draws everything.
    void SurfaceReset();
    // Forgets the last frame, so the next Render draws (the window was exposed or resized).
    void Invalidate() { hasLast_ = false; }

    long framesDrawn() const { return drawn_; }
    long framesSkipped() const { return skipped_; }
    const CommandList& lastFrame() const { return list_; }
    // The UI rows drawn again by the last frame drawn (full-width pixel rects).
    const std::vector<Rect>& lastDamage() const { return damage_; }
    SceneView3D& sceneView() { return view3D_; }
    CairoPainter& painter() { return painter_; }

private:
    std::vector<Rect> Damage(int width, int height);
    // Full-width rects of the runs of bands for which `band` holds.
    std::vector<Rect> Rows(const std::function<bool(int)>& band, int width, int height) const;

    RenderSurface& surface_;
    std::shared_ptr<FontSystem> fonts_;
    CairoPainter painter_;
    GlFrame frame_;
    SceneView3D view3D_;
    CommandList list_;
    Overlay overlay_;
    std::vector<std::uint64_t> bands_;
    std::vector<bool> inked_;  // bands some UI command reaches
    std::vector<Rect> damage_;
    std::uint64_t lastScene_ = 0;
    bool hasLast_ = false;
    bool uiValid_ = false;      // the Cairo image holds the bands of `bands_`
    bool sceneValid_ = false;   // the scene framebuffer holds the 3D view of `lastScene_`
    bool outputValid_ = false;  // the output holds the composite of both
    bool opaqueUi_ = false;     // the UI layer was drawn on the background (no camera)
    Color uiBackground_;
    long drawn_ = 0, skipped_ = 0;
};
