#include "player/TagArt.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kPi = 3.14159265358979323846;
const Color kWhite = Color::white();
const Color kEdge = Color::FromHex(0x1E2328, 0.45f);
const Color kPrimary = Color::FromHex(0x0B6E79);

void SetColor(cairo_t* cr, Color c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// The pixel size of a marker picture for each size.
int PixelWidth(TagType size, int small) {
    switch (size) {
        case TagType::Small:
            return small;
        case TagType::Medium:
            return small * 4 / 3;
        case TagType::Larger:
            return small * 5 / 3;
    }
    return small;
}

// Cairo's premultiplied B G R A words to the engine's straight R G B A bytes, top row first.
std::shared_ptr<Texture2D> ToTexture(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            const unsigned a = p >> 24;
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                       static_cast<std::size_t>(x)) *
                                      4];
            auto un = [a](unsigned c) {
                return static_cast<std::uint8_t>(a ? std::min(255u, (c * 255 + a / 2) / a) : 0);
            };
            out[0] = un((p >> 16) & 0xFF);
            out[1] = un((p >> 8) & 0xFF);
            out[2] = un(p & 0xFF);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    auto texture = std::make_shared<Texture2D>();
    texture->SetPixels(w, h, std::move(rgba));
    return texture;
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// The icon of a kind in white (details cut in `ink`), centred on (cx, cy), fitting a circle of
// radius r.
void Icon(cairo_t* cr, StepType kind, double cx, double cy, double r, Color ink) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, r, r);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (kind) {
        case StepType::Screw: {
            // A cross-head screw seen from above: the head, its cross and a slight rim.
            SetColor(cr, kWhite);
            cairo_arc(cr, 0, 0, 0.72, 0, 2 * kPi);
            cairo_fill(cr);
            SetColor(cr, ink);
            cairo_set_line_width(cr, 0.2);
            cairo_move_to(cr, -0.4, 0);
            cairo_line_to(cr, 0.4, 0);
            cairo_move_to(cr, 0, -0.4);
            cairo_line_to(cr, 0, 0.4);
            cairo_stroke(cr);
            break;
        }
        case StepType::Latch: {
            // A latch: the shackle over the body, with the keyhole cut in it.
            SetColor(cr, kWhite);
            cairo_set_line_width(cr, 0.17);
            cairo_arc(cr, 0, -0.12, 0.36, kPi, 2 * kPi);
            cairo_line_to(cr, 0.36, 0.05);
            cairo_move_to(cr, -0.36, -0.12);
            cairo_line_to(cr, -0.36, 0.05);
            cairo_stroke(cr);
            RoundedRect(cr, -0.6, -0.02, 1.2, 0.74, 0.14);
            cairo_fill(cr);
            SetColor(cr, ink);
            cairo_arc(cr, 0, 0.28, 0.11, 0, 2 * kPi);
            cairo_fill(cr);
            cairo_set_line_width(cr, 0.09);
            cairo_move_to(cr, 0, 0.3);
            cairo_line_to(cr, 0, 0.5);
            cairo_stroke(cr);
            break;
        }
        case StepType::Cable: {
            // A plug on its lead: two pins, the body, the lead curving away below.
            SetColor(cr, kWhite);
            cairo_rectangle(cr, -0.3, -0.78, 0.14, 0.3);
            cairo_rectangle(cr, 0.16, -0.78, 0.14, 0.3);
            cairo_fill(cr);
            RoundedRect(cr, -0.48, -0.5, 0.96, 0.62, 0.14);
            cairo_fill(cr);
            cairo_set_line_width(cr, 0.16);
            cairo_move_to(cr, 0, 0.1);
            cairo_curve_to(cr, 0, 0.5, 0.5, 0.4, 0.45, 0.8);
            cairo_stroke(cr);
            break;
        }
        case StepType::Locate: {
            // A cross-hair: the ring, four ticks across it and the centre point.
            SetColor(cr, kWhite);
            cairo_set_line_width(cr, 0.14);
            cairo_arc(cr, 0, 0, 0.5, 0, 2 * kPi);
            cairo_stroke(cr);
            for (int k = 0; k < 4; ++k) {
                const double a = k * kPi / 2;
                cairo_move_to(cr, 0.28 * std::cos(a), 0.28 * std::sin(a));
                cairo_line_to(cr, 0.8 * std::cos(a), 0.8 * std::sin(a));
            }
            cairo_stroke(cr);
            cairo_arc(cr, 0, 0, 0.12, 0, 2 * kPi);
            cairo_fill(cr);
            break;
        }
        case StepType::Tape: {
            // A roll of tape seen from its side, the strip running off its bottom to a torn end.
            SetColor(cr, kWhite);
            cairo_set_line_width(cr, 0.22);
            cairo_arc(cr, -0.18, -0.12, 0.4, 0, 2 * kPi);
            cairo_stroke(cr);
            cairo_move_to(cr, -0.18, 0.18);
            cairo_line_to(cr, 0.62, 0.18);
            cairo_line_to(cr, 0.72, 0.25);
            cairo_line_to(cr, 0.64, 0.32);
            cairo_line_to(cr, 0.74, 0.39);
            cairo_line_to(cr, 0.66, 0.46);
            cairo_line_to(cr, -0.18, 0.46);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
        }
    }
    cairo_restore(cr);
}

