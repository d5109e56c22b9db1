/*
 * Renders a text once into a white texture and hands out the cached copy until it goes unused. Get
 * marks an entry with the current frame on every request, and Age advances that frame and drops
 * stale entries, so it has to be called once a frame for the release to work.
 */
#include "render/WorldLabels.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/FontSystem.h"

namespace {

// An entry last used in frame 10 survives frame 130 and goes in frame 131.
constexpr std::uint64_t kKeepFrames = 120;

}  // namespace

WorldLabels::Picture WorldLabels::Get(const std::string& text, int pixelSize, FontStyle style) {
    if (text.empty() || !fonts_ || !fonts_->ok() || pixelSize < 1) return {};
    // The text comes last, after two numbers, so slashes in it cannot make two keys alike.
    std::string key = std::to_string(pixelSize) + "/" + std::to_string(static_cast<int>(style)) + "/" + text;
    if (auto it = cache_.find(key); it != cache_.end()) {
        it->second.lastUsed = frame_;
        return it->second.picture;
    }
    const float px = static_cast<float>(pixelSize);
    PangoLayout* layout = fonts_->Layout(text, px, style);
    if (!layout) return {};
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // The logical box keeps every label of a size equally tall; a pixel of margin keeps the
    // anti-aliased edge off the border so mipmaps do not bleed.
    const int margin = std::max(2, pixelSize / 16);
    // Glyphs may reach outside the logical box, so both boxes are joined.
    const int x0 = std::min(logical.x, ink.x), x1 = std::max(logical.x + logical.width, ink.x + ink.width);
    const int y0 = std::min(logical.y, ink.y), y1 = std::max(logical.y + logical.height, ink.y + ink.height);
    const int w = x1 - x0 + 2 * margin, h = y1 - y0 + 2 * margin;
    // Empty or oversized results are not cached, so each request lays them out again.
    if (w <= 2 * margin || h <= 2 * margin || w > 8192 || h > 2048) return {};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(surface);
    // Shifts the joined box to the margin: x0 of -3 with margin 2 starts at 5.
    cairo_move_to(cr, margin - x0, margin - y0);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    pango_cairo_show_layout(cr, layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows may be padded, so the source steps by stride, not by width.
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) *
                     4 +
                 3] = data[static_cast<std::ptrdiff_t>(y) * stride + x];
    cairo_surface_destroy(surface);
    Picture picture;
    picture.texture = std::make_shared<Texture2D>();
    picture.texture->SetPixels(w, h, std::move(rgba));
    picture.widthEm = static_cast<float>(w) / px;
    picture.heightEm = static_cast<float>(h) / px;
    cache_[key] = {picture, frame_};
    return picture;
}

void WorldLabels::Age() {
    ++frame_;
    // A caller's Picture shares the texture, which therefore outlives its entry.
    std::erase_if(cache_, [this](const auto& kv) { return frame_ - kv.second.lastUsed > kKeepFrames; });
}
