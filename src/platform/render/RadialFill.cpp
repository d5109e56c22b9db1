/*
 * Computes the outline of the part of a rectangle that a sweep around a pivot has covered, for
 * full, half and quarter turns. The sweep picks the pivot and start angle, and the outline is then
 * the pivot followed by edge points and corners in the order the ray passes them. An amount of 0
 * or an empty rectangle gives no points.
 */
#include "render/RadialFill.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kPi = 3.14159265358979f;

// Where the ray from p at angle a (degrees, counter-clockwise from +x) leaves the rectangle.
Vector2 EdgePoint(const Rect& r, Vector2 p, float a) {
    float dx = std::cos(a * kPi / 180), dy = std::sin(a * kPi / 180);
    // Rounding leaves a tiny dy at 180 degrees. With the pivot on a horizontal edge, that could
    // make t 0 and collapse the point onto the pivot.
    if (std::fabs(dx) < 1e-6f) dx = 0;
    if (std::fabs(dy) < 1e-6f) dy = 0;
    float t = std::numeric_limits<float>::max();
    if (dx > 0) t = std::min(t, (r.xMax() - p.x) / dx);
    if (dx < 0) t = std::min(t, (r.x - p.x) / dx);
    if (dy > 0) t = std::min(t, (r.yMax() - p.y) / dy);
    if (dy < 0) t = std::min(t, (r.y - p.y) / dy);
    if (t == std::numeric_limits<float>::max()) t = 0;
    return {p.x + dx * t, p.y + dy * t};
}

float AngleOf(Vector2 from, Vector2 to) {
    return std::atan2(to.y - from.y, to.x - from.x) * 180 / kPi;
}

}  // namespace

std::vector<Vector2> RadialFill::Polygon(const Rect& r, float sweepDegrees, int origin, float amount,
                                         bool clockwise) {
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount <= 0 || r.width <= 0 || r.height <= 0) return {};
    // Wraps any origin into 0..3, negative ones too: -1 becomes 3 and 5 becomes 1.
    origin = ((origin % 4) + 4) % 4;
    Vector2 pivot;
    float start = 0;  // angle where the sweep begins
    if (sweepDegrees >= 360) {
        sweepDegrees = 360;
        pivot = r.center();
        const float dirs[] = {-90, 0, 90, 180};
        start = dirs[origin];
    } else if (sweepDegrees >= 180) {
        sweepDegrees = 180;
        const Vector2 pivots[] = {
            {r.center().x, r.y}, {r.x, r.center().y}, {r.center().x, r.yMax()}, {r.xMax(), r.center().y}};
        const float inward[] = {90, 0, -90, 180};
        pivot = pivots[origin];
        start = inward[origin] + (clockwise ? 90 : -90);
    } else {
        sweepDegrees = 90;
        const Vector2 pivots[] = {{r.x, r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}};
        const float inward[] = {45, -45, -135, 135};
        pivot = pivots[origin];
        start = inward[origin] + (clockwise ? 45 : -45);
    }
    float sign = clockwise ? -1.0f : 1.0f;
    float extent = sweepDegrees * amount;

    // Between the start, the rectangle's corners inside the sweep and the end, the ray from the
    // pivot meets one edge, so those points are all the polygon needs.
    std::vector<std::pair<float, Vector2>> along;  // (angle travelled, point)
    along.push_back({0, EdgePoint(r, pivot, start)});
    const Vector2 corners[] = {{r.x, r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}};
    for (Vector2 c : corners) {
        if (std::fabs(c.x - pivot.x) < 1e-4f && std::fabs(c.y - pivot.y) < 1e-4f) continue;
        float travelled = (AngleOf(pivot, c) - start) * sign;
        // The double fmod brings negative angles into 0..360: -45 becomes 315.
        travelled = std::fmod(std::fmod(travelled, 360.0f) + 360.0f, 360.0f);
        // Corners on the start or end ray are left out because EdgePoint supplies them. For a 10 x
        // 10 square at (0, 0), a clockwise quarter from origin 0 starts at 90 degrees; at amount 1
        // only (10, 10), 45 degrees along, is added between (0, 10) and (10, 0).
        if (travelled > 1e-3f && travelled < extent - 1e-3f) along.push_back({travelled, c});
    }
    along.push_back({extent, EdgePoint(r, pivot, start + sign * extent)});
    std::sort(along.begin(), along.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<Vector2> out;
    out.reserve(along.size() + 1);
    out.push_back(pivot);
    for (const auto& [t, p] : along) out.push_back(p);
    return out;
}
