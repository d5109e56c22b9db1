/*
 * Checks how layout groups, the grid and the content size fitter place and size the children of
 * one panel. A test adds a group to the panel, sets its options, adds children with known sizes,
 * and then calls UILayout::Compute, which must come after those steps and before the rects are
 * read. Results are mostly compared through InPanel, which turns screen rects into panel
 * coordinates with y running down. The expected numbers follow from the 500 x 600 panel unless a
 * test resizes it first. Text heights rest on an approximate font width and line height, so they
 * can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "ui/ContentSizeFitter.h"
#include "ui/GridLayoutGroup.h"
#include "ui/HorizontalLayoutGroup.h"
#include "ui/LayoutElement.h"
#include "ui/Text.h"
#include "ui/UILayout.h"
#include "ui/VerticalLayoutGroup.h"

namespace {

// A 500 x 600 panel whose top-left corner is at screen (250, 1300).
class LayoutGroupTest : public UiTest {
protected:
    // GoogleTest builds a new fixture object for each test, so the group one test adds to the
    // panel is not there in the next.
    LayoutGroupTest() { panel = Make("Panel", {0, 0}, {500, 600}); }

    // Makes a panel child whose wishes come from a LayoutElement, not from its rect. The 10 x 10
    // it starts with is only a placeholder that the group overwrites when it controls the size. A
    // flexible size of -1 leaves that wish unset, so the child gets no share of the surplus unless
    // force-expand gives it one.
    RectTransform* Child(const std::string& name, float prefW, float prefH, float flexW = -1,
                         float flexH = -1) {
        RectTransform* rt = Make(name, {0, 0}, {10, 10}, panel->gameObject());
        auto* le = rt->gameObject()->AddComponent<LayoutElement>();
        le->preferredWidth = prefW;
        le->preferredHeight = prefH;
        le->flexibleWidth = flexW;
        le->flexibleHeight = flexH;
        return rt;
    }

    // Position of a child relative to the panel's top-left corner, y down, and its size.
    Rect InPanel(RectTransform* rt) const {
        Rect p = panel->screenRect(), s = rt->screenRect();
        // Screen y runs up, so the distance from the top is the difference of the two upper edges:
        // a child touching the panel's top gives 0.
        return {s.x - p.x, p.yMax() - s.yMax(), s.width, s.height};
    }

    RectTransform* panel;
};

TEST_F(LayoutGroupTest, VerticalGroupStacksWithPaddingAndSpacing) {
    auto* group = panel->gameObject()->AddComponent<VerticalLayoutGroup>();
    // The order is left, right, top, bottom. The expected rects depend on it: x is 10, the width
    // is 500 - 10 - 20 = 470 and the first child starts at y 30.
    group->padding = {10, 20, 30, 40};
    group->spacing = 5;
    // The preferred total is 310 of the 600 available. With force-expand left on, the other 290
    // would be spread over the children and the heights would no longer be the preferred ones.
    group->childForceExpandHeight = false;
    auto* a = Child("A", 100, 100);
    auto* b = Child("B", 100, 50);
    auto* c = Child("C", 100, 80);
    UILayout::Compute();
    // Width fills the inner width (flexible through force-expand), heights are preferred.
    ExpectRectNear(InPanel(a), {10, 30, 470, 100});
    // 30 padding + 100 for A + 5 spacing = 135; C follows at 135 + 50 + 5 = 190.
    ExpectRectNear(InPanel(b), {10, 135, 470, 50});
    ExpectRectNear(InPanel(c), {10, 190, 470, 80});
    EXPECT_NEAR(group->GetPreferredHeight(), 30 + 100 + 5 + 50 + 5 + 80 + 40, 0.01f);
    // Across the stacking axis the widest child counts, not the sum: 100 + 10 + 20.
    EXPECT_NEAR(group->GetPreferredWidth(), 130, 0.01f);
}

TEST_F(LayoutGroupTest, HorizontalGroupSharesSurplusByFlexibleSize) {
    auto* group = panel->gameObject()->AddComponent<HorizontalLayoutGroup>();
    group->spacing = 10;
    group->childForceExpandWidth = false;
    group->childForceExpandHeight = false;
    auto* a = Child("A", 100, 40);
    // The fourth argument is the flexible width. B weighs 1 and C weighs 3, while A keeps the
    // default and so stays at its preferred 100.
    auto* b = Child("B", 100, 60, 1);
    auto* c = Child("C", 50, 20, 3);
    UILayout::Compute();
    // Surplus 500 - (100 + 10 + 100 + 10 + 50) = 230, shared 1:3.
    ExpectRectNear(InPanel(a), {0, 0, 100, 40});
    ExpectRectNear(InPanel(b), {110, 0, 157.5f, 60});
    // B gets 230 / 4 = 57.5 on top of 100, so C starts at 110 + 157.5 + 10 = 277.5. C gets 172.5
    // on top of 50 and ends exactly at 500.
    ExpectRectNear(InPanel(c), {277.5f, 0, 222.5f, 20});
}

// Sets no force-expand flag, so it also pins down that both directions are on by default.
TEST_F(LayoutGroupTest, ForceExpandSharesSurplusEvenly) {
    auto* group = panel->gameObject()->AddComponent<HorizontalLayoutGroup>();
    group->padding = {20, 20, 0, 0};
    group->spacing = 20;
    auto* a = Child("A", 100, 40);
    auto* b = Child("B", 200, 40);
    UILayout::Compute();
    // 500 less padding, spacing and preferred widths leaves 140: each gets 70 more; heights fill the panel.
    ExpectRectNear(InPanel(a), {20, 0, 170, 600});
    // B starts at 20 + 170 + 20 = 210 and ends at 480, which leaves the right padding of 20.
    ExpectRectNear(InPanel(b), {210, 0, 270, 600});
}

TEST_F(LayoutGroupTest, TooLittleRoomInterpolatesBetweenMinAndPreferred) {
    // Narrows the panel to 300 so that the room falls between the minimum and the preferred
    // totals.
    panel->sizeDelta = {300, 100};
    auto* group = panel->gameObject()->AddComponent<HorizontalLayoutGroup>();
    group->childForceExpandWidth = false;
    auto* a = Child("A", 200, 10);
    auto* b = Child("B", 200, 10);
    // Child sets only preferred and flexible sizes, so the minimum has to be added on the element
    // afterwards.
    a->GetComponent<LayoutElement>()->minWidth = 100;
    b->GetComponent<LayoutElement>()->minWidth = 100;
    UILayout::Compute();
    // Min total 200, preferred 400, room 300: halfway.
    EXPECT_NEAR(InPanel(a).width, 150, 0.01f);
    // Spacing is 0 here, so B starts where A ends: 100 + (300 - 200) / (400 - 200) * 100 = 150.
    EXPECT_NEAR(InPanel(b).x, 150, 0.01f);
}

TEST_F(LayoutGroupTest, AlignmentPlacesChildrenItDoesNotSize) {
    auto* group = panel->gameObject()->AddComponent<VerticalLayoutGroup>();
    // With control off the group moves the children but leaves their sizes alone. That is why they
    // are made with Make and real sizes, without a LayoutElement.
    group->childControlWidth = false;
    group->childControlHeight = false;
    group->childForceExpandWidth = false;
    group->childForceExpandHeight = false;
    group->spacing = 10;
    group->childAlignment = TextAnchor::MiddleCenter;
    auto* a = Make("A", {0, 0}, {100, 40}, panel->gameObject());
    auto* b = Make("B", {0, 0}, {200, 60}, panel->gameObject());
    UILayout::Compute();
    // Block height 110, centred in 600: starts at 245.
    ExpectRectNear(InPanel(a), {200, 245, 100, 40});
    // 245 + 40 + 10 = 295. Sideways each child is centred on its own: (500 - 200) / 2 = 150 here,
    // and 200 for the narrower A.
    ExpectRectNear(InPanel(b), {150, 295, 200, 60});
}

TEST_F(LayoutGroupTest, InactiveAndIgnoringChildrenAreLeftOut) {
    auto* group = panel->gameObject()->AddComponent<VerticalLayoutGroup>();
    group->childForceExpandHeight = false;
    auto* a = Child("A", 10, 100);
    auto* hidden = Child("Hidden", 10, 100);
    hidden->gameObject()->SetActive(false);
    auto* floating = Child("Floating", 10, 100);
    floating->GetComponent<LayoutElement>()->ignoreLayout = true;
    // An arbitrary position that the layout pass has to leave untouched; the last check compares
    // it exactly.
    floating->anchoredPosition = {7, 8};
    auto* b = Child("B", 10, 100);
    UILayout::Compute();
    EXPECT_NEAR(InPanel(a).y, 0, 0.01f);
    // Straight below A. If the hidden or the floating child took up room, B would be at 200 or
    // 300.
    EXPECT_NEAR(InPanel(b).y, 100, 0.01f);
    EXPECT_EQ(floating->anchoredPosition, (Vector2{7, 8}));
}

TEST_F(LayoutGroupTest, ContentSizeFitterGrowsScrollContentWithItsChildren) {
    // Anchored along the top edge with the pivot there too, so the panel grows downwards and its
    // top stays at the canvas top. The height starts at 0 and comes from the fitter alone.
    panel->anchorMin = {0, 1};
    panel->anchorMax = {1, 1};
    panel->pivot = {0.5f, 1};
    panel->sizeDelta = {0, 0};
    auto* group = panel->gameObject()->AddComponent<VerticalLayoutGroup>();
    group->padding = {0, 0, 10, 10};
    group->spacing = 4;
    group->childForceExpandHeight = false;
    auto* fitter = panel->gameObject()->AddComponent<ContentSizeFitter>();
    // Only the vertical fit is set; the width stays with the anchors, as the 1000 below shows.
    fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (int i = 0; i < 5; ++i) Child("Row" + std::to_string(i), 10, 120);
    UILayout::Compute();
    // Five rows have four gaps: 10 + 600 + 16 + 10 = 636.
    EXPECT_NEAR(panel->rect().height, 10 + 5 * 120 + 4 * 4 + 10, 0.01f);
    EXPECT_NEAR(panel->rect().width, 1000, 0.01f);  // stretched across the canvas
    EXPECT_NEAR(panel->screenRect().yMax(), 2000, 0.01f);
}

TEST_F(LayoutGroupTest, WrappedTextHeightFollowsTheWidthGivenByTheGroup) {
    panel->sizeDelta = {220, 600};
    auto* group = panel->gameObject()->AddComponent<VerticalLayoutGroup>();
    group->childForceExpandHeight = false;
    GameObject* go = GameObject::Create("Label", panel->gameObject());
    go->AddComponent<RectTransform>();
    auto* text = go->AddComponent<Text>();
    text->fontSize = 20;  // 11 units per character, 23.4 per line with the approximation
    text->text = "aaaa bbbb cccc dddd eeee ffff";
    // The preferred width is that of the unwrapped text: 29 characters including the spaces.
    EXPECT_NEAR(text->GetPreferredWidth(), 29 * 11, 0.01f);
    UILayout::Compute();
    RectTransform* rt = go->GetComponent<RectTransform>();
    // 220 wide: "aaaa bbbb cccc" is 154, adding " dddd" makes 209, " eeee" would be 264.
    EXPECT_NEAR(rt->rect().width, 220, 0.01f);
    EXPECT_EQ(text->GetLayout().lines.size(), 2u);
    // The height can only be known once the width is. Taken from the unwrapped text it would be
    // one line, 23.4, instead of two.
    EXPECT_NEAR(rt->rect().height, 2 * 23.4f, 0.01f);
}

// Too little room in a column: a picture gives way, a text keeps the height of its lines, and a
// name that fits itself to at most two lines takes no more than them, shrinking and ending in "…".
TEST_F(LayoutGroupTest, TextsKeepTheirLinesWhenAColumnIsShortAndFittedNamesKeepToTheirLines) {
    panel->sizeDelta = {220, 200};
    auto* group = panel->gameObject()->AddComponent<VerticalLayoutGroup>();
    group->childForceExpandHeight = false;
    auto label = [&](const std::string& name, const std::string& value) {
        GameObject* go = GameObject::Create(name, panel->gameObject());
        go->AddComponent<RectTransform>();
        auto* t = go->AddComponent<Text>();
        t->fontSize = 20;  // 11 units per character, 23.4 per line
        t->text = value;
        return t;
    };
    // Grows to 330 characters, or 3630 units at full size, far more than two lines of 220 can
    // hold, so shrinking alone has to give way to the ellipsis.
    std::string longName;
    while (longName.size() < 320) longName += "Ardrel Desktop ";
    Text* name = label("Name", longName);
    name->fitToBox = true;
    name->maxLines = 2;
    Text* body = label("Body", "aaaa bbbb cccc dddd eeee ffff");
    auto* picture = Child("Picture", 100, 300);
    // The minimum lets the picture shrink from its preferred 300 down to 20, so it can absorb the
    // shortage: 200 - 93.6 = 106.4 is left for it.
    picture->GetComponent<LayoutElement>()->minHeight = 20;
    UILayout::Compute();
    // The heights are copied when the table is built, so it has to come after Compute.
    struct Case {
        const char* what;
        float height;
        float expected;
    } cases[] = {
        {"the fitted name: two lines", name->rectTransform()->rect().height, 2 * 23.4f},
        {"the text: its two lines", body->rectTransform()->rect().height, 2 * 23.4f},
        {"the picture: what is left", InPanel(picture).height, 200 - 4 * 23.4f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.height, c.expected, 0.01f);
    }
    const TextLayoutResult& fitted = name->GetLayout();
    EXPECT_LE(fitted.height, 2 * 23.4f + 0.01f);
    // An assertion rather than an expectation, because back() on an empty list is undefined.
    ASSERT_FALSE(fitted.runs.empty());
    // The ellipsis takes three bytes in UTF-8, hence the last three bytes of the final run.
    EXPECT_EQ(fitted.runs.back().text.substr(fitted.runs.back().text.size() - 3), "\u2026");
    EXPECT_EQ(fitted.brokenWords, 0);
}

TEST_F(LayoutGroupTest, GridFillsRowsFromTheTopLeft) {
    auto* grid = panel->gameObject()->AddComponent<GridLayoutGroup>();
    grid->cellSize = {100, 50};
    grid->spacing = {10, 20};
    // Left 5 and top 15, in the same order as the other groups.
    grid->padding = {5, 0, 15, 0};
    grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    // Four columns would fit (4 * 100 + 3 * 10 = 430 of 495), so the wrap after the third cell
    // comes from the constraint and not from a lack of room.
    grid->constraintCount = 3;
    std::vector<RectTransform*> cells;
    for (int i = 0; i < 5; ++i)
        cells.push_back(Make("Cell" + std::to_string(i), {0, 0}, {1, 1}, panel->gameObject()));
    UILayout::Compute();
    ExpectRectNear(InPanel(cells[0]), {5, 15, 100, 50});
    ExpectRectNear(InPanel(cells[2]), {225, 15, 100, 50});
    // The fourth cell opens the second row: x returns to 5 and y is 15 + 50 + 20 = 85.
    ExpectRectNear(InPanel(cells[3]), {5, 85, 100, 50});
    ExpectRectNear(InPanel(cells[4]), {115, 85, 100, 50});
    // Five cells in three columns make two rows, and the part-filled one counts in full.
    EXPECT_NEAR(grid->GetPreferredHeight(), 15 + 50 + 20 + 50, 0.01f);
}

TEST_F(LayoutGroupTest, NestedGroupsUseTheSizeTheirParentGaveThem) {
    auto* outer = panel->gameObject()->AddComponent<VerticalLayoutGroup>();
    outer->childForceExpandHeight = false;
    // The 1 x 1 start size makes a stale size show: the inner group must divide the width its
    // parent has just given it.
    RectTransform* row = Make("Row", {0, 0}, {1, 1}, panel->gameObject());
    auto* inner = row->gameObject()->AddComponent<HorizontalLayoutGroup>();
    inner->spacing = 10;
    inner->childForceExpandHeight = false;
    RectTransform* left = Make("Left", {0, 0}, {1, 1}, row->gameObject());
    RectTransform* right = Make("Right", {0, 0}, {1, 1}, row->gameObject());
    for (RectTransform* rt : {left, right}) {
        auto* le = rt->gameObject()->AddComponent<LayoutElement>();
        le->preferredWidth = 100;
        le->preferredHeight = 70;
    }
    UILayout::Compute();
    // The row takes the panel's width and its children's height; they split its width.
    ExpectRectNear(InPanel(row), {0, 0, 500, 70});
    ExpectRectNear(InPanel(left), {0, 0, 245, 70});
    // 500 - 10 - 200 leaves 290, so each child gets 145 more and is 245 wide; the right one starts
    // at 245 + 10.
    ExpectRectNear(InPanel(right), {255, 0, 245, 70});
}

}  // namespace
