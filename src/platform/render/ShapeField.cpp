/*
 * Builds small pictures from signed distance functions. A Shape maps a point to its distance from
 * an outline, negative inside and positive outside, and Union and Cut combine shapes into new
 * ones. Coverage turns a distance into an opacity, Over uses an opacity to mix two colours, and
 * Paint runs a colour callback over a texture's pixels. Shapes hold their parameters by value, so
 * they stay usable after the arguments are gone.
 */
#include "render/ShapeField.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace ShapeField {

namespace {

float Length(Vector2 v) {
    return std::hypot(v.x, v.y);
}

std::uint8_t Byte(float channel) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255));
}

}  // namespace

Shape Disc(Vector2 c, float radius) {
    return [=](Vector2 p) { return Length({p.x - c.x, p.y - c.y}) - radius; };
}

// The stroke straddles the radius: radius 10 and width 4 cover distances 8 to 12 from the centre.
Shape Ring(Vector2 c, float radius, float width) {
    const float half = width / 2;
    return [=](Vector2 p) { return std::fabs(Length({p.x - c.x, p.y - c.y}) - radius) - half; };
}

Shape Arch(Vector2 c, float radius, float width) {
    Shape ring = Ring(c, radius, width);
    // The far value is a hard cut, so the arch's two ends are flat and get no soft edge from
    // Coverage.
    return [=](Vector2 p) { return p.y > c.y ? 1e9f : ring(p); };
}

Shape Line(Vector2 a, Vector2 b, float width) {
    const float half = width / 2;
    return [=](Vector2 p) {
        Vector2 d{b.x - a.x, b.y - a.y}, q{p.x - a.x, p.y - a.y};
        const float length2 = d.x * d.x + d.y * d.y;
        // A line of no length is a dot: the distance to its one point.
        float t = length2 > 0 ? std::clamp((q.x * d.x + q.y * d.y) / length2, 0.0f, 1.0f) : 0.0f;
        // Clamping t to the segment measures points beyond an end from that end, which rounds the
        // caps.
        return Length({q.x - t * d.x, q.y - t * d.y}) - half;
    };
}

// Takes the largest of the edge distances, so a point is inside only when it is inside each edge;
// this suits convex corners in clockwise order. Repeated neighbours are dropped first because a
// zero-length edge would divide by zero.
Shape Polygon(std::vector<Vector2> corners) {
    std::vector<Vector2> pts;
    for (Vector2 c : corners)
        if (pts.empty() || c.x != pts.back().x || c.y != pts.back().y) pts.push_back(c);
    if (pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y) pts.pop_back();
    if (pts.size() < 3) return [](Vector2) { return 1e9f; };
    return [pts = std::move(pts)](Vector2 p) {
        float d = -1e9f;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            Vector2 a = pts[i], b = pts[(i + 1) % pts.size()];
            Vector2 e{b.x - a.x, b.y - a.y};
            float len = Length(e);
            // Distance to the edge's line, negative on the inner side of a clockwise (on screen) polygon.
            float side = ((p.x - a.x) * e.y - (p.y - a.y) * e.x) / len;
            d = std::max(d, side);
        }
        return d;
    };
}

Shape Box(Vector2 c, Vector2 h, float r) {
    return [=](Vector2 p) {
        // The radius is taken out of the half-size h and given back at the end, so rounding
        // doesn't enlarge the box: with h.x 10 and r 2, the side's middle still gives 2 - 2 = 0.
        float qx = std::fabs(p.x - c.x) - h.x + r, qy = std::fabs(p.y - c.y) - h.y + r;
        return Length({std::max(qx, 0.0f), std::max(qy, 0.0f)}) + std::min(std::max(qx, qy), 0.0f) - r;
    };
}

Shape Union(std::vector<Shape> parts) {
    return [parts = std::move(parts)](Vector2 p) {
        // With no parts this stays far outside, so an empty union covers nothing.
        float d = 1e9f;
        for (const Shape& s : parts) d = std::min(d, s(p));
        return d;
    };
}

Shape Cut(Shape base, Shape hole) {
    return
        [base = std::move(base), hole = std::move(hole)](Vector2 p) { return std::max(base(p), -hole(p)); };
}

// Spreads the edge over one unit of distance: -0.5 gives 1, 0 gives 0.5 and 0.5 gives 0.
float Coverage(float d) {
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

// The result keeps the bottom's alpha; top.a is ignored, so a translucent top must be folded into
// `a`.
Color Over(Color top, Color bottom, float a) {
    return Color{bottom.r + (top.r - bottom.r) * a, bottom.g + (top.g - bottom.g) * a,
                 bottom.b + (top.b - bottom.b) * a, bottom.a};
}

std::shared_ptr<Texture2D> Paint(int width, int height, const std::function<Color(Vector2)>& colourAt) {
    width = std::max(0, width);
    height = std::max(0, height);
    auto tex = std::make_shared<Texture2D>(width, height);
    auto& px = tex->mutablePixels();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Sampling at pixel centres keeps coverage symmetric about whole-number edges.
            Color c = colourAt(Vector2{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
            auto* o = &px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          4];
            o[0] = Byte(c.r);
            o[1] = Byte(c.g);
            o[2] = Byte(c.b);
            o[3] = Byte(c.a);
        }
    tex->Apply();
    return tex;
}

}  // namespace ShapeField
