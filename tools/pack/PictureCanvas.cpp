/*
 * Draws anti-aliased shapes and text into an in-memory Cairo image and turns the result into PNG
 * bytes. Each shape call builds a path on one shared context, sets the source colour, then fills
 * or strokes, which also clears the path; later calls therefore paint over earlier ones. Text is
 * measured and laid out by a font system shared by all fonts, then painted through the same
 * context. For the PNG, pixels are read back one at a time, and Cairo's premultiplied colours are
 * converted to straight ones on the way.
 */
#include "tools/pack/PictureCanvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ImageConversion.h"
#include "render/FontSystem.h"

namespace {

// Returns -1 for anything but a hex digit, which FromHex takes as a reason to reject the whole
// text.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One font system for every picture of a run: fontconfig is set up once.
std::shared_ptr<FontSystem> Fonts() {
    // Initialised on the first call. A failed setup is kept as null too, so later calls return
    // null without trying again.
    static const std::shared_ptr<FontSystem> fonts = [] {
        auto f = std::make_shared<FontSystem>();
        return f->ok() ? f : nullptr;
    }();
    return fonts;
}

}  // namespace

std::shared_ptr<PictureFont> PictureFont::Make(bool bold) {
    auto fonts = Fonts();
    if (!fonts) return nullptr;
    // The constructor is private, so std::make_shared could not call it; Make can, as a member.
    std::shared_ptr<PictureFont> f(new PictureFont());
    f->fonts_ = fonts;
    f->bold_ = bold;
    return f;
}

std::shared_ptr<PictureFont> PictureFont::Regular() {
    return Make(false);
}

std::shared_ptr<PictureFont> PictureFont::Bold() {
    return Make(true);
}

std::optional<Rgba> Rgba::FromHex(std::string_view hex) {
    if (hex.size() != 7 && hex.size() != 9) return std::nullopt;
    if (hex[0] != '#') return std::nullopt;
    // Alpha starts at 255, so the seven-character form gives an opaque colour.
    int v[4] = {0, 0, 0, 255};
    // Seven characters make (7 - 1) / 2 = 3 pairs and nine make 4. "#0B6E79" becomes 11, 110, 121
    // with alpha 255.
    for (std::size_t i = 0; i < (hex.size() - 1) / 2; ++i) {
        int hi = Hex(hex[1 + 2 * i]), lo = Hex(hex[2 + 2 * i]);
        if (hi < 0 || lo < 0) return std::nullopt;
        v[i] = hi * 16 + lo;
    }
    return Rgba{static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
                static_cast<std::uint8_t>(v[2]), static_cast<std::uint8_t>(v[3])};
}

PictureCanvas::PictureCanvas(int width, int height, Rgba background) : width_(width), height_(height) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr_ = cairo_create(surface_);
    Colour(background);
    // SOURCE stores the background's colour and alpha as they are; OVER is put back so that
    // translucent shapes blend with what lies below.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

PictureCanvas::~PictureCanvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void PictureCanvas::Colour(Rgba c) {
    cairo_set_source_rgba(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// A point outside the canvas gives a default Rgba, which is opaque black and not transparent.
Rgba PictureCanvas::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    // Cairo may hold back drawing, so it must be flushed before its pixel memory is read directly.
    cairo_surface_flush(surface_);
    // Rows are found by stride, since Cairo may pad a row beyond width * 4 bytes.
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) +
        static_cast<std::size_t>(y) * static_cast<std::size_t>(cairo_image_surface_get_stride(surface_));
    std::uint32_t px;
    // ARGB32 is a 32-bit word in native byte order, so reading it whole puts alpha in the top byte
    // on any machine.
    std::memcpy(&px, row + static_cast<std::size_t>(x) * 4, 4);
    const unsigned a = px >> 24;
    // Divides the premultiplied alpha back out, rounding to nearest: a stored 64 at alpha 128
    // gives (64 * 255 + 64) / 128 = 128. Alpha 0 gives 0 and avoids dividing by zero.
    auto un = [a](unsigned v) {
        return static_cast<std::uint8_t>(a ? std::min(255u, (v * 255 + a / 2) / a) : 0);
    };
    return {un((px >> 16) & 0xFF), un((px >> 8) & 0xFF), un(px & 0xFF), static_cast<std::uint8_t>(a)};
}

