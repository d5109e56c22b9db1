#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "RenderFixture.h"
#include "render/PathPainter.h"

// Pictures drawn from code with the path painter, checked on their pixels: straight colours, the
// picture's orientation, the transform stack, line caps, kept paths and degenerate input.
namespace rendertest {
namespace {

bool Clear(Rgba p) {
    return p == Rgba{0, 0, 0, 0};
}

TEST(PathPainter, FillsInStraightColoursOverATransparentPicture) {
    struct Case {
        const char* name;
        Color color;
    };
    const Case cases[] = {
        {"opaque", Color{1, 0, 0, 1}},
        {"half transparent", Color::FromHex(0x0B6E79, 0.5f)},
        {"faint", Color{0.2f, 0.4f, 0.8f, 0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathPainter p(20, 10);
        p.SetColor(c.color);
        p.Rectangle(0, 0, 10, 10);
        p.Fill();
        auto picture = p.Picture();
        ASSERT_EQ(picture->width(), 20);
        ASSERT_EQ(picture->height(), 10);
        const Rgba inside = PixelAt(*picture, 5, 5), want = ToRgba(c.color);
        // Premultiplied storage loses precision at low alpha; the colour comes back within that.
        const int tolerance = c.color.a < 0.2f ? 12 : 2;
        EXPECT_TRUE(Near(inside, want, tolerance)) << inside.r << " " << inside.g << " " << inside.b;
        EXPECT_NEAR(inside.a, want.a, 1);
        EXPECT_TRUE(Clear(PixelAt(*picture, 15, 5)));
    }
}

TEST(PathPainter, ThePictureIsTopRowFirstWithYDown) {
    PathPainter p(8, 8);
    p.SetColor(Color{0, 0, 1, 1});
    p.Rectangle(0, 0, 8, 2);  // the top two rows
    p.Fill();
    auto picture = p.Picture();
    EXPECT_EQ(PixelAt(*picture, 3, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(*picture, 3, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_TRUE(Clear(PixelAt(*picture, 3, 2)));
    EXPECT_TRUE(Clear(PixelAt(*picture, 3, 7)));
}

TEST(PathPainter, SaveAndRestoreBracketTheTransformAndColour) {
    PathPainter p(32, 32);
    p.SetColor(Color{1, 0, 0, 1});
    p.Save();
    p.Translate(10, 10);
    p.Scale(2, 2);
    p.SetColor(Color{0, 1, 0, 1});
    p.Rectangle(0, 0, 2, 2);  // pixels 10..14
    p.Fill();
    p.Restore();
    p.Rectangle(0, 0, 2, 2);  // pixels 0..2, in the colour before Save
    p.Fill();
    // An unmatched Restore and a scale of zero change nothing; drawing goes on as before.
    p.Restore();
    p.Scale(0, 3);
    p.Rectangle(20, 20, 2, 2);
    p.Fill();
    auto picture = p.Picture();
    EXPECT_EQ(PixelAt(*picture, 13, 13), (Rgba{0, 255, 0, 255}));
    EXPECT_TRUE(Clear(PixelAt(*picture, 15, 15)));
    EXPECT_EQ(PixelAt(*picture, 1, 1), (Rgba{255, 0, 0, 255}));
    EXPECT_TRUE(Clear(PixelAt(*picture, 3, 3)));
    EXPECT_EQ(PixelAt(*picture, 21, 21), (Rgba{255, 0, 0, 255}));
}

// A 4-pixel line from x = 10 to 20 along y = 10: how far past its start each cap reaches.
TEST(PathPainter, LineCapsReachPastTheEndsAsTheySay) {
    struct Case {
        const char* name;
        PathPainter::LineCap cap;
        int alphaMin, alphaMax;  // alpha of pixel (8, 9), centre 1.5 before the start
    };
    const Case cases[] = {
        {"butt", PathPainter::LineCap::Butt, 0, 0},
        {"round", PathPainter::LineCap::Round, 1, 254},
        {"square", PathPainter::LineCap::Square, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathPainter p(30, 20);
        p.SetColor(Color::black());
        p.SetLineWidth(4);
        p.SetLineCap(c.cap);
        p.MoveTo(10, 10);
        p.LineTo(20, 10);
        p.Stroke();
        auto picture = p.Picture();
        EXPECT_EQ(PixelAt(*picture, 15, 9).a, 255) << "the line itself";
        const int a = PixelAt(*picture, 8, 9).a;
        EXPECT_GE(a, c.alphaMin);
        EXPECT_LE(a, c.alphaMax);
        EXPECT_TRUE(Clear(PixelAt(*picture, 5, 9)));
    }
}

// A rim stroked and the same shape then filled: the preserving stroke keeps the path for the fill,
// the plain one uses it up.
TEST(PathPainter, PreservingCallsKeepThePathForTheNextOne) {
    for (bool preserve : {true, false}) {
        SCOPED_TRACE(preserve ? "StrokePreserve" : "Stroke");
        PathPainter p(20, 20);
        p.SetColor(Color::black());
        p.SetLineWidth(4);
        p.Arc(10, 10, 6, 0, 2 * 3.14159265358979);
        if (preserve)
            p.StrokePreserve();
        else
            p.Stroke();
        p.SetColor(Color::white());
        p.Fill();
        auto picture = p.Picture();
        EXPECT_EQ(PixelAt(*picture, 16, 10), (Rgba{0, 0, 0, 255})) << "the rim's outer half";
        EXPECT_EQ(PixelAt(*picture, 10, 10), preserve ? (Rgba{255, 255, 255, 255}) : (Rgba{0, 0, 0, 0}));
    }
}

TEST(PathPainter, RoundedRectanglesClampTheirRadius) {
    PathPainter p(20, 10);
    p.SetColor(Color::black());
    p.RoundedRectangle(0, 0, 20, 10, 100);  // a stadium: radius 5
    p.Fill();
    auto picture = p.Picture();
    EXPECT_TRUE(Clear(PixelAt(*picture, 0, 0))) << "the corner is cut";
    EXPECT_TRUE(Clear(PixelAt(*picture, 19, 9)));
    EXPECT_GT(PixelAt(*picture, 0, 4).a, 100) << "the round end reaches the edge at mid-height";
    EXPECT_EQ(PixelAt(*picture, 10, 0).a, 255);
}

TEST(PathPainter, SizesBelowOneGiveAnEmptyPictureThatTakesDrawing) {
    const int sizes[][2] = {{0, 5}, {5, 0}, {-3, 10}, {-1, -1}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + " x " + std::to_string(s[1]));
        PathPainter p(s[0], s[1]);
        p.SetColor(Color::black());
        p.RoundedRectangle(0, 0, 4, 4, 1);
        p.Fill();
        auto picture = p.Picture();
        EXPECT_EQ(picture->width(), 0);
        EXPECT_EQ(picture->height(), 0);
        EXPECT_TRUE(picture->pixels().empty());
    }
}

}  // namespace
}  // namespace rendertest
