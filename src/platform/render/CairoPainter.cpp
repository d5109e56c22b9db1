/*
 * Paints rectangles, rounded shapes, shadows, textures and text into one in-memory Cairo image,
 * limited to the damaged regions of a frame. EnsureSize has to run first, since it creates the
 * surface and context that the rest uses; then Begin wipes the damage and sets the clip, the draw
 * calls follow, and End flushes so that data() can be read. The draw calls share the context and
 * its current path, and they return early once the clip is known to be empty. Converted textures
 * and blurred shadow masks are cached between frames, stamped with the frame counter, and released
 * by Begin.
 */
#include "render/CairoPainter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "render/FontSystem.h"

namespace {

// Cache entries unused for this many frames are released.
constexpr std::uint64_t kKeepFrames = 300;
constexpr double kPi = 3.14159265358979323846;

std::uint8_t Byte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Three passes of a running box average along rows or columns of an A8 image: close to a Gaussian
// with the same reach, at a cost that does not grow with the radius.
void BoxBlur(std::vector<float>& px, int w, int h, int radius, bool rows) {
    // The same loop serves both directions: n is the length of one row or column and lines is how
    // many there are.
    const int n = rows ? w : h, lines = rows ? h : w;
    std::vector<float> line(static_cast<std::size_t>(n)), out(static_cast<std::size_t>(n));
    // The divisor is the full window even near the ends, so pixels outside the image count as zero
    // and the result fades there. The caller has to leave enough empty border for that.
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& {
            return rows ? px[static_cast<std::size_t>(l * w + i)] : px[static_cast<std::size_t>(i * w + l)];
        };
        // The line is copied first because at(i) is overwritten later, while the sliding sum still
        // needs the unblurred values.
        for (int i = 0; i < n; ++i) line[static_cast<std::size_t>(i)] = at(i);
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            if (i >= 0 && i < n) sum += line[static_cast<std::size_t>(i)];
        for (int i = 0; i < n; ++i) {
            out[static_cast<std::size_t>(i)] = sum * scale;
            int add = i + radius + 1, drop = i - radius;
            if (add < n) sum += line[static_cast<std::size_t>(add)];
            if (drop >= 0) sum -= line[static_cast<std::size_t>(drop)];
        }
        for (int i = 0; i < n; ++i) at(i) = out[static_cast<std::size_t>(i)];
    }
}

}  // namespace

CairoPainter::CairoPainter(std::shared_ptr<FontSystem> fonts) : fonts_(std::move(fonts)) {}

CairoPainter::~CairoPainter() {
    // The cache entries hold plain Cairo pointers, so erasing or dropping an entry does not free
    // its surface; that has to be done by hand, here and in Begin.
    for (auto& [k, e] : textures_) cairo_surface_destroy(e.surface);
    for (auto& [k, e] : shadows_) cairo_surface_destroy(e.mask);
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

// Returns true when the surface was replaced. The new one starts fully transparent, so nothing
// painted earlier survives and the caller has to damage the whole area. Sizes below 1 are raised
// to 1, so a collapsed window still has a valid surface.
bool CairoPainter::EnsureSize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (surface_ && width == width_ && height == height_) return false;
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr_ = cairo_create(surface_);
    width_ = width;
    height_ = height;
    return true;
}

// The pointer belongs to the surface and dies when EnsureSize replaces it. Read it after End,
// whose flush completes pending drawing.
const unsigned char* CairoPainter::data() const {
    return cairo_image_surface_get_data(surface_);
}

// Bytes from one row to the next; step by this rather than by a row length computed from the
// width.
int CairoPainter::stride() const {
    return cairo_image_surface_get_stride(surface_);
}