void PictureCanvas::RoundedRectPath(float x0, float y0, float x1, float y1, float radius) {
    // The radius is held to half the shorter side: a 100 by 40 box asked for 30 gets 20. The
    // corners must come in order (x0 <= x1, y0 <= y1), because std::clamp needs an upper bound no
    // lower than 0.
    const double r = std::clamp(static_cast<double>(radius), 0.0, std::min(x1 - x0, y1 - y0) / 2.0);
    // Starts without a current point, so no line runs from an earlier position to the first arc.
    cairo_new_sub_path(cr_);
    // With y pointing down, angles grow clockwise: top right, bottom right, bottom left, top left.
    // Cairo joins the arcs with the straight sides.
    cairo_arc(cr_, x1 - r, y0 + r, r, -M_PI / 2, 0);
    cairo_arc(cr_, x1 - r, y1 - r, r, 0, M_PI / 2);
    cairo_arc(cr_, x0 + r, y1 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr_, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

void PictureCanvas::FillRoundedRect(float x0, float y0, float x1, float y1, float radius, Rgba c) {
    RoundedRectPath(x0, y0, x1, y1, radius);
    Colour(c);
    cairo_fill(cr_);
}

void PictureCanvas::StrokeRoundedRect(float x0, float y0, float x1, float y1, float radius, float lineWidth,
                                      Rgba c) {
    // The stroke lies inside the box, as a border does.
    const float h = lineWidth / 2;
    // Cairo centres a stroke on its path, so the path moves in by half the width. With width 6 and
    // radius 14 it is inset by 3 with radius 11, and the outer edge keeps radius 14.
    RoundedRectPath(x0 + h, y0 + h, x1 - h, y1 - h, std::max(0.0f, radius - h));
    Colour(c);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void PictureCanvas::FillCircle(float cx, float cy, float radius, Rgba c) {
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, cx, cy, radius, 0, 2 * M_PI);
    Colour(c);
    cairo_fill(cr_);
}

void PictureCanvas::Line(float x0, float y0, float x1, float y1, float lineWidth, Rgba c) {
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
    Colour(c);
    cairo_set_line_width(cr_, lineWidth);
    // Round caps reach half the line width past both end points.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr_);
}

void PictureCanvas::FillTriangle(float ax, float ay, float bx, float by, float cx, float cy, Rgba c) {
    cairo_move_to(cr_, ax, ay);
    cairo_line_to(cr_, bx, by);
    cairo_line_to(cr_, cx, cy);
    cairo_close_path(cr_);
    Colour(c);
    cairo_fill(cr_);
}

float PictureCanvas::TextWidth(const PictureFont& font, std::string_view utf8, float pixelHeight) const {
    return font.fonts_->Width(utf8, pixelHeight, font.bold_ ? FontStyle::Bold : FontStyle::Normal);
}

void PictureCanvas::TextCentered(const PictureFont& font, std::string_view utf8, float centerX,
                                 float baselineY, float pixelHeight, float maxWidth, Rgba c) {
    const FontStyle style = font.bold_ ? FontStyle::Bold : FontStyle::Normal;
    // The size drops one pixel at a time: 36 can go down to 18. Each step measures the text again.
    float size = pixelHeight;
    while (size > pixelHeight / 2 && font.fonts_->Width(utf8, size, style) > maxWidth) size -= 1;
    // Measured once more because the loop also ends at the smallest size, where the text may still
    // be too wide.
    PangoLayout* layout = font.fonts_->Width(utf8, size, style) > maxWidth
                              ? font.fonts_->EllipsizedLayout(utf8, size, style, maxWidth)
                              : font.fonts_->Layout(utf8, size, style);
    if (!layout) return;
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    // Pango gives the baseline in its own units, measured from the layout's top. Drawing starts at
    // the top left corner, so this distance is subtracted from baselineY.
    const double baseline = pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE);
    cairo_move_to(cr_, centerX - w / 2.0, baselineY - baseline);
    Colour(c);
    pango_cairo_update_layout(cr_, layout);
    pango_cairo_show_layout(cr_, layout);
}

std::string PictureCanvas::EncodePng() const {
    Texture2D tex(width_, height_);
    auto& px = tex.mutablePixels();
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const Rgba c = At(x, y);
            // Rows run from y = 0 with four bytes a pixel and no padding: pixel (2, 1) of a
            // 640-wide image starts at (640 + 2) * 4 = 2568.
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                   static_cast<std::size_t>(x)) *
                                  4;
            px[i] = c.r;
            px[i + 1] = c.g;
            px[i + 2] = c.b;
            px[i + 3] = c.a;
        }
    return ImageConversion::EncodeToPNG(tex);
}
