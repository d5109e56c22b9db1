/*
 * Draws shapes and text into an RGBA byte buffer and encodes it as PNG. The public shape methods
 * each describe their outline as a signed distance function and hand it to FillShape, which turns
 * distance into coverage; glyph bitmaps supply the coverage for text. Partly covered pixels from
 * both go through Blend, which clips to the canvas and mixes with what is already there, so later
 * calls paint over earlier ones. Coordinates are in pixels with y pointing down.
 */
#include "tools/pack/PictureCanvas.h"

#include <stb/stb_image_write.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

// Defined here so that the header needs no stb_truetype types.
struct PictureFont::Info {
    stbtt_fontinfo font;
};

// Has to stand after Info is defined, because destroying the unique_ptr needs the complete type.
PictureFont::~PictureFont() = default;

std::shared_ptr<PictureFont> PictureFont::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream ss;
    ss << in.rdbuf();
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<PictureFont> f(new PictureFont());
    f->data_ = ss.str();
    f->info_ = std::make_unique<Info>();
    // stb_truetype keeps this pointer instead of copying the font, so data_ must not change or
    // move for as long as info_ is used.
    const auto* bytes = reinterpret_cast<const unsigned char*>(f->data_.data());
    if (f->data_.empty() || !stbtt_InitFont(&f->info_->font, bytes, stbtt_GetFontOffsetForIndex(bytes, 0)))
        return nullptr;
    return f;
}

namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Signed distance to the rectangle's outline, negative inside. The box is shrunk by r on each
// side, the distance to that inner box is taken, and r is subtracted again, which rounds the
// corners. For a box from 0 to 10 with r = 2, the centre (5, 5) gives qx = qy = -3 and so -3 - 2 =
// -5, its distance to the nearest side.
float RoundedRectDistance(float px, float py, float x0, float y0, float x1, float y1, float r) {
    float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    float hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
    float qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Distance to the nearest point of the segment. Clamping t to 0..1 keeps that point between the
// ends, which gives lines round caps; a segment of no length is treated as a single point,
// avoiding a division by zero.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    float dx = bx - ax, dy = by - ay;
    float len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    float ex = ax + t * dx - px, ey = ay + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// Decodes UTF-8, replacing bad bytes with U+FFFD.
std::u32string Utf32(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        // Stays 1 unless a longer sequence fits in the remaining input, so a sequence cut off at
        // the end yields one U+FFFD per byte and the loop still advances. The bytes C3 A9 give (3
        // << 6) | 0x29 = 0xE9.
        std::size_t n = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < s.size()) {
            cp = ((b & 0x1F) << 6) | (s[i + 1] & 0x3F), n = 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < s.size()) {
            cp = ((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F), n = 3;
        } else if ((b & 0xF8) == 0xF0 && i + 3 < s.size()) {
            cp =
                ((b & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F),
            n = 4;
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Adds up advances and pair kerning in the same way as Text moves its pen. The two must stay in
// step, or centred labels drift and the width limit no longer fits what is drawn.
float Width(const stbtt_fontinfo& font, const std::u32string& text, float pixelHeight) {
    float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
    float w = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int advance = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&font, static_cast<int>(text[i]), &advance, &lsb);
        w += static_cast<float>(advance) * scale;
        if (i + 1 < text.size())
            w += static_cast<float>(stbtt_GetCodepointKernAdvance(&font, static_cast<int>(text[i]),
                                                                  static_cast<int>(text[i + 1]))) *
                 scale;
    }
    return w;
}

}  // namespace

std::optional<Rgba> Rgba::FromHex(std::string_view hex) {
    if (hex.size() != 7 && hex.size() != 9) return std::nullopt;
    if (hex[0] != '#') return std::nullopt;
    int v[4] = {0, 0, 0, 255};
    // Runs over three or four digit pairs; with three, alpha keeps its preset 255.
    for (std::size_t i = 0; i < (hex.size() - 1) / 2; ++i) {
        int hi = Hex(hex[1 + 2 * i]), lo = Hex(hex[2 + 2 * i]);
        if (hi < 0 || lo < 0) return std::nullopt;
        v[i] = hi * 16 + lo;
    }
    return Rgba{static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
                static_cast<std::uint8_t>(v[2]), static_cast<std::uint8_t>(v[3])};
}

PictureCanvas::PictureCanvas(int width, int height, Rgba background)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height * 4) {
    for (std::size_t i = 0; i < pixels_.size(); i += 4) {
        pixels_[i] = background.r;
        pixels_[i + 1] = background.g;
        pixels_[i + 2] = background.b;
        pixels_[i + 3] = background.a;
    }
}

