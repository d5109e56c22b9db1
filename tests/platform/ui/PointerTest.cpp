/*
 * Feeds pointer presses, moves, releases and wheel steps to an EventSystem and checks which object
 * reacts. Buttons count their clicks through an int the test owns, and scroll views are judged by
 * the position of their content. A click needs a press and a release on the same button with no
 * drag between them. Once a drag starts, its target keeps receiving the moves even when the
 * pointer has left it. Positions are in screen units, with y running up.
 */
#include <gtest/gtest.h>

#include <vector>

#include "UiFixture.h"
#include "ui/CanvasGroup.h"
#include "ui/RectTransformUtility.h"
#include "ui/Text.h"
#include "ui/UILayout.h"

namespace {

// Each test gets its own EventSystem, so a press, drag or last click from one test cannot reach
// another.
class PointerTest : public UiTest {
protected:
    // Presses and releases at one point with no move between, so it cannot turn into a drag.
    void Click(Vector2 p) {
        events.PointerDown(p);
        events.PointerUp(p);
    }
    EventSystem events;
};

TEST_F(PointerTest, AClickAtTheCentreRunsTheHandler) {
    int clicks = 0;
    Button* b = MakeButton("StartBut", {0, 0}, {300, 120}, &clicks);
    Click(Centre(b));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(events.lastClicked(), b->gameObject());
    // A press that ends off the button, or with another button, is no click.
    events.PointerDown(Centre(b));
    // The button spans 350 to 650 across and 940 to 1060 up, so this point is well outside it.
    events.PointerUp({10, 10});
    events.PointerDown(Centre(b), PointerButton::Right);
    events.PointerUp(Centre(b), PointerButton::Right);
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerTest, AClickOnACoveredButtonGoesToTheCover) {
    int clicks = 0, coverClicks = 0;
    Button* b = MakeButton("StartBut", {0, 0}, {300, 120}, &clicks);
    // Made after the button under the same parent, so it lies on top and takes the hit. It reaches
    // only 50 units from the centre, against 150 for the button.
    MakeButton("Cover", {0, 0}, {100, 100}, &coverClicks);
    Click(Centre(b));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(coverClicks, 1);
    // An image without a handler covers too: the click goes nowhere.
    Box("Sheet", {0, 0}, {1000, 2000});
    Click(Centre(b));
    // The sum is still the single click from before, so neither button received this one.
    EXPECT_EQ(clicks + coverClicks, 1);
    // Off the cover the button is reachable again once the sheet is gone.
    DestroyImmediate(Find("Sheet"));
    // 120 to the right is past the cover's 50 but within the button's 150.
    Click(Centre(b) + Vector2{120, 0});
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerTest, NonInteractableButtonsIgnoreClicks) {
    int clicks = 0;
    Button* b = MakeButton("SubmitBut", {0, 0}, {300, 120}, &clicks);
    b->interactable = false;
    Click(Centre(b));
    EXPECT_EQ(clicks, 0);
    b->interactable = true;
    auto* group = canvasObject->AddComponent<CanvasGroup>();
    // The button's own flag is true again here, so this shows that a group on an ancestor blocks
    // it too. Both have to allow a click.
    group->interactable = false;
    Click(Centre(b));
    EXPECT_EQ(clicks, 0);
    group->interactable = true;
    Click(Centre(b));
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerTest, AClickOnALabelReachesItsButton) {
    int clicks = 0;
    Button* b = MakeButton("NextBut", {0, 0}, {300, 120}, &clicks);
    GameObject* label = GameObject::Create("Label", b->gameObject());
    // Stretched over the whole button, so the label and not the button's image is what the pointer
    // hits.
    label->AddComponent<RectTransform>()->Stretch();
    label->AddComponent<Text>()->text = "Next";
    UILayout::Compute();
    // The raycast reports the topmost object hit, and the click then climbs from it to a parent
    // that handles it.
    EXPECT_EQ(events.Raycast(Centre(b)).gameObject, label);
    Click(Centre(b));
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerTest, PressTintsTheTargetGraphicUntilRelease) {
    Button* b = MakeButton("B", {0, 0}, {100, 100}, nullptr);
    Graphic* g = b->targetGraphic.get();
    // The test reads the tint from this graphic, so it first makes sure that it is the button's
    // own image.
    ASSERT_EQ(g, b->GetComponent<Image>());
    events.PointerDown(Centre(b));
    EXPECT_EQ(b->currentSelectionState(), Selectable::SelectionState::Pressed);
    EXPECT_EQ(g->tintColor(), b->colors.pressedColor);
    events.PointerUp(Centre(b));
    EXPECT_EQ(g->tintColor(), b->colors.normalColor);
    b->interactable = false;
    // The disabled tint is read after a layout pass, whereas the pressed and normal tints are read
    // straight after the pointer events.
    UILayout::Compute();
    EXPECT_EQ(g->tintColor(), b->colors.disabledColor);
}

TEST_F(PointerTest, DragOnAScrollViewMovesItsContentWithinBounds) {
    // Content of 1000 in a view of 400 can travel 600, the divisor used below.
    auto view = MakeScrollView("List", {0, 0}, {600, 400}, 1000);
    Image* row = Box("Row", {0, -50}, {600, 100}, view.content->gameObject());
    row->rectTransform()->anchorMin = row->rectTransform()->anchorMax = {0.5f, 1};
    UILayout::Compute();
    Vector2 start = Centre(view.scroll);
    auto drag = [&](Vector2 from, Vector2 to) {
        events.PointerDown(from);
        // Four steps, the last one exactly on the target, so the view sees a moving pointer and
        // not one jump.
        for (int i = 1; i <= 4; ++i) events.PointerMove(Vector2::Lerp(from, to, i / 4.0f));
        events.PointerUp(to);
    };
    drag(start, start + Vector2{0, 150});
    EXPECT_NEAR(view.content->anchoredPosition.y, 150, 0.01f);
    // The normalized position is 1 at the top and 0 at the bottom: 1 - 150 / 600 = 0.75.
    EXPECT_NEAR(view.scroll->verticalNormalizedPosition(), 1 - 150.0f / 600.0f, 1e-4f);
    // Far past the end: stops with the content's bottom at the viewport's bottom.
    drag(start, start + Vector2{0, 900});
    EXPECT_NEAR(view.content->anchoredPosition.y, 600, 0.01f);
    EXPECT_NEAR(view.scroll->verticalNormalizedPosition(), 0, 1e-4f);
    // And back past the top.
    drag(start, start - Vector2{0, 900});
    EXPECT_NEAR(view.content->anchoredPosition.y, 0, 0.01f);
    // A vertical view ignores sideways movement.
    drag(start, start + Vector2{300, 0});
    EXPECT_NEAR(view.content->anchoredPosition.x, 0, 0.01f);
}

TEST_F(PointerTest, DraggingFromAButtonInAScrollViewScrollsAndCancelsTheClick) {
    auto view = MakeScrollView("List", {0, 0}, {600, 400}, 1000);
    int clicks = 0;
    Button* b = MakeButton("Item", {0, -60}, {600, 120}, &clicks, view.content->gameObject());
    // Anchored to the top centre of the content, so 60 down puts the 120-high button at the very
    // start of the list.
    b->GetComponent<RectTransform>()->anchorMin = b->GetComponent<RectTransform>()->anchorMax = {0.5f, 1};
    Vector2 p = Centre(b);
    events.PointerDown(p);
    EXPECT_TRUE(b->isPointerDown());
    events.PointerMove(p + Vector2{0, 4});  // under the threshold: still a press
    EXPECT_TRUE(b->isPointerDown());
    // Past the threshold the drag goes to the scroll view, as the button itself does not take
    // drags.
    events.PointerMove(p + Vector2{0, 40});
    EXPECT_TRUE(events.isDragging());
    EXPECT_FALSE(b->isPointerDown());  // released as the list took over
    events.PointerUp(p + Vector2{0, 40});
    // The button moved up with the content, so the release is still over it. The click is missing
    // because the drag cancelled the press, not because the pointer missed.
    EXPECT_EQ(clicks, 0);
    // The full 40 from the press point; the first 4 are not lost to the threshold.
    EXPECT_NEAR(view.content->anchoredPosition.y, 40, 0.01f);
    // A tap on it still clicks.
    Click(Centre(b));
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerTest, TheWheelScrollsTheViewUnderThePointer) {
    auto view = MakeScrollView("List", {0, 0}, {600, 400}, 1000);
    view.scroll->scrollSensitivity = 50;
    events.Scroll(Centre(view.scroll), {0, -2});  // towards the user: further down the list
    EXPECT_NEAR(view.content->anchoredPosition.y, 100, 0.01f);
    // 5 * 50 = 250 back from 100 would go to -150, so the content stops at the top.
    events.Scroll(Centre(view.scroll), {0, 5});
    EXPECT_NEAR(view.content->anchoredPosition.y, 0, 0.01f);
    events.Scroll({10, 10}, {0, -2});  // not over it
    EXPECT_NEAR(view.content->anchoredPosition.y, 0, 0.01f);
}

// A seek bar as the video strip builds it: pointer-down and drag map the pointer onto its rect.
class SeekBar : public Behaviour, public IPointerDownHandler, public IDragHandler {
public:
    // One entry for each event whose position could be converted, in order of arrival.
    std::vector<float> fractions;
    void OnPointerDown(PointerEventData& e) override { Seek(e); }
    void OnDrag(PointerEventData& e) override { Seek(e); }

private:
    void Seek(PointerEventData& e) {
        auto* rt = GetComponent<RectTransform>();
        Vector2 local;
        if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, e.position, nullptr, local)) return;
        Rect r = rt->rect();
        // Both values are measured from the pivot, so their difference runs from 0 to the width.
        // For an 800-wide bar with a centre pivot, local x -200 gives (-200 + 400) / 800 = 0.25.
        // Clamping holds drags beyond the ends at 0 or 1.
        fractions.push_back(Mathf::Clamp01((local.x - r.xMin()) / r.width));
    }
};

