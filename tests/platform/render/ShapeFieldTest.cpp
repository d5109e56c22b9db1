/*
 * Checks shapes as functions from a point to a signed distance: negative inside, zero on the edge,
 * positive outside, with y growing downwards. Union and Cut combine such functions, Coverage turns
 * a distance into a pixel's share of paint, Over blends by that share, and Paint calls a colour
 * function at each pixel to build a texture. The tests follow that path from distance to finished
 * pixels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderFixture.h"
#include "render/ShapeField.h"

// Signed-distance shapes and the pictures painted from them.
namespace rendertest {
namespace {

using namespace ShapeField;

// Widths straddle the centre line: a ring of radius 4 and width 2 covers 3 to 5, so its centre is
// 3 away. Box takes half sizes with the rounding included: half size 4 and radius 2 put the
// corner's arc centre at (2, 2), so (6, 6) is 4 * sqrt(2) - 2 away.
TEST(ShapeField, ShapesGiveTheirSignedDistance) {
    struct Case {
        const char* name;
        Shape shape;
        Vector2 at;
        float distance;
    };
    const Shape square = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});  // clockwise on screen
    const Case cases[] = {
        {"disc centre", Disc({5, 5}, 3), {5, 5}, -3},
        {"disc outside", Disc({5, 5}, 3), {5, 10}, 2},
        {"ring on its circle", Ring({0, 0}, 4, 2), {4, 0}, -1},
        {"ring's hole", Ring({0, 0}, 4, 2), {0, 0}, 3},
        {"arch above its centre", Arch({0, 0}, 4, 2), {0, -4}, -1},
        {"arch below its centre", Arch({0, 0}, 4, 2), {0, 4}, 1e9f},
        {"line's middle", Line({0, 0}, {10, 0}, 2), {5, 0}, -1},
        {"past a line's round end", Line({0, 0}, {10, 0}, 2), {13, 4}, 4},
        {"a line of no length is a dot", Line({3, 3}, {3, 3}, 2), {3, 6}, 2},
        {"polygon inside", square, {5, 3}, -3},
        {"polygon outside", square, {5, 14}, 4},
        {"box edge", Box({0, 0}, {4, 2}, 0), {4, 0}, 0},
        {"rounded box corner", Box({0, 0}, {4, 4}, 2), {6, 6}, 4.0f * 1.41421356f - 2},
        {"union takes the nearer", Union({Disc({0, 0}, 1), Disc({10, 0}, 1)}), {8, 0}, 1},
        {"an empty union is nowhere", Union({}), {0, 0}, 1e9f},
        {"a cut removes the hole", Cut(Disc({0, 0}, 5), Disc({0, 0}, 2)), {0, 0}, 2},
        {"a cut keeps the rest", Cut(Disc({0, 0}, 5), Disc({0, 0}, 2)), {4, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance grows with the expected value, because floats near 1e9 are 64 apart and a
        // fixed 1e-4 would demand exact equality there.
        EXPECT_NEAR(c.shape(c.at), c.distance, 1e-4f * std::max(1.0f, std::fabs(c.distance)));
    }
}

TEST(ShapeField, PolygonsSkipRepeatedCornersAndNeedThree) {
    const Shape clean = Polygon({{0, 0}, {10, 0}, {0, 10}});
    const Shape repeated = Polygon({{0, 0}, {0, 0}, {10, 0}, {10, 0}, {0, 10}, {0, 0}});
    for (Vector2 p : {Vector2{2, 2}, Vector2{8, 8}, Vector2{-1, 5}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_FLOAT_EQ(repeated(p), clean(p));
    }
    // Dropping the repeat leaves two corners, which enclose nothing. The point lies on the line
    // between them, so treating them as an outline would give about 0.
    EXPECT_GT(Polygon({{0, 0}, {10, 0}, {10, 0}})({5, 0}), 1e6f);
    EXPECT_GT(Polygon({})({0, 0}), 1e6f);
}

TEST(ShapeField, CoverageIsLinearAcrossOnePixelAndOverBlends) {
    // Coverage is 0.5 minus the distance, held to 0..1: a distance of -0.25 gives 0.75.
    const float cases[][2] = {{-2, 1}, {-0.5f, 1}, {-0.25f, 0.75f}, {0, 0.5f}, {0.5f, 0}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_FLOAT_EQ(Coverage(c[0]), c[1]);
    }
    const Color mixed = Over(Color{1, 1, 1, 1}, Color{0, 0, 0, 0.25f}, 0.5f);
    EXPECT_FLOAT_EQ(mixed.r, 0.5f);
    EXPECT_FLOAT_EQ(mixed.a, 0.25f) << "the bottom's alpha stays";
}

TEST(ShapeField, PaintingAsksForEachPixelsCentreTopRowFirst) {
    std::vector<Vector2> asked;
    auto picture = Paint(3, 2, [&](Vector2 p) {
        asked.push_back(p);
        // Out-of-range channels are clamped, not wrapped.
        return p.y < 1 ? Color{2, -1, 0.5f, 1} : Color{0, 0, 0, 0};
    });
    ASSERT_EQ(asked.size(), 6u);
    EXPECT_FLOAT_EQ(asked[0].x, 0.5f);
    EXPECT_FLOAT_EQ(asked[0].y, 0.5f);
    EXPECT_FLOAT_EQ(asked[5].x, 2.5f);
    EXPECT_FLOAT_EQ(asked[5].y, 1.5f);
    // Channels scale to bytes after clamping: 2 gives 255, -1 gives 0, and 0.5 gives 127.5,
    // rounded up to 128.
    EXPECT_EQ(PixelAt(*picture, 2, 0), (Rgba{255, 0, 128, 255}));
    EXPECT_EQ(PixelAt(*picture, 2, 1), (Rgba{0, 0, 0, 0}));
    EXPECT_GT(picture->version(), 0u) << "the picture is marked changed for its users";
    EXPECT_EQ(Paint(-4, 3, [](Vector2) { return Color::white(); })->pixels().size(), 0u);
}

}  // namespace
}  // namespace rendertest