void CairoPainter::Begin(const std::vector<Rect>& damage, std::optional<Color> backdrop) {
    ++frame_;
    // An entry goes when its texture has died or when it has not been drawn for more than
    // kKeepFrames frames. The surface is destroyed inside the predicate because the pointer is
    // lost once the entry is erased.
    std::erase_if(textures_, [&](auto& kv) {
        bool stale = kv.second.source.expired() || frame_ - kv.second.lastUsed > kKeepFrames;
        if (stale) cairo_surface_destroy(kv.second.surface);
        return stale;
    });
    std::erase_if(shadows_, [&](auto& kv) {
        bool stale = frame_ - kv.second.lastUsed > kKeepFrames;
        if (stale) cairo_surface_destroy(kv.second.mask);
        return stale;
    });
    if (fonts_) fonts_->Age();
    damage_ = damage;
    clip_.reset();
    // The clip left from the previous frame must go first, or it would keep parts of the new
    // damage from being wiped.
    cairo_reset_clip(cr_);
    cairo_save(cr_);
    if (backdrop) {
        // SOURCE replaces the old pixels instead of blending over them, and the backdrop's alpha
        // is ignored, so the area becomes opaque. Without a backdrop, CLEAR makes it transparent.
        // The save and restore around this put the normal operator back for the draw calls.
        cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgb(cr_, std::clamp(backdrop->r, 0.0f, 1.0f), std::clamp(backdrop->g, 0.0f, 1.0f),
                             std::clamp(backdrop->b, 0.0f, 1.0f));
    } else {
        cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    }
    for (const Rect& d : damage_) cairo_rectangle(cr_, d.x, d.y, d.width, d.height);
    cairo_fill(cr_);
    cairo_restore(cr_);
    ApplyClip();
}

void CairoPainter::End() {
    cairo_reset_clip(cr_);
    cairo_surface_flush(surface_);
}

// Rebuilds the clip as the union of the damage rectangles, intersected with clip_ when one is set.
// Cairo can only shrink a clip, so widening or changing it means resetting and starting from the
// damage again.
void CairoPainter::ApplyClip() {
    cairo_reset_clip(cr_);
    clipEmpty_ = damage_.empty();
    for (const Rect& d : damage_) cairo_rectangle(cr_, d.x, d.y, d.width, d.height);
    cairo_clip(cr_);
    if (!clip_) return;
    // Whole pixels that the clip covers at least half of, so a scroll view's edge is sharp.
    double x0 = std::round(clip_->x), y0 = std::round(clip_->y);
    // Both edges are rounded separately: a clip from 10.4 to 20.6 covers pixels 10 to 21. One from
    // 10.6 to 11.4 rounds to 11 on both sides, covers nothing, and sets clipEmpty_ so that draw
    // calls can stop early.
    double x1 = std::round(clip_->xMax()), y1 = std::round(clip_->yMax());
    if (x1 <= x0 || y1 <= y0) {
        clipEmpty_ = true;
        return;
    }
    cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(cr_);
}

void CairoPainter::SetClip(const std::optional<Rect>& clip) {
    clip_ = clip;
    ApplyClip();
}

void CairoPainter::Source(Color c) {
    cairo_set_source_rgba(cr_, std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                          std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f));
}

// Leaves the outline as the current path of cr_ for the caller to fill, clip or copy; whatever
// path was there is discarded. The radius is limited to half the shorter side, so a 40 by 20 box
// asked for radius 15 gets 10 and its short ends become half circles.
void CairoPainter::RoundedPath(const Rect& r, float radius) {
    double rad = std::clamp(static_cast<double>(radius), 0.0, std::min(r.width, r.height) / 2.0);
    cairo_new_path(cr_);
    if (rad < 0.01) {
        cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
        return;
    }
    double x0 = r.x, y0 = r.y, x1 = r.xMax(), y1 = r.yMax();
    // Runs clockwise on screen from the top right corner. cairo_arc first draws a line from the
    // current point to the arc's start, which is where the straight edges come from; the close
    // adds the last one.
    cairo_arc(cr_, x1 - rad, y0 + rad, rad, -kPi / 2, 0);
    cairo_arc(cr_, x1 - rad, y1 - rad, rad, 0, kPi / 2);
    cairo_arc(cr_, x0 + rad, y1 - rad, rad, kPi / 2, kPi);
    cairo_arc(cr_, x0 + rad, y0 + rad, rad, kPi, 3 * kPi / 2);
    cairo_close_path(cr_);
}

void CairoPainter::FillRect(const Rect& r, Color c) {
    if (clipEmpty_ || r.width <= 0 || r.height <= 0 || c.a <= 0) return;
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    Source(c);
    cairo_fill(cr_);
}

void CairoPainter::FillRoundedRect(const Rect& r, float radius, Color c) {
    if (clipEmpty_ || r.width <= 0 || r.height <= 0 || c.a <= 0) return;
    RoundedPath(r, radius);
    Source(c);
    cairo_fill(cr_);
}