TEST_F(PointerTest, PointerDownAndDragReachTheSeekBarWithScreenToLocalConversion) {
    Screen::SetSize(500, 1000);  // half scale, so screen and canvas units differ
    Image* bar = Box("Progress", {0, 0}, {800, 40});
    auto* seek = bar->gameObject()->AddComponent<SeekBar>();
    Vector2 centre = Centre(bar);
    events.PointerDown(centre);
    ASSERT_EQ(seek->fractions.size(), 1u);
    EXPECT_NEAR(seek->fractions[0], 0.5f, 1e-4f);
    // Dragging carries on past the bar's left end (the drag target keeps the events).
    events.PointerMove(centre - Vector2{100, 0});
    events.PointerMove(centre - Vector2{400, 0});
    events.PointerUp(centre - Vector2{400, 0});
    // One entry for the press and two for the moves; the release adds none.
    ASSERT_EQ(seek->fractions.size(), 3u);
    // 100 screen units are 200 canvas units at half scale. Without the conversion this would be
    // 0.375. The last move is 800 units from the centre and is clamped to 0.
    EXPECT_NEAR(seek->fractions[1], 0.25f, 1e-4f);
    EXPECT_NEAR(seek->fractions[2], 0, 1e-4f);
}

TEST_F(PointerTest, HandlersThatDestroyTheirObjectAreSafe) {
    Button* b = MakeButton("Close", {0, 0}, {100, 100}, nullptr);
    GameObject* go = b->gameObject();
    // Captures the object by value, since the button is destroyed while its own click is being
    // handled.
    b->onClick.AddListener([go] { DestroyImmediate(go); });
    // A fixed point, the canvas centre, because b dangles after the first click and must not be
    // asked for its centre again.
    Click({500, 1000});
    EXPECT_EQ(Find("Close"), nullptr);
    Click({500, 1000});  // nothing there now
}

}  // namespace
