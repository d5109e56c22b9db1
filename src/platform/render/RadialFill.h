#pragma once

#include <vector>

#include "core/Math.h"

// The part of a rectangle a radial fill shows, as a convex polygon (or, past half a turn, a fan that
// is convex around its first point), in the rectangle's own space (y up).
//
// `sweepDegrees` is 90, 180 or 360. The pivot is the corner (90), the edge midpoint (180) or the
// centre (360) named by `origin`:
//   90:  0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right
//   180: 0 bottom, 1 left, 2 top, 3 right
//   360: 0 bottom, 1 right, 2 top, 3 left (where the sweep starts)
// The sweep covers `amount` (0..1) of the full angle, clockwise or not. The first point is the
// pivot; the rest lie on the rectangle's edge in sweep order, so a triangle fan from the first
// point covers exactly the filled part. Empty when nothing is filled.
struct RadialFill {
    static std::vector<Vector2> Polygon(const Rect& r, float sweepDegrees, int origin, float amount,
                                        bool clockwise);
};