// The outline of a pin: a disc of radius r at (cx, cy) with a point down to (cx, tipY).
void PinPath(cairo_t* cr, double cx, double cy, double r, double tipY) {
    const double d = tipY - cy;
    const double a = std::asin(std::min(1.0, r / d));  // where the tangents from the tip meet the disc
    cairo_new_path(cr);
    cairo_move_to(cr, cx, tipY);
    cairo_arc(cr, cx, cy, r, kPi / 2 + a, kPi / 2 - a + 2 * kPi);
    cairo_close_path(cr);
}

// A label plate x..x+w, y..y+h with a point under its middle down to tipY.
void PlatePath(cairo_t* cr, double x, double y, double w, double h, double r, double tipY) {
    const double mid = x + w / 2, half = std::min(h * 0.35, w * 0.08);
    cairo_new_path(cr);
    cairo_move_to(cr, x + r, y);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_line_to(cr, mid + half, y + h);
    cairo_line_to(cr, mid, tipY);
    cairo_line_to(cr, mid - half, y + h);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

std::shared_ptr<Texture2D> Plate(int w, Color rim, const StepType* kind) {
    const int h = static_cast<int>(std::lround(w * TagArt::kFlagAspect));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    const double u = w / 640.0;  // the layout below is for a 640-pixel picture
    const double edge = 3 * u, bodyH = 150 * u, tipY = h - 2 * u, radius = 30 * u;
    const double x = edge, y = edge, bw = w - 2 * edge, bh = bodyH - edge;
    PlatePath(cr, x, y, bw, bh, radius, tipY);
    SetColor(cr, kEdge);
    cairo_set_line_width(cr, 2 * edge);
    cairo_stroke_preserve(cr);
    SetColor(cr, rim);
    cairo_fill(cr);
    const double rimW = 8 * u;
    const double capW = kind ? bh : 0;
    // The white body inside the rim, right of the cap.
    RoundedRect(cr, x + capW + (kind ? 0 : rimW), y + rimW, bw - capW - (kind ? rimW : 2 * rimW),
                bh - 2 * rimW, radius - rimW);
    SetColor(cr, kWhite);
    cairo_fill(cr);
    if (kind) Icon(cr, *kind, x + bh / 2, y + bh / 2, bh * 0.36, rim);
    cairo_destroy(cr);
    auto texture = ToTexture(surface);
    cairo_surface_destroy(surface);
    return texture;
}

}  // namespace

namespace TagArt {

Color KindColor(StepType kind) {
    switch (kind) {
        case StepType::Screw:
            return Color::FromHex(0x00897B);
        case StepType::Latch:
            return Color::FromHex(0x3F51B5);
        case StepType::Cable:
            return Color::FromHex(0xF4511E);
        case StepType::Locate:
            return kPrimary;
        case StepType::Tape:
            return Color::FromHex(0x8E24AA);
    }
    return kPrimary;
}

std::shared_ptr<Texture2D> TagPicture(StepType kind, TagType size) {
    const int w = PixelWidth(size, 96);
    const int h = static_cast<int>(std::lround(w * kTagAspect));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    const double cx = w / 2.0, r = w * 0.46, cy = r + w * 0.03, tip = h - w * 0.02;
    // A dark hairline around the white rim keeps the pin readable on light parts.
    PinPath(cr, cx, cy, r, tip);
    SetColor(cr, kEdge);
    cairo_set_line_width(cr, w * 0.04);
    cairo_stroke_preserve(cr);
    SetColor(cr, kWhite);
    cairo_fill(cr);
    const Color fill = KindColor(kind);
    cairo_arc(cr, cx, cy, r * 0.84, 0, 2 * kPi);
    SetColor(cr, fill);
    cairo_fill(cr);
    Icon(cr, kind, cx, cy, r * 0.62, fill);
    cairo_destroy(cr);
    auto texture = ToTexture(surface);
    cairo_surface_destroy(surface);
    return texture;
}

std::shared_ptr<Texture2D> FlagPicture(StepType kind, TagType size) {
    return Plate(PixelWidth(size, 384), KindColor(kind), &kind);
}

std::shared_ptr<Texture2D> SharedTagPicture() {
    return Plate(512, kPrimary, nullptr);
}

std::shared_ptr<Mesh> MarkerQuad(float width, float height) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "MarkerQuad";
    const float h = width / 2;
    mesh->vertices = {{-h, 0, 0}, {-h, height, 0}, {h, height, 0}, {h, 0, 0}};
    mesh->normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    mesh->uv = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    mesh->triangles = {0, 1, 2, 0, 2, 3};
    mesh->RecalculateBounds();
    return mesh;
}

}  // namespace TagArt
