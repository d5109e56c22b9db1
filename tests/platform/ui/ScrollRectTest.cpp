/*
 * Drives scroll views through pointer drags, wheel turns and direct calls, then checks where the
 * content ends up. Views come from the shared fixture as vertical, with the content hung from the
 * top of the viewport, so an anchored y of 0 shows the start and larger values show what lies
 * further down. Tests that need another shape change the view before the first drag.
 */
#include <gtest/gtest.h>

#include <vector>

#include "UiFixture.h"
#include "ui/UILayout.h"

namespace {

class ScrollRectTest : public UiTest {
protected:
    // Presses, moves in five equal steps and releases. The fifth step lands exactly on the end
    // point, so the whole distance is covered before the release.
    void Drag(Vector2 from, Vector2 to) {
        events.PointerDown(from);
        for (int i = 1; i <= 5; ++i) events.PointerMove(Vector2::Lerp(from, to, i / 5.0f));
        events.PointerUp(to);
    }
    EventSystem events;
};

// With 1000 units of content in a view of 400 there are 600 to scroll: 1 is the top (y 0), 0 the
// bottom (y 600), and 0.25 gives 0.75 * 600 = 450.
TEST_F(ScrollRectTest, NormalizedPositionRunsFromBottomToTop) {
    auto view = MakeScrollView("List", {0, 0}, {600, 400}, 1000);
    EXPECT_NEAR(view.scroll->verticalNormalizedPosition(), 1, 1e-4f);
    std::vector<Vector2> reported;
    view.scroll->onValueChanged.AddListener([&](Vector2 v) { reported.push_back(v); });
    view.scroll->SetVerticalNormalizedPosition(0);
    EXPECT_NEAR(view.content->anchoredPosition.y, 600, 0.01f);
    view.scroll->SetVerticalNormalizedPosition(0.25f);
    EXPECT_NEAR(view.content->anchoredPosition.y, 450, 0.01f);
    view.scroll->SetVerticalNormalizedPosition(7);  // clamped
    EXPECT_NEAR(view.content->anchoredPosition.y, 0, 0.01f);
    // One report for each of the three calls, including the one whose value was clamped.
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_NEAR(reported[1].y, 0.25f, 1e-4f);
}

TEST_F(ScrollRectTest, ContentSmallerThanTheViewKeepsToItsPivotSide) {
    auto view = MakeScrollView("List", {0, 0}, {600, 400}, 250);
    Vector2 c = Centre(view.scroll);
    Drag(c, c + Vector2{0, 120});
    EXPECT_NEAR(view.content->anchoredPosition.y, 0, 0.01f);
    Drag(c, c - Vector2{0, 120});
    EXPECT_NEAR(view.content->anchoredPosition.y, 0, 0.01f);
    // Unrestricted lets it go.
    view.scroll->movementType = ScrollRect::MovementType::Unrestricted;
    Drag(c, c + Vector2{0, 120});
    EXPECT_NEAR(view.content->anchoredPosition.y, 120, 0.01f);
}

TEST_F(ScrollRectTest, HorizontalViewsScrollSideways) {
    auto view = MakeScrollView("Strip", {0, 0}, {600, 200}, 0);
    view.scroll->horizontal = true;
    view.scroll->vertical = false;
    // Turns the content into a strip fixed to the left edge: equal x anchors make 1500 its width,
    // while the stretched y anchors with a zero delta keep it as tall as the viewport.
    view.content->anchorMin = {0, 0};
    view.content->anchorMax = {0, 1};
    view.content->pivot = {0, 0.5f};
    view.content->sizeDelta = {1500, 0};
    Vector2 c = Centre(view.scroll);
    // The 90 units of upward movement must have no effect, since vertical scrolling is off.
    Drag(c, c + Vector2{-400, 90});
    EXPECT_NEAR(view.content->anchoredPosition.x, -400, 0.01f);
    EXPECT_NEAR(view.content->anchoredPosition.y, 0, 0.01f);
    Drag(c, c + Vector2{-2000, 0});
    // The drag asks for far more than is left; the content stops at 600 - 1500 = -900, its right
    // end.
    EXPECT_NEAR(view.content->anchoredPosition.x, -900, 0.01f);
    EXPECT_NEAR(view.scroll->horizontalNormalizedPosition(), 1, 1e-4f);
    // A vertical wheel turn scrolls a horizontal-only view: up goes back towards the start.
    view.scroll->scrollSensitivity = 100;
    // Three notches at a sensitivity of 100 move 300 units, from -900 to -600.
    events.Scroll(c, {0, 3});
    EXPECT_NEAR(view.content->anchoredPosition.x, -600, 0.01f);
}

TEST_F(ScrollRectTest, DraggingFollowsThePointerAtAnyCanvasScale) {
    Screen::SetSize(500, 1000);  // half scale: one screen pixel is two canvas units
    auto view = MakeScrollView("List", {0, 0}, {600, 400}, 1000);
    Vector2 c = Centre(view.scroll);
    Drag(c, c + Vector2{0, 50});
    EXPECT_NEAR(view.content->anchoredPosition.y, 100, 0.01f);
    // Scaled content: a finger move of 50 pixels still moves the content 50 pixels on screen.
    Screen::ResetSize();
    view.content->anchoredPosition = {0, 0};
    view.viewport->transform().localScale = {2, 2, 1};
    // Taken again because the view's place in pixels changed with the screen size.
    c = Centre(view.scroll);
    float topBefore = view.content->screenRect().yMax();
    Drag(c, c + Vector2{0, 50});
    EXPECT_NEAR(view.content->screenRect().yMax() - topBefore, 50, 0.01f);
}

TEST_F(ScrollRectTest, ScrollToRevealMovesTheLeastAndReportsWhetherItFits) {
    auto view = MakeScrollView("List", {0, 0}, {600, 400}, 1200);
    std::vector<RectTransform*> rows;
    for (int i = 0; i < 10; ++i) {
        // The pivot is at the row's centre, so row i covers 120 * i to 120 * i + 120 below the
        // content's top.
        RectTransform* r = Make("Row" + std::to_string(i), {0, -60.0f - 120.0f * i}, {600, 120},
                                view.content->gameObject(), {0.5f, 1});
        rows.push_back(r);
    }
    EXPECT_TRUE(view.scroll->ScrollToReveal(*rows[1]));  // already in view: no move
    EXPECT_NEAR(view.content->anchoredPosition.y, 0, 0.01f);
    EXPECT_TRUE(view.scroll->ScrollToReveal(*rows[5]));
    // Row 5 ends at 720, so its bottom edge meets the view's bottom at 720 - 400 = 320.
    EXPECT_NEAR(view.content->anchoredPosition.y, 6 * 120 - 400, 0.01f);
    EXPECT_TRUE(view.scroll->ScrollToReveal(*rows[9]));
    EXPECT_NEAR(view.content->anchoredPosition.y, 800, 0.01f);
    EXPECT_TRUE(view.scroll->ScrollToReveal(*rows[2]));
    // Row 2 now lies above the view, so this time its top edge, at 240, is aligned.
    EXPECT_NEAR(view.content->anchoredPosition.y, 240, 0.01f);
    // Taller than the view: its top edge is shown.
    RectTransform* tall = Make("Tall", {0, -700}, {600, 600}, view.content->gameObject(), {0.5f, 1});
    EXPECT_FALSE(view.scroll->ScrollToReveal(*tall));
    EXPECT_NEAR(tall->screenRect().yMax(), view.viewport->screenRect().yMax(), 0.01f);
}

}  // namespace
