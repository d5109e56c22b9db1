#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/Math.h"
#include "engine/Texture.h"

// Pictures painted from signed distances: a shape tells how far a point is from its edge, in
// pixels, negative inside; a picture is painted pixel by pixel from the shapes' coverage at each
// pixel's centre, so every edge is anti-aliased over one pixel whatever the shape. Coordinates are
// pixels, origin top-left, y down.
//
// The distances are exact for the basic shapes; unions and cuts give bounds that are exact near
// the edges, which is all the coverage needs.
namespace ShapeField {

using Shape = std::function<float(Vector2)>;

Shape Disc(Vector2 centre, float radius);
// A ring `width` wide centred on the circle of `radius`.
Shape Ring(Vector2 centre, float radius, float width);
// The upper half of a ring (y up to the centre's), as for a padlock's shackle.
Shape Arch(Vector2 centre, float radius, float width);
// A stroke from a to b, `width` wide, with round ends.
Shape Line(Vector2 a, Vector2 b, float width);
// A filled convex polygon, corners in clockwise order on screen; corners that repeat the one
// before are skipped, and fewer than three distinct corners cover nothing.
Shape Polygon(std::vector<Vector2> corners);
// A rectangle of half-size `half` around `centre` with corners rounded by `radius`.
Shape Box(Vector2 centre, Vector2 half, float radius);
// Everywhere any part is; nothing for no parts.
Shape Union(std::vector<Shape> parts);
// `base` with `hole` taken out.
Shape Cut(Shape base, Shape hole);

// How much of a pixel a shape covers at distance `d` from its edge: 1 inside by half a pixel or
// more, 0 outside by as much, linear between.
float Coverage(float d);
// `top` laid over `bottom` by `amount` (0..1), keeping the bottom's alpha.
Color Over(Color top, Color bottom, float amount);

// A `width` x `height` picture whose pixel (x, y) has the colour `colourAt` gives for its centre
// (x + 0.5, y + 0.5), top row first.
std::shared_ptr<Texture2D> Paint(int width, int height, const std::function<Color(Vector2)>& colourAt);

}  // namespace ShapeField