// Does no bounds check: x and y must lie inside the canvas.
Rgba PictureCanvas::At(int x, int y) const {
    const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void PictureCanvas::Blend(int x, int y, Rgba c, float coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0) return;
    // Coverage scales the colour's own alpha, rounded to the nearest step: half coverage of alpha
    // 255 gives 128.
    const int a = static_cast<int>(std::min(coverage, 1.0f) * static_cast<float>(c.a) + 0.5f);
    if (a == 0) return;
    std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    auto mix = [a](int src, int dst) {
        // Weighted mean with rounding: src 200 over dst 100 at a = 128 gives (25600 + 12700 + 127)
        // / 255 = 150.
        return static_cast<std::uint8_t>((src * a + dst * (255 - a) + 127) / 255);
    };
    p[0] = mix(c.r, p[0]);
    p[1] = mix(c.g, p[1]);
    p[2] = mix(c.b, p[2]);
    // Mixing towards 255 raises alpha by the amount painted, and an opaque pixel stays opaque.
    p[3] = mix(255, p[3]);
}

void PictureCanvas::FillShape(float x0, float y0, float x1, float y1,
                              const std::function<float(float, float)>& distance, Rgba c) {
    // The box is widened by a pixel so that soft edges are not cut off, then clipped to the
    // canvas. The direct writes below rely on that clipping, as they bypass the check in Blend.
    int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1),
        iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    int ix1 = std::min(width_ - 1, static_cast<int>(std::ceil(x1)) + 1);
    int iy1 = std::min(height_ - 1, static_cast<int>(std::ceil(y1)) + 1);
    // Every distance used here changes by at most one per pixel, so a pixel far outside (or far
    // inside) vouches for its neighbours: runs of them are skipped (or filled) without evaluating
    // the distance again. Only the pixels along edges are computed one by one.
    for (int y = iy0; y <= iy1; ++y) {
        // Distances are sampled at pixel centres, hence the half.
        const float py = static_cast<float>(y) + 0.5f;
        for (int x = ix0; x <= ix1;) {
            float d = distance(static_cast<float>(x) + 0.5f, py);
            if (d >= 1.0f) {
                // The last pixel skipped is still at least 0.5 outside, where coverage is zero.
                // With d = 5.3 the step is 4 + 1 = 5, and the pixel four along is at least 1.3
                // away.
                x += static_cast<int>(d - 0.5f) + 1;
            } else if (d <= -1.0f) {
                // The run ends where the distance can still be no more than -0.5, which means full
                // coverage. With d = -5.3 it reaches four pixels further.
                int end = std::min(ix1, x + static_cast<int>(-d - 0.5f));
                // An opaque colour at full coverage replaces the pixel, so it can be written
                // without mixing; a translucent one has to be blended.
                if (c.a == 255) {
                    std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
                    for (; x <= end; ++x, p += 4) p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
                } else {
                    for (; x <= end; ++x) Blend(x, y, c, 1.0f);
                }
            } else {
                // Coverage falls from one to zero across one pixel centred on the outline: d = 0
                // gives 0.5 and d = 0.25 gives 0.25.
                Blend(x, y, c, std::clamp(0.5f - d, 0.0f, 1.0f));
                ++x;
            }
        }
    }
}

void PictureCanvas::FillRoundedRect(float x0, float y0, float x1, float y1, float radius, Rgba c) {
    // A radius over half the shorter side would make the inner box's half extents negative.
    // Limited like this, a large radius gives a pill shape.
    radius = std::min({radius, (x1 - x0) / 2, (y1 - y0) / 2});
    FillShape(
        x0, y0, x1, y1, [=](float x, float y) { return RoundedRectDistance(x, y, x0, y0, x1, y1, radius); },
        c);
}

void PictureCanvas::StrokeRoundedRect(float x0, float y0, float x1, float y1, float radius, float lineWidth,
                                      Rgba c) {
    radius = std::min({radius, (x1 - x0) / 2, (y1 - y0) / 2});
    // The stroke is centred on the outline, half inside and half outside, so the box passed on
    // grows by h. Taking the absolute distance minus h turns the outline into a band.
    float h = lineWidth / 2;
    FillShape(
        x0 - h, y0 - h, x1 + h, y1 + h,
        [=](float x, float y) { return std::fabs(RoundedRectDistance(x, y, x0, y0, x1, y1, radius)) - h; },
        c);
}

void PictureCanvas::FillCircle(float cx, float cy, float radius, Rgba c) {
    FillShape(
        cx - radius, cy - radius, cx + radius, cy + radius,
        [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; }, c);
}

