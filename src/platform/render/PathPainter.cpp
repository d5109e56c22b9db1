/*
 * Forwards path, state and drawing calls to a Cairo context over an in-memory image, and converts
 * that image into an engine texture on request. The context holds the current path, colour, line
 * settings and transform between calls, so the order of calls matters. Arguments that would upset
 * Cairo or make no sense, such as a zero scale or a negative radius, are dropped or clamped before
 * they reach it.
 */
#include "render/PathPainter.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

cairo_line_cap_t ToCairo(PathPainter::LineCap cap) {
    switch (cap) {
        case PathPainter::LineCap::Round:
            return CAIRO_LINE_CAP_ROUND;
        case PathPainter::LineCap::Square:
            return CAIRO_LINE_CAP_SQUARE;
        case PathPainter::LineCap::Butt:
            break;
    }
    return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t ToCairo(PathPainter::LineJoin join) {
    switch (join) {
        case PathPainter::LineJoin::Round:
            return CAIRO_LINE_JOIN_ROUND;
        case PathPainter::LineJoin::Bevel:
            return CAIRO_LINE_JOIN_BEVEL;
        case PathPainter::LineJoin::Miter:
            break;
    }
    return CAIRO_LINE_JOIN_MITER;
}

// One premultiplied channel back to straight alpha, rounded to nearest.
std::uint8_t Unpremultiply(unsigned channel, unsigned alpha) {
    if (alpha == 0) return 0;
    // Adding half of alpha rounds the division: channel 64 at alpha 128 gives (16320 + 64) / 128 =
    // 128. The cap holds the result in a byte if a channel exceeds its alpha.
    return static_cast<std::uint8_t>(std::min(255u, (channel * 255 + alpha / 2) / alpha));
}

}  // namespace

struct PathPainter::Cairo {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int saved = 0;  // Saves not yet restored
};

PathPainter::PathPainter(int width, int height)
    : cairo_(std::make_unique<Cairo>()), width_(std::max(0, width)), height_(std::max(0, height)) {
    // If one side is 0 both become 0, so width() and height() agree that the picture is empty.
    if (width_ == 0 || height_ == 0) width_ = height_ = 0;
    cairo_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    cairo_->cr = cairo_create(cairo_->surface);
}

PathPainter::~PathPainter() {
    cairo_destroy(cairo_->cr);
    cairo_surface_destroy(cairo_->surface);
}

// Cairo does not save the path with the state, so points added after a Save are still there after
// Restore.
void PathPainter::Save() {
    cairo_save(cairo_->cr);
    ++cairo_->saved;
}

void PathPainter::Restore() {
    // Cairo puts the context in an error state for good on an unmatched restore.
    if (cairo_->saved == 0) return;
    cairo_restore(cairo_->cr);
    --cairo_->saved;
}

void PathPainter::Translate(double x, double y) {
    cairo_translate(cairo_->cr, x, y);
}

void PathPainter::Scale(double sx, double sy) {
    // A zero scale would make the transform singular, which Cairo treats as an error for good.
    if (sx == 0 || sy == 0) return;
    cairo_scale(cairo_->cr, sx, sy);
}

void PathPainter::SetColor(Color c) {
    cairo_set_source_rgba(cairo_->cr, c.r, c.g, c.b, c.a);
}

// Cairo applies the transform in force at the stroke to this width, so a Scale made after this
// call still thickens the line.
void PathPainter::SetLineWidth(double width) {
    cairo_set_line_width(cairo_->cr, std::max(0.0, width));
}

void PathPainter::SetLineCap(LineCap cap) {
    cairo_set_line_cap(cairo_->cr, ToCairo(cap));
}

void PathPainter::SetLineJoin(LineJoin join) {
    cairo_set_line_join(cairo_->cr, ToCairo(join));
}

void PathPainter::NewPath() {
    cairo_new_path(cairo_->cr);
}

void PathPainter::NewSubPath() {
    cairo_new_sub_path(cairo_->cr);
}

void PathPainter::MoveTo(double x, double y) {
    cairo_move_to(cairo_->cr, x, y);
}

void PathPainter::LineTo(double x, double y) {
    cairo_line_to(cairo_->cr, x, y);
}

void PathPainter::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    cairo_curve_to(cairo_->cr, x1, y1, x2, y2, x3, y3);
}

// Cairo raises `to` by full turns until it is not below `from`, so an arc from 3π/2 to 0 runs a
// quarter turn, not backwards.
void PathPainter::Arc(double cx, double cy, double radius, double from, double to) {
    cairo_arc(cairo_->cr, cx, cy, std::max(0.0, radius), from, to);
}

void PathPainter::Rectangle(double x, double y, double width, double height) {
    cairo_rectangle(cairo_->cr, x, y, width, height);
}

void PathPainter::RoundedRectangle(double x, double y, double w, double h, double r) {
    // A 100 x 20 rectangle with r = 30 gets min(30, 50, 10) = 10, which makes its ends half
    // circles. The outer max keeps a negative size from giving a negative radius.
    r = std::max(0.0, std::min({r, w / 2, h / 2}));
    cairo_t* cr = cairo_->cr;
    cairo_new_sub_path(cr);
    // Starts at the top of the top-right corner and goes clockwise. Cairo joins each arc to the
    // end of the one before, which draws three of the sides; closing the path draws the top one.
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void PathPainter::ClosePath() {
    cairo_close_path(cairo_->cr);
}

// Cairo closes open sub-paths for filling, so a shape needs no ClosePath here, though its stroke
// would show the gap.
void PathPainter::Fill() {
    cairo_fill(cairo_->cr);
}

void PathPainter::FillPreserve() {
    cairo_fill_preserve(cairo_->cr);
}

void PathPainter::Stroke() {
    cairo_stroke(cairo_->cr);
}

void PathPainter::StrokePreserve() {
    cairo_stroke_preserve(cairo_->cr);
}

// Cairo keeps premultiplied B G R A words (native order); the engine wants straight R G B A bytes.
std::shared_ptr<Texture2D> PathPainter::Picture() const {
    // Cairo may hold back drawing, so it must be flushed before the bytes are read directly.
    cairo_surface_flush(cairo_->surface);
    const int stride = cairo_image_surface_get_stride(cairo_->surface);
    const unsigned char* data = cairo_image_surface_get_data(cairo_->surface);
    const auto w = static_cast<std::size_t>(width_);
    std::vector<std::uint8_t> rgba(w * static_cast<std::size_t>(height_) * 4);
    for (int y = 0; y < height_; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint8_t* out = &rgba[static_cast<std::size_t>(y) * w * 4];
        for (std::size_t x = 0; x < w; ++x, out += 4) {
            // Shifting the whole word works in either byte order: 0x80400000 has alpha 128 and red
            // 64, which is stored as 128, 0, 0, 128.
            const std::uint32_t p = row[x];
            const unsigned a = p >> 24;
            out[0] = Unpremultiply((p >> 16) & 0xFF, a);
            out[1] = Unpremultiply((p >> 8) & 0xFF, a);
            out[2] = Unpremultiply(p & 0xFF, a);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    auto texture = std::make_shared<Texture2D>();
    texture->SetPixels(width_, height_, std::move(rgba));
    return texture;
}
