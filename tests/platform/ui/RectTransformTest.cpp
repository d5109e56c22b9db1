/*
 * Checks the geometry of RectTransform: how anchors, pivot, offsets, size and scale give a rect,
 * and how points convert between screen and local space. Most tests hang boxes under one panel of
 * known place and compare local and screen rects with values worked out by hand. The rects are
 * read straight after the fields are written, with no layout pass between, so they have to reflect
 * the current values. Later tests change the screen size, which alters the canvas scale and so the
 * relation between screen and canvas units.
 */
#include <gtest/gtest.h>

#include <array>

#include "UiFixture.h"
#include "ui/RectTransformUtility.h"
#include "ui/UIScreen.h"

namespace {

// A parent panel of 400 x 200 whose lower-left corner is at screen (300, 900).
class RectTransformTest : public UiTest {
protected:
    // Centred in a 1000 x 2000 canvas: (500 - 200, 1000 - 100) gives the corner (300, 900).
    RectTransformTest() { parent = Make("Panel", {0, 0}, {400, 200}); }
    RectTransform* parent;
};

// One set of inputs with the rect it should give, both in the box's own space and on the screen.
struct RectCase {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Rect expectedLocal;   // relative to the pivot
    Rect expectedScreen;  // parent lower-left is (300, 900)
};

TEST_F(RectTransformTest, AnchorsPivotsAndSizesGiveTheRect) {
    // The size is the anchor span times the parent's size plus sizeDelta. The pivot sits at the
    // point its own fraction marks within the anchor span, moved by anchoredPosition. For the
    // bottom-right corner case that is (700 - 5, 900 + 5) = (695, 905), and a width of 60 to the
    // left of it starts at 635.
    const RectCase cases[] = {
        {"point centre",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {100, 50},
         {-50, -25, 100, 50},
         {450, 975, 100, 50}},
        {"stretched with inset",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-20, -10},
         {-190, -95, 380, 190},
         {310, 905, 380, 190}},
        {"top-left corner",
         {0, 1},
         {0, 1},
         {0, 1},
         {10, -20},
         {100, 50},
         {0, -50, 100, 50},
         {310, 1030, 100, 50}},
        {"bottom-right corner",
         {1, 0},
         {1, 0},
         {1, 0},
         {-5, 5},
         {60, 40},
         {-60, 0, 60, 40},
         {635, 905, 60, 40}},
        {"horizontal stretch",
         {0, 0.5f},
         {1, 0.5f},
         {0.5f, 0.5f},
         {0, 30},
         {0, 40},
         {-200, -20, 400, 40},
         {300, 1010, 400, 40}},
        {"stretched, pivot bottom-left, offset",
         {0, 0},
         {1, 1},
         {0, 0},
         {15, 25},
         {-30, -50},
         {0, 0, 370, 150},
         {315, 925, 370, 150}},
        {"anchors span a quarter",
         {0.25f, 0.5f},
         {0.75f, 1},
         {0.5f, 0.5f},
         {0, 0},
         {0, 0},
         {-100, -50, 200, 100},
         {400, 1000, 200, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new box for each case, so nothing carries over from the case before.
        RectTransform* rt = Make(c.name, {0, 0}, {0, 0}, parent->gameObject());
        rt->anchorMin = c.anchorMin;
        rt->anchorMax = c.anchorMax;
        rt->pivot = c.pivot;
        rt->anchoredPosition = c.anchoredPosition;
        rt->sizeDelta = c.sizeDelta;
        // The local rect starts at minus pivot times size, so it does not depend on
        // anchoredPosition; the screen rect does.
        ExpectRectNear(rt->rect(), c.expectedLocal);
        ExpectRectNear(rt->screenRect(), c.expectedScreen);
    }
}

// Offsets measure the box's lower-left corner from anchorMin and its upper-right corner from
// anchorMax, so negative maximum values lie inside the parent.
struct OffsetCase {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot;
    Vector2 offsetMin, offsetMax;
    Vector2 expectedPosition, expectedSizeDelta;
};

TEST_F(RectTransformTest, OffsetsConvertToAnchoredPositionAndSizeDeltaAndBack) {
    // sizeDelta is offsetMax - offsetMin, and anchoredPosition is the point between the two
    // offsets that the pivot marks. In the first case x gives -30 - 10 = -40 and 10 + 0.5 * -40 =
    // -10.
    const OffsetCase cases[] = {
        {"stretched, centre pivot",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {10, 20},
         {-30, -40},
         {-10, -10},
         {-40, -60}},
        {"stretched, zero offsets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {"point anchors", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {-50, -25}, {50, 25}, {0, 0}, {100, 50}},
        {"top-left pivot", {0, 1}, {0, 1}, {0, 1}, {10, -70}, {110, -20}, {10, -20}, {100, 50}},
        {"right pivot, stretched", {0, 0}, {1, 1}, {1, 0}, {0, 0}, {-325, 0}, {-325, 0}, {-325, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RectTransform* rt = Make(c.name, {0, 0}, {0, 0}, parent->gameObject());
        // The pivot goes first because anchoredPosition is worked out from it. Changing it
        // afterwards would move the box and the offsets would no longer match.
        rt->pivot = c.pivot;
        rt->SetAnchorsAndOffsets(c.anchorMin, c.anchorMax, c.offsetMin, c.offsetMax);
        ExpectVecNear(rt->anchoredPosition, c.expectedPosition);
        ExpectVecNear(rt->sizeDelta, c.expectedSizeDelta);
        // Reading the offsets back checks the reverse conversion from the two stored values.
        ExpectVecNear(rt->offsetMin(), c.offsetMin);
        ExpectVecNear(rt->offsetMax(), c.offsetMax);
    }
}

TEST_F(RectTransformTest, SettingOneOffsetMovesOnlyThatCorner) {
    RectTransform* rt = Make("Box", {0, 0}, {0, 0}, parent->gameObject());
    // An off-centre pivot, because moving one corner changes both sizeDelta and anchoredPosition.
    // A wrong pivot share would then shift the corner that should stay put.
    rt->pivot = {0.3f, 0.8f};
    rt->SetAnchorsAndOffsets({0, 0}, {1, 1}, {5, 5}, {-5, -5});
    Rect before = rt->screenRect();
    rt->SetOffsetMax({-100, -5});
    Rect after = rt->screenRect();
    EXPECT_NEAR(after.xMin(), before.xMin(), 0.01f);
    EXPECT_NEAR(after.yMin(), before.yMin(), 0.01f);
    EXPECT_NEAR(after.yMax(), before.yMax(), 0.01f);
    // The right inset goes from 5 to 100, so the edge moves 95 to the left, from 695 to 600.
    EXPECT_NEAR(after.xMax(), before.xMax() - 95, 0.01f);
    rt->SetOffsetMin({50, 5});
    EXPECT_NEAR(rt->screenRect().xMin(), before.xMin() + 45, 0.01f);
    // Compared with the rect after the first change: the left edge moves from 305 to 350 while the
    // right one stays at 600.
    EXPECT_NEAR(rt->screenRect().xMax(), after.xMax(), 0.01f);
}

TEST_F(RectTransformTest, SizeWithCurrentAnchorsAndInsetFromEdge) {
    RectTransform* rt = Make("Box", {0, 0}, {0, 0}, parent->gameObject());
    rt->anchorMin = {0.25f, 0};
    rt->anchorMax = {0.75f, 1};
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 300);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 50);
    EXPECT_NEAR(rt->sizeDelta.x, 100, 0.01f);  // 300 - 0.5 * 400
    // The anchors span the full height of 200, so a height of 50 needs 50 - 200 = -150.
    EXPECT_NEAR(rt->sizeDelta.y, -150, 0.01f);
    EXPECT_NEAR(rt->rect().width, 300, 0.01f);
    EXPECT_NEAR(rt->rect().height, 50, 0.01f);

    struct EdgeCase {
        RectTransform::Edge edge;
        float inset, size;
        Rect screen;
    };
    // Left is 300 + 20 = 320 and right is 700 - 20 - 80 = 600; top is 1100 - 30 - 60 = 1010 and
    // bottom is 900 + 30 = 930. The zeros belong to the axis the call is not about and are not
    // compared.
    const EdgeCase edges[] = {
        {RectTransform::Edge::Left, 20, 80, {320, 0, 80, 0}},
        {RectTransform::Edge::Right, 20, 80, {600, 0, 80, 0}},
        {RectTransform::Edge::Top, 30, 60, {0, 1010, 0, 60}},
        {RectTransform::Edge::Bottom, 30, 60, {0, 930, 0, 60}},
    };
    for (const auto& e : edges) {
        RectTransform* b = Make("Edge", {0, 0}, {10, 10}, parent->gameObject());
        // The inset is meant for the edge and not the pivot, so an uneven pivot would expose a
        // mix-up of the two.
        b->pivot = {0.2f, 0.7f};
        b->SetInsetAndSizeFromParentEdge(e.edge, e.inset, e.size);
        Rect s = b->screenRect();
        bool horizontal = e.edge == RectTransform::Edge::Left || e.edge == RectTransform::Edge::Right;
        if (horizontal) {
            EXPECT_NEAR(s.x, e.screen.x, 0.01f);
            EXPECT_NEAR(s.width, e.screen.width, 0.01f);
        } else {
            EXPECT_NEAR(s.y, e.screen.y, 0.01f);
            EXPECT_NEAR(s.height, e.screen.height, 0.01f);
        }
    }
}

TEST_F(RectTransformTest, LocalScaleScalesAroundThePivotAndDescendants) {
    RectTransform* rt = Make("Scaled", {0, 0}, {100, 100}, parent->gameObject());
    // The box keeps its anchored position when the pivot changes, so its lower-left corner is now
    // at the parent's centre.
    rt->pivot = {0, 0};
    rt->transform().localScale = {2, 0.5f, 1};
    // Pivot at the parent's centre: (500, 1000).
    ExpectRectNear(rt->screenRect(), {500, 1000, 200, 50});
    RectTransform* child = Make("Child", {0, 0}, {10, 10}, rt->gameObject(), {1, 1});
    // The child is centred on the scaled box's upper-right corner, local (100, 100), so it starts
    // at 95. On the screen that is 500 + 2 * 95 = 690 and 1000 + 0.5 * 95 = 1047.5, and its 10 x
    // 10 becomes 20 x 5.
    ExpectRectNear(child->screenRect(), {690, 1047.5f, 20, 5});
}

TEST_F(RectTransformTest, WorldCornersRunClockwiseFromBottomLeft) {
    std::array<Vector3, 4> corners;
    parent->GetWorldCorners(corners);
    // The order is bottom-left, top-left, top-right, bottom-right; code that indexes the corners
    // depends on it.
    EXPECT_EQ(corners[0], (Vector3{300, 900, 0}));
    EXPECT_EQ(corners[1], (Vector3{300, 1100, 0}));
    EXPECT_EQ(corners[2], (Vector3{700, 1100, 0}));
    EXPECT_EQ(corners[3], (Vector3{700, 900, 0}));
}

TEST_F(RectTransformTest, ObjectsOutsideCanvasesHaveNoCanvasAndDoNotConvert) {
    // Placed directly under the scene, so there is no canvas among its parents.
    GameObject* loose = GameObject::Create("Loose", scene);
    auto* rt = loose->AddComponent<RectTransform>();
    EXPECT_EQ(rt->rootCanvas(), nullptr);
    // A marker value: a conversion that fails has to leave the output as it was, which the check
    // below confirms.
    Vector2 local{7, 7};
    EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, {1, 1}, nullptr, local));
    EXPECT_EQ(local, (Vector2{7, 7}));
    EXPECT_EQ(parent->rootCanvas(), canvas);
}

// match 0 scales by width, 1 by height, and values between blend the two. The canvas size is the
// screen size divided by the resulting scale.
struct ScaleCase {
    const char* name;
    Vector2 screen;
    float match;
    float expectedScale;
    Vector2 expectedCanvasSize;
};

TEST_F(RectTransformTest, CanvasScalesWithTheScreen) {
    canvas->referenceResolution = {1080, 1920};
    // Matching height on the taller screen gives 2400 / 1920 = 1.25 and a width of 1080 / 1.25 =
    // 864. The halfway blend of ratios 2 and 1 is their geometric mean, the square root of 2, and
    // not the average 1.5.
    const ScaleCase cases[] = {
        {"half size", {540, 960}, 0, 0.5f, {1080, 1920}},
        {"taller screen, match width", {1080, 2400}, 0, 1, {1080, 2400}},
        {"taller screen, match height", {1080, 2400}, 1, 1.25f, {864, 1920}},
        {"landscape screen, match width", {1920, 1080}, 0, 1920.0f / 1080.0f, {1080, 607.5f}},
        {"blend halfway", {2160, 1920}, 0.5f, 1.41421356f, {1527.35f, 1357.65f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen::SetSize(c.screen.x, c.screen.y);
        canvas->matchWidthOrHeight = c.match;
        EXPECT_NEAR(canvas->scaleFactor(), c.expectedScale, 1e-4f);
        // The wider tolerance allows for expected sizes rounded to two decimals.
        ExpectVecNear(canvas->size(), c.expectedCanvasSize, 0.05f);
        // The canvas has its pivot in the middle, so its local rect starts at minus half its size.
        ExpectRectNear(canvasRect->rect(),
                       {-c.expectedCanvasSize.x / 2, -c.expectedCanvasSize.y / 2, c.expectedCanvasSize.x,
                        c.expectedCanvasSize.y},
                       0.05f);
        // The canvas covers the screen exactly.
        ExpectRectNear(canvasRect->screenRect(), {0, 0, c.screen.x, c.screen.y}, 0.05f);
    }
    Screen::ResetSize();
    // After the reset the canvas is back at scale 1 with the size of its reference resolution,
    // even though the last case's blend is still set.
    EXPECT_EQ(canvas->scaleFactor(), 1);
    EXPECT_EQ(canvas->size(), (Vector2{1080, 1920}));
}

TEST_F(RectTransformTest, ScreenPointToLocalPointFollowsPivotAndCanvasScale) {
    Screen::SetSize(500, 1000);  // scale 0.5
    RectTransform* bar = Make("Bar", {0, 0}, {600, 40}, parent->gameObject());
    // Local x runs from 0 at the left end to 600, while local y is 0 at mid-height and reaches 20
    // either way.
    bar->pivot = {0, 0.5f};
    // Pivot at the parent's centre: canvas (500, 1000) → screen (250, 500).
    Vector2 local;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(bar, {250, 500}, nullptr, local));
    ExpectVecNear(local, {0, 0});
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(bar, {400, 505}, nullptr, local));
    // 150 right and 5 up on the screen become 300 and 10 at scale 0.5.
    ExpectVecNear(local, {300, 10});
    // Outside the rect converts too (callers clamp); the rect test tells inside from outside.
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(bar, {200, 500}, nullptr, local));
    ExpectVecNear(local, {-100, 0});
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(bar, {400, 505}));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(bar, {200, 500}));
    // The reverse of the earlier conversion, back to the same screen point.
    ExpectVecNear(RectTransformUtility::LocalPointToScreenPoint(*bar, {300, 10}), {400, 505});

    // With a scale of 0 in x the whole bar falls on one line, so no single local point belongs to
    // a screen point and the conversion has to report failure.
    bar->transform().localScale = {0, 1, 1};
    EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(bar, {400, 505}, nullptr, local));
}

TEST_F(RectTransformTest, TopLeftConversionForRenderers) {
    // The flipped y is 2000 - 900 - 200 = 900, the same as before because the rect is centred
    // vertically. The next case, at the bottom edge, is the one that shows the flip: 2000 - 0 - 50
    // = 1950.
    ExpectRectNear(UIScreen::ToTopLeft(Rect{300, 900, 400, 200}, 2000), {300, 900, 400, 200});
    ExpectRectNear(UIScreen::ToTopLeft(Rect{0, 0, 100, 50}, 2000), {0, 1950, 100, 50});
    // A point has no height to subtract, so y 0 becomes the full 2000.
    ExpectVecNear(UIScreen::ToTopLeft(Vector2{10, 0}, 2000), {10, 2000});
}

}  // namespace
