/*
 * Records each frame as a command list and repaints only when the list's hash differs from that of
 * the last painted frame. Commands go in back to front: background, 3D view, widgets, overlay.
 */
#include "desktop/Renderer.h"

#include "desktop/RenderSurface.h"
#include "desktop/WidgetDrawer.h"
#include "ui/UILayout.h"

Renderer::Renderer(RenderSurface& surface, std::shared_ptr<FontCache> fonts)
    : surface_(surface), painter_(surface.renderer(), std::move(fonts)) {}

void Renderer::SurfaceReset() {
    // Clearing hasLast_ matters as much as the reset: an unchanged hash would otherwise skip the
    // first paint on the remade renderer.
    painter_.Reset(surface_.renderer());
    hasLast_ = false;
}

bool Renderer::Render(bool force, Texture2D* capture) {
    const float w = static_cast<float>(surface_.width()), h = static_cast<float>(surface_.height());
    list_.Clear();
    // The surface size goes into the digest, so a resized surface always draws again.
    list_.FillRect({0, 0, w, h}, background);
    view3D_.Draw(w, h, list_);
    UILayout::Compute();
    WidgetDrawer(h).Draw(UILayout::DrawList(), list_);
    if (overlay_) overlay_(list_, w, h);

    std::uint64_t hash = list_.Hash();
    if (!force && !capture && hasLast_ && hash == lastHash_) {
        ++skipped_;
        return false;
    }
    painter_.BeginFrame();
    painter_.Clear(background);
    list_.Paint(painter_);
    if (capture) *capture = surface_.ReadPixels();
    surface_.Present();
    lastHash_ = hash;
    hasLast_ = true;
    ++drawn_;
    return true;
}
