/*
 * Checks which object a pointer position hits when graphics overlap, and that the draw list
 * carries matching order, colour and clip data. The tests place boxes by their offset from the
 * centre of a 1000 x 2000 canvas, so offset (0, 0) lands at point (500, 1000). HitAt lays out the
 * tree and then asks the event system for the topmost object, while direct queries on the event
 * system or on UILayout depend on a Compute made after the last change.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "ui/CanvasGroup.h"
#include "ui/UILayout.h"

namespace {

class HitTestTest : public UiTest {
protected:
    // Layout runs again on each call, so a test can change the tree and probe at once. Null means
    // that nothing was hit.
    GameObject* HitAt(Vector2 p) {
        UILayout::Compute();
        return events.Raycast(p).gameObject;
    }
    EventSystem events;
};

TEST_F(HitTestTest, TheLaterSiblingIsOnTop) {
    Image* a = Box("A", {0, 0}, {200, 200});
    // A spans x 400 to 600 and B 500 to 700, so the probe at x = 500 sits on B's left edge, which
    // counts as inside.
    Image* b = Box("B", {100, 0}, {200, 200});
    EXPECT_EQ(HitAt({500, 1000}), b->gameObject());  // overlap
    EXPECT_EQ(HitAt({420, 1000}), a->gameObject());  // A only
    EXPECT_EQ(HitAt({10, 10}), nullptr);             // the canvas itself has no graphic
    // Reuses the layout from the last HitAt, as nothing has changed since. Results run from front
    // to back, the reverse of DrawList.
    auto all = events.RaycastAll({500, 1000});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].gameObject, b->gameObject());
    EXPECT_EQ(all[1].gameObject, a->gameObject());
    EXPECT_GT(all[0].depth, all[1].depth);
}

TEST_F(HitTestTest, ChildrenDrawOverTheirParent) {
    Image* panel = Box("Panel", {0, 0}, {400, 400});
    Image* child = Box("Child", {0, 0}, {50, 50}, panel->gameObject());
    EXPECT_EQ(HitAt({500, 1000}), child->gameObject());
    EXPECT_EQ(HitAt({350, 1000}), panel->gameObject());
}

struct PassCase {
    const char* name;
    void (*change)(Image& top);
};

TEST_F(HitTestTest, WhatDoesNotCatchThePointerLetsItThrough) {
    const PassCase cases[] = {
        {"raycast target off", [](Image& top) { top.raycastTarget = false; }},
        {"object inactive", [](Image& top) { top.gameObject()->SetActive(false); }},
        {"graphic disabled", [](Image& top) { top.SetEnabled(false); }},
        {"canvas group lets rays through",
         [](Image& top) { top.gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = false; }},
        {"zero size",
         [](Image& top) {
             // The probe is the centre of this empty rectangle, so a rectangle without area must
             // not contain even that point.
             top.rectTransform()->sizeDelta = {0, 0};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image* under = Box("Under", {0, 0}, {100, 100});
        Image* top = Box("Top", {0, 0}, {100, 100});
        // Shows that Top catches the pointer first, so the later hit on Under can only come from
        // the change.
        EXPECT_EQ(HitAt({500, 1000}), top->gameObject());
        c.change(*top);
        EXPECT_EQ(HitAt({500, 1000}), under->gameObject());
        // Both boxes go, or the next case would probe the same spot with leftovers in it.
        DestroyImmediate(top->gameObject());
        DestroyImmediate(under->gameObject());
    }
}

TEST_F(HitTestTest, TransparentGraphicsStillBlock) {
    Box("Under", {0, 0}, {100, 100});
    Image* dimmer = Box("Dimmer", {0, 0}, {100, 100});
    dimmer->color = Color::clear();
    EXPECT_EQ(HitAt({500, 1000}), dimmer->gameObject());
}

TEST_F(HitTestTest, MasksClipHitsToTheirRect) {
    Image* back = Box("Back", {0, 0}, {600, 600});
    RectTransform* mask = Make("Mask", {0, 0}, {100, 100});
    mask->gameObject()->AddComponent<RectMask2D>();
    // Mask shows x 450 to 550 of Wide's 300 to 700, which is why x = 640 falls through to Back.
    Image* wide = Box("Wide", {0, 0}, {400, 40}, mask->gameObject());
    EXPECT_EQ(HitAt({500, 1000}), wide->gameObject());
    EXPECT_EQ(HitAt({640, 1000}), back->gameObject());  // inside Wide, outside the mask
    // Masks nest: the visible part is the intersection.
    RectTransform* inner = Make("Inner", {40, 0}, {100, 100}, mask->gameObject());
    // Inner spans x 490 to 590. Cut by Mask's 450 to 550, that leaves 490 to 550, the 60 wide clip
    // expected below.
    inner->gameObject()->AddComponent<RectMask2D>();
    Image* deep = Box("Deep", {0, 0}, {100, 100}, inner->gameObject());
    EXPECT_EQ(HitAt({530, 1000}), deep->gameObject());
    EXPECT_EQ(HitAt({580, 1000}), back->gameObject());  // inside Inner, outside Mask
    auto clip = deep->rectTransform()->clipRect();
    ASSERT_TRUE(clip.has_value());
    ExpectRectNear(*clip, {490, 950, 60, 100});
    // A disabled mask clips nothing.
    mask->GetComponent<RectMask2D>()->SetEnabled(false);
    EXPECT_EQ(HitAt({640, 1000}), wide->gameObject());
}

TEST_F(HitTestTest, HigherSortingOrderCanvasesAreOnTop) {
    Image* main = Box("Main", {0, 0}, {1000, 2000});
    GameObject* popupObject = GameObject::Create("Popup", scene);
    auto* popup = popupObject->AddComponent<Canvas>();
    popup->referenceResolution = {1000, 2000};
    Image* card = Box("Card", {0, 0}, {300, 300}, popupObject);
    popup->sortingOrder = -1;
    EXPECT_EQ(HitAt({500, 1000}), main->gameObject());
    popup->sortingOrder = 1;
    EXPECT_EQ(HitAt({500, 1000}), card->gameObject());
    // Card covers only x 350 to 650, and the pop-up canvas catches nothing by itself outside it.
    EXPECT_EQ(HitAt({100, 100}), main->gameObject());
    popup->SetEnabled(false);
    EXPECT_EQ(HitAt({500, 1000}), main->gameObject());
    // Equal orders keep scene order: the later canvas is on top.
    popup->SetEnabled(true);
    popup->sortingOrder = 0;
    EXPECT_EQ(HitAt({500, 1000}), card->gameObject());
}

TEST_F(HitTestTest, AnOverrideSortingCanvasLiftsItsSubtree) {
    Image* first = Box("First", {0, 0}, {200, 200});
    Image* second = Box("Second", {0, 0}, {200, 200});
    EXPECT_EQ(HitAt({500, 1000}), second->gameObject());
    auto* lift = first->gameObject()->AddComponent<Canvas>();
    lift->overrideSorting = true;
    lift->sortingOrder = 3;
    EXPECT_EQ(HitAt({500, 1000}), first->gameObject());
    EXPECT_EQ(lift->effectiveSortingOrder(), 3);
    // The stored order of 3 stays but no longer counts: the nested canvas falls back to 0, the
    // order it sorts with inside its parent.
    lift->overrideSorting = false;
    EXPECT_EQ(HitAt({500, 1000}), second->gameObject());
    EXPECT_EQ(lift->effectiveSortingOrder(), 0);
}

TEST_F(HitTestTest, HitsFollowTheCanvasScale) {
    Screen::SetSize(500, 1000);  // scale 0.5
    Image* box = Box("Box", {200, 0}, {100, 100});
    // Canvas (650..750, 950..1050) is screen (325..375, 475..525).
    EXPECT_EQ(HitAt({330, 480}), box->gameObject());
    EXPECT_EQ(HitAt({320, 480}), nullptr);
    // This point would be inside Box if read in canvas units, so a hit here would mean the scale
    // was skipped.
    EXPECT_EQ(HitAt({660, 960}), nullptr);
}

TEST_F(HitTestTest, DrawListCarriesColoursAlphaAndOrder) {
    GameObject* group = Make("Group", {0, 0}, {500, 500})->gameObject();
    group->AddComponent<CanvasGroup>()->alpha = 0.5f;
    Image* a = Box("A", {0, 0}, {10, 10}, group);
    a->color = Color{1, 0, 0, 0.8f};
    a->CrossFadeColor(Color{0.5f, 1, 1, 1});
    Image* b = Box("B", {0, 0}, {10, 10});
    UILayout::Compute();
    auto list = UILayout::DrawList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].graphic, a);
    EXPECT_EQ(list[1].graphic, b);
    EXPECT_NEAR(list[0].color.r, 0.5f, 1e-6f);
    // Own colour, cross-fade tint and group alpha multiply: red is 1 * 0.5 = 0.5 and alpha is 0.8
    // * 1 * 0.5 = 0.4.
    EXPECT_NEAR(list[0].color.a, 0.4f, 1e-6f);
    EXPECT_EQ(list[0].groupAlpha, 0.5f);
    EXPECT_EQ(list[0].canvas, canvas);
    ExpectRectNear(list[1].screenRect, {495, 995, 10, 10});
    EXPECT_FALSE(list[1].clip.has_value());
    EXPECT_EQ(a->EffectiveColor().a, list[0].color.a);
}

}  // namespace