void PictureCanvas::Line(float x0, float y0, float x1, float y1, float lineWidth, Rgba c) {
    float h = lineWidth / 2;
    FillShape(
        std::min(x0, x1) - h, std::min(y0, y1) - h, std::max(x0, x1) + h, std::max(y0, y1) + h,
        [=](float x, float y) { return SegmentDistance(x, y, x0, y0, x1, y1) - h; }, c);
}

void PictureCanvas::FillTriangle(float ax, float ay, float bx, float by, float cx, float cy, Rgba c) {
    auto edge = [](float px, float py, float x0, float y0, float x1, float y1) {
        // Signed distance to the line through the edge, positive outside for a clockwise triangle.
        float dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
        return len > 0 ? ((px - x0) * dy - (py - y0) * dx) / len : 0.0f;
    };
    float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    // Swapping two corners reverses the winding, so callers may pass the corners in either order
    // and edge still comes out negative inside.
    if (area < 0) std::swap(bx, cx), std::swap(by, cy);
    FillShape(
        std::min({ax, bx, cx}), std::min({ay, by, cy}), std::max({ax, bx, cx}), std::max({ay, by, cy}),
        [=](float x, float y) {
            // A point is inside only when it is inside all three edges, so the largest distance
            // decides. Beyond a corner this is less than the true distance, which only makes
            // FillShape skip in shorter steps.
            return std::max(
                {edge(x, y, ax, ay, bx, by), edge(x, y, bx, by, cx, cy), edge(x, y, cx, cy, ax, ay)});
        },
        c);
}

float PictureCanvas::TextWidth(const PictureFont& font, std::string_view utf8, float pixelHeight) const {
    return Width(font.info_->font, Utf32(utf8), pixelHeight);
}

void PictureCanvas::TextCentered(const PictureFont& font, std::string_view utf8, float centerX,
                                 float baselineY, float pixelHeight, float maxWidth, Rgba c) {
    std::u32string text = Utf32(utf8);
    // Drops in whole pixels: a height of 36 is tried at 36, 35 and so on to 18 before any text is
    // cut.
    float size = pixelHeight;
    while (size > pixelHeight / 2 && Width(font.info_->font, text, size) > maxWidth) size -= 1;
    // Works on whole code points, so cutting never splits a UTF-8 sequence. If nothing fits, the
    // ellipsis alone is drawn.
    if (Width(font.info_->font, text, size) > maxWidth) {
        while (!text.empty() && Width(font.info_->font, text + U"\u2026", size) > maxWidth) text.pop_back();
        text += U"\u2026";
    }
    float w = Width(font.info_->font, text, size);
    Text(font, text, centerX - w / 2, baselineY, size, c);
}

void PictureCanvas::Text(const PictureFont& font, const std::u32string& text, float x, float baselineY,
                         float pixelHeight, Rgba c) {
    const stbtt_fontinfo& info = font.info_->font;
    float scale = stbtt_ScaleForPixelHeight(&info, pixelHeight);
    float pen = x;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int cp = static_cast<int>(text[i]);
        int w = 0, h = 0, xoff = 0, yoff = 0;
        // The fraction of the pen position goes into the rasteriser and the whole part into ox, so
        // letter spacing is not rounded to whole pixels. The baseline is rounded instead, which
        // keeps all glyphs of a line level.
        float shift = pen - std::floor(pen);
        unsigned char* bitmap =
            stbtt_GetCodepointBitmapSubpixel(&info, scale, scale, shift, 0, cp, &w, &h, &xoff, &yoff);
        int ox = static_cast<int>(std::floor(pen)) + xoff,
            oy = static_cast<int>(std::lround(baselineY)) + yoff;
        // A glyph with no outline, such as a space, has zero size, so nothing is drawn and only
        // the pen moves.
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) Blend(ox + xx, oy + yy, c, bitmap[yy * w + xx] / 255.0f);
        stbtt_FreeBitmap(bitmap, nullptr);
        int advance = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&info, cp, &advance, &lsb);
        pen += static_cast<float>(advance) * scale;
        if (i + 1 < text.size())
            pen +=
                static_cast<float>(stbtt_GetCodepointKernAdvance(&info, cp, static_cast<int>(text[i + 1]))) *
                scale;
    }
}

std::string PictureCanvas::EncodePng() const {
    std::string out;
    // stb_image_write takes a plain C callback, so the lambda captures nothing and reaches the
    // output string through ctx.
    auto sink = [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
    };
    stbi_write_png_to_func(sink, &out, width_, height_, 4, pixels_.data(), width_ * 4);
    return out;
}