void CairoPainter::StrokeRoundedRect(const Rect& r, float radius, float width, Color c) {
    if (clipEmpty_ || r.width <= 0 || r.height <= 0 || width <= 0 || c.a <= 0) return;
    // A wider band would turn the inset rectangle inside out. At exactly half the shorter side the
    // inset has no area and the shape is filled solid.
    width = std::min(width, std::min(r.width, r.height) / 2);
    // The band between the shape and the shape inset by `width` (concentric corners), filled
    // even-odd: its outer edge is exactly the filled shape's edge at every radius.
    const float inner = std::max(0.0f, std::min(radius, std::min(r.width, r.height) / 2) - width);
    // RoundedPath starts a new path each time, so both outlines are copied and then joined. For a
    // 100 by 40 box with radius 10 and width 2, the inner outline is 96 by 36 with radius 8.
    RoundedPath(r, radius);
    cairo_path_t* outer = cairo_copy_path(cr_);
    RoundedPath({r.x + width, r.y + width, r.width - 2 * width, r.height - 2 * width}, inner);
    cairo_path_t* in = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    cairo_append_path(cr_, outer);
    cairo_append_path(cr_, in);
    cairo_path_destroy(outer);
    cairo_path_destroy(in);
    // Both outlines run the same way round, so the default winding rule would fill the hole as
    // well. The rule stays set on the context, hence the reset after the fill.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    Source(c);
    cairo_fill(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void CairoPainter::FillShadow(const Rect& r, float radius, float blur, Color c) {
    if (clipEmpty_ || c.a <= 0 || r.width <= 0 || r.height <= 0) return;
    // The mask depends on the shape's size only, so a panel's tiles share one, and it is made once.
    const int w = std::max(1, static_cast<int>(std::lround(r.width)));
    const int h = std::max(1, static_cast<int>(std::lround(r.height)));
    const int rad = static_cast<int>(std::lround(std::clamp(radius, 0.0f, std::min(r.width, r.height) / 2)));
    // Half-width of one blur pass: a blur of 12 gives 4. The cap of 64 bounds the mask's border
    // and keeps the value within the key's low 8 bits.
    const int box = std::clamp(static_cast<int>(std::lround(blur / 3)), 0, 64);
    // The colour is not part of the key because the mask stores coverage only; the colour is
    // applied when the mask is drawn.
    const std::uint64_t key = (static_cast<std::uint64_t>(w) << 40) ^ (static_cast<std::uint64_t>(h) << 20) ^
                              (static_cast<std::uint64_t>(rad) << 8) ^ static_cast<std::uint64_t>(box);
    ShadowEntry& e = shadows_[key];
    if (!e.mask) {
        // Each of the three passes spreads the shape by box pixels, so 3 * box holds the whole
        // fade, plus one pixel to spare; a box of 4 gives 13.
        e.pad = 3 * box + 1;
        const int mw = w + 2 * e.pad, mh = h + 2 * e.pad;
        e.mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
        cairo_t* m = cairo_create(e.mask);
        cairo_t* saved = cr_;
        // RoundedPath draws into cr_, so the mask's context stands in for it briefly. It has to be
        // swapped back before anything else is painted.
        cr_ = m;
        RoundedPath({static_cast<float>(e.pad), static_cast<float>(e.pad), static_cast<float>(w),
                     static_cast<float>(h)},
                    static_cast<float>(rad));
        cr_ = saved;
        cairo_set_source_rgba(m, 0, 0, 0, 1);
        cairo_fill(m);
        cairo_destroy(m);
        cairo_surface_flush(e.mask);
        if (box > 0) {
            unsigned char* data = cairo_image_surface_get_data(e.mask);
            const int stride = cairo_image_surface_get_stride(e.mask);
            // Blurring in floats avoids rounding to whole bytes after each of the six runs. The
            // copy is packed at mw values per row, while the surface's rows are stride bytes
            // apart.
            std::vector<float> px(static_cast<std::size_t>(mw * mh));
            for (int y = 0; y < mh; ++y)
                for (int x = 0; x < mw; ++x) px[static_cast<std::size_t>(y * mw + x)] = data[y * stride + x];
            for (int pass = 0; pass < 3; ++pass) {
                BoxBlur(px, mw, mh, box, true);
                BoxBlur(px, mw, mh, box, false);
            }
            for (int y = 0; y < mh; ++y)
                for (int x = 0; x < mw; ++x)
                    data[y * stride + x] = static_cast<unsigned char>(
                        std::lround(std::clamp(px[static_cast<std::size_t>(y * mw + x)], 0.0f, 255.0f)));
            // Cairo has to be told about pixels written behind its back, or it may go on using
            // what it knew before.
            cairo_surface_mark_dirty(e.mask);
        }
    }
    e.lastUsed = frame_;
    Source(c);
    // Whole-pixel placement keeps the mask from being resampled. With x at 20.3 and a pad of 13
    // the mask starts at 7, so the shape inside it starts at 20.
    cairo_mask_surface(cr_, e.mask, std::round(r.x) - e.pad, std::round(r.y) - e.pad);
}

// Returns the texture as a Cairo surface with the tint's colour baked in, or null when there is
// nothing usable to show. The cache keeps ownership, so callers must not destroy it. The tint's
// alpha is left to the callers, so fading a picture does not convert it again.
cairo_surface_t* CairoPainter::Picture(const std::shared_ptr<Texture2D>& texture, Color tint) {
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return nullptr;
    const int tw = texture->width(), th = texture->height();
    // The conversion below reads four bytes per pixel without further checks, so a shorter buffer
    // has to be turned away here.
    if (texture->pixels().size() < static_cast<std::size_t>(tw) * static_cast<std::size_t>(th) * 4)
        return nullptr;
    const std::uint32_t tintKey = (static_cast<std::uint32_t>(Byte(tint.r)) << 16) |
                                  (static_cast<std::uint32_t>(Byte(tint.g)) << 8) | Byte(tint.b);
    // There is one entry per texture, not per tint: drawing the same texture with another tint
    // rewrites the same surface.
    TextureEntry& e = textures_[texture.get()];
    if (e.source.lock() != texture) {
        // Another texture now lives at this address: start over.
        if (e.surface) cairo_surface_destroy(e.surface);
        e = TextureEntry{};
        e.source = texture;
    }
    e.lastUsed = frame_;
    // A change of pixels is noticed through version() alone; the pixel data itself is not
    // compared.
    if (e.surface && e.version == texture->version() && e.tint == tintKey &&
        cairo_image_surface_get_width(e.surface) == tw && cairo_image_surface_get_height(e.surface) == th)
        return e.surface;
    if (e.surface &&
        (cairo_image_surface_get_width(e.surface) != tw || cairo_image_surface_get_height(e.surface) != th)) {
        cairo_surface_destroy(e.surface);
        e.surface = nullptr;
    }
    if (!e.surface) e.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
    cairo_surface_flush(e.surface);
    unsigned char* dst = cairo_image_surface_get_data(e.surface);
    const int stride = cairo_image_surface_get_stride(e.surface);
    const std::uint8_t* src = texture->pixels().data();
    const unsigned tr = Byte(tint.r), tg = Byte(tint.g), tb = Byte(tint.b);
    // RGBA to Cairo's premultiplied native-endian ARGB, with the tint multiplied in.
    for (int y = 0; y < th; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(dst + y * stride);
        for (int x = 0; x < tw; ++x) {
            const std::uint8_t* p = src + (static_cast<std::size_t>(y) * static_cast<std::size_t>(tw) +
                                           static_cast<std::size_t>(x)) *
                                              4;
            unsigned a = p[3];
            // Adding 127 before dividing by 255 rounds to nearest. A pixel of 200, 100, 50 with
            // alpha 128 and a tint of 128, 255, 255 becomes 100, 100, 50, and then 50, 50, 25 once
            // multiplied by alpha. No channel can exceed alpha, as the premultiplied format
            // requires.
            unsigned r = (p[0] * tr + 127) / 255, g = (p[1] * tg + 127) / 255, b = (p[2] * tb + 127) / 255;
            r = (r * a + 127) / 255;
            g = (g * a + 127) / 255;
            b = (b * a + 127) / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(e.surface);
    e.version = texture->version();
    e.tint = tintKey;
    return e.surface;
}

void CairoPainter::DrawTexture(const std::shared_ptr<Texture2D>& texture, const Rect& uv, const Rect& dst,
                               Color tint, float radius) {
    if (clipEmpty_ || dst.width <= 0 || dst.height <= 0 || tint.a <= 0) return;
    cairo_surface_t* pic = Picture(texture, tint);
    if (!pic) return;
    const double tw = texture->width(), th = texture->height();
    const double sx = uv.width * tw / dst.width, sy = uv.height * th / dst.height;
    // A zero scale gives a matrix that cannot be inverted, which Cairo does not accept for a
    // pattern.
    if (sx == 0 || sy == 0) return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pic);
    cairo_matrix_t m;
    // A pattern matrix maps from the canvas to texture pixels, the reverse of placing the picture.
    // A 200 pixel wide texture shown whole at x 50 and width 100 has scale 2 and offset -100, so x
    // 50 reads pixel 0 and x 150 reads pixel 200.
    cairo_matrix_init(&m, sx, 0, 0, sy, uv.x * tw - dst.x * sx, uv.y * th - dst.y * sy);
    cairo_pattern_set_matrix(pattern, &m);
    // Photos are shown smaller than they are stored: filtered, not sampled.
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    // Filtering at the border reads past the picture; repeating the edge pixels there avoids a
    // faint transparent rim.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_save(cr_);
    RoundedPath(dst, radius);
    cairo_clip(cr_);
    cairo_set_source(cr_, pattern);
    cairo_paint_with_alpha(cr_, std::clamp(tint.a, 0.0f, 1.0f));
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
}

// Without a texture, c is the fill colour; with one, it is the tint. The uvs must match the points
// one to one, otherwise the textured polygon is not drawn.
void CairoPainter::FillConvex(const std::vector<Vector2>& points, Color c,
                              const std::shared_ptr<Texture2D>& texture, const std::vector<Vector2>& uvs) {
    if (clipEmpty_ || points.size() < 3 || c.a <= 0) return;
    cairo_new_path(cr_);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    cairo_close_path(cr_);
    cairo_surface_t* pic = texture && uvs.size() == points.size() ? Picture(texture, c) : nullptr;
    if (!pic) {
        if (texture) return;  // a picture that cannot be shown draws nothing, as a missing sprite
        Source(c);
        cairo_fill(cr_);
        return;
    }
    // The texture mapping is affine: solve it from three points that span the polygon.
    const double tw = texture->width(), th = texture->height();
    std::size_t a = 0, b = 1, k = 2;
    double det = 0;
    // Points 0 and 1 stay fixed while k looks for a point off the line through them, since det is
    // twice the triangle's signed area and is divided by below. If none is found, nothing is
    // drawn.
    for (k = 2; k < points.size(); ++k) {
        det = (points[b].x - points[a].x) * (points[k].y - points[a].y) -
              (points[k].x - points[a].x) * (points[b].y - points[a].y);
        if (std::fabs(det) > 1e-6) break;
    }
    if (k >= points.size()) return;
    auto solve = [&](double ua, double ub, double uk, double& m0, double& m1, double& m2) {
        // u = m0 * x + m1 * y + m2 through the three points (Cramer's rule).
        double x1 = points[b].x - points[a].x, y1 = points[b].y - points[a].y;
        double x2 = points[k].x - points[a].x, y2 = points[k].y - points[a].y;
        double d1 = ub - ua, d2 = uk - ua;
        // With points (0,0), (10,0), (0,10) and u values 0, 20, 0, det is 100, which gives m0 = 2,
        // m1 = 0 and m2 = 0; x 5 then reads texture pixel 10.
        m0 = (d1 * y2 - d2 * y1) / det;
        m1 = (x1 * d2 - x2 * d1) / det;
        m2 = ua - m0 * points[a].x - m1 * points[a].y;
    };
    cairo_matrix_t m;
    solve(uvs[a].x * tw, uvs[b].x * tw, uvs[k].x * tw, m.xx, m.xy, m.x0);
    solve(uvs[a].y * th, uvs[b].y * th, uvs[k].y * th, m.yx, m.yy, m.y0);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pic);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_save(cr_);
    // Uses the polygon path built at the top, so nothing in between may start a new path on cr_.
    cairo_clip(cr_);
    cairo_set_source(cr_, pattern);
    cairo_paint_with_alpha(cr_, std::clamp(c.a, 0.0f, 1.0f));
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
}

void CairoPainter::DrawText(const std::string& text, float pixelSize, FontStyle style, Color c, float x,
                            float baseline, float maxWidth) {
    if (clipEmpty_ || text.empty() || c.a <= 0 || pixelSize < 1 || !fonts_) return;
    // A maxWidth of zero or less means no limit. The layout is not released here.
    PangoLayout* layout = maxWidth > 0 ? fonts_->EllipsizedLayout(text, pixelSize, style, maxWidth)
                                       : fonts_->Layout(text, pixelSize, style);
    if (!layout) return;
    const double ascent = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    cairo_new_path(cr_);
    // Pango places a layout by its top left corner, so the ascent is subtracted to put the first
    // line on the baseline. The baseline is rounded to a whole pixel: 20.4 with an ascent of 11.5
    // starts the layout at 8.5, and the text sits on 20.
    cairo_move_to(cr_, x, std::round(baseline) - ascent);
    Source(c);
    pango_cairo_show_layout(cr_, layout);
}
