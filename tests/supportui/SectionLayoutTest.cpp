// Expandable sections and nested section lists: heights, placements and states, as numbers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "support/GearDropDown.h"
#include "support/NestedPanel.h"
#include "ui/Canvas.h"
#include "ui/RectTransform.h"

namespace {

// Anchors the rectangle to the parent's top edge across its full width: a sizeDelta x of 0 adds
// nothing to that width, and y is the height. With the pivot at the top, anchoredPosition.y is the
// distance of the upper edge from the parent's top, negative going down.
RectTransform* TopRect(GameObject* obj, float height) {
    auto* rt = obj->AddComponent<RectTransform>();
    rt->anchorMin = {0, 1};
    rt->anchorMax = {1, 1};
    rt->pivot = {0.5f, 1};
    rt->sizeDelta = {0, height};
    return rt;
}

// No frames are stepped here: layout happens in creation hooks when a batch ends, or in direct
// calls on the sections, and the numbers are read back at once.
class SectionLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        Scene& scene = engine->CreateScene("Sections");
        canvas = GameObject::Create("Canvas", scene);
        canvas->AddComponent<Canvas>()->referenceResolution = {1080, 1920};
        canvas->AddComponent<RectTransform>();
    }

    // A section `header` tall whose header text is `headText` tall, with items of the given heights
    // (each at x = 40), under `parent`. Built in one batch, so the section's creation hook sees it
    // whole.
    GearDropDown* Section(GameObject* parent, float header, float headText, const std::vector<float>& items,
                          float configuredExpand = 300) {
        engine->BeginBatch();
        GameObject* tile = GameObject::Create("Section", parent);
        RectTransform* rt = TopRect(tile, header);
        GameObject* head = GameObject::Create("HeadText", tile);
        RectTransform* headRt = TopRect(head, headText);
        GameObject* arrow = GameObject::Create("Arrow", tile);
        RectTransform* arrowRt = arrow->AddComponent<RectTransform>();
        GameObject* content = GameObject::Create("Content", tile);
        // The height of 10 is only a starting value; layout replaces it, for example with 270 for
        // items of 40 and 80.
        RectTransform* contentRt = TopRect(content, 10);
        auto* d = tile->AddComponent<GearDropDown>();
        d->rect = rt;
        d->headTxtRect = headRt;
        d->arrowRect = arrowRt;
        d->contentRect = contentRt;
        // Matters only for a section without items. With items the expanded height is computed
        // from them, so 300 becomes 370 for items of 40 and 80.
        d->expandSize = configuredExpand;
        for (std::size_t i = 0; i < items.size(); ++i) {
            GameObject* item = GameObject::Create("Item_" + std::to_string(i), content);
            RectTransform* itemRt = TopRect(item, items[i]);
            itemRt->anchoredPosition = {40, 0};
            d->contentsRect.push_back(itemRt);
        }
        engine->EndBatch();
        return d;
    }

    std::unique_ptr<Engine> engine;
    GameObject* canvas = nullptr;
};

// Each item takes its own height plus 60, after a lead of 30. For items of 40 and 80 under a
// header of 100, the first sits at -30 and the second at -30 - (40 + 60) = -130. The content is 30
// + 100 + 140 = 270 tall, and the expanded section is 100 + 270 = 370.
TEST_F(SectionLayoutTest, ExpandedHeightAndContentPlacementFollowTheItems) {
    struct Case {
        std::vector<float> items;
        float expandSize;       // with a collapsed height of 100
        std::vector<float> ys;  // item placements
        float contentHeight;
    } cases[] = {
        {{40, 80}, 100 + 100 + 140 + 30, {-30, -130}, 30 + 100 + 140},
        {{40}, 100 + 100 + 30, {-30}, 130},
        {{80, 40, 80}, 100 + 140 + 100 + 140 + 30, {-30, -170, -270}, 30 + 140 + 100 + 140},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items.size());
        GearDropDown* d = Section(canvas, 100, 85, c.items);
        EXPECT_FLOAT_EQ(d->defaultSize, 100);
        EXPECT_FLOAT_EQ(d->expandSize, c.expandSize);
        for (std::size_t i = 0; i < c.ys.size(); ++i) {
            EXPECT_FLOAT_EQ(d->contentsRect[i]->anchoredPosition.y, c.ys[i]);
            EXPECT_FLOAT_EQ(d->contentsRect[i]->anchoredPosition.x, 40);  // x kept
        }
        EXPECT_FLOAT_EQ(d->contentRect->rect().height, c.contentHeight);
        // The content area starts 15 below the header text: upper offset (0, -15 - 85).
        EXPECT_FLOAT_EQ(d->contentRect->offsetMax().x, 0);
        EXPECT_FLOAT_EQ(d->contentRect->offsetMax().y, -100);
    }
}

TEST_F(SectionLayoutTest, StateShowsTheContentFlipsTheArrowAndSetsTheHeight) {
    GearDropDown* d = Section(canvas, 100, 85, {40, 80});
    // Taken before any state change, so the loop can show that only the height moves.
    const float width = d->rect->rect().width;
    // Expanding a second time after collapsing shows that the heights and the arrow's flip do not
    // build up from one change to the next.
    for (bool expanded : {true, false, true}) {
        SCOPED_TRACE(expanded);
        d->SetExpandStatus(expanded);
        d->LoadGearDrowDown();
        EXPECT_EQ(d->contentRect->gameObject()->activeSelf(), expanded);
        for (const auto& item : d->contentsRect) EXPECT_EQ(item->gameObject()->activeSelf(), expanded);
        EXPECT_FLOAT_EQ(d->arrowRect->gameObject()->transform().localScale.y, expanded ? -1.0f : 1.0f);
        EXPECT_FLOAT_EQ(d->Height(), expanded ? 370.0f : 100.0f);
        EXPECT_FLOAT_EQ(d->rect->rect().width, width);
    }
    // The loop ends expanded, so this call collapses the flag alone; the height stays at 370
    // because LoadGearDrowDown has not run again.
    d->ChangeExpandStatus();
    EXPECT_FALSE(d->isExpanded);
    // Changing the state lays nothing out.
    EXPECT_FLOAT_EQ(d->Height(), 370.0f);
}

// Creating the section has already turned 300 into 330. The repeated updates must not add another
// 30 each time, which would end at 420.
TEST_F(SectionLayoutTest, ASectionWithoutItemsAddsThirtyToItsConfiguredHeightOnce) {
    GearDropDown* d = Section(canvas, 120, 100, {}, 300);
    EXPECT_FLOAT_EQ(d->defaultSize, 120);
    EXPECT_FLOAT_EQ(d->expandSize, 330);
    for (int i = 0; i < 3; ++i) d->UpdateContentSize();
    EXPECT_FLOAT_EQ(d->expandSize, 330);
}

// The order of construction is the point here. The list and its panel come first, then the inner
// sections, each in a batch of its own, and the outer GearDropDown last, so that the list already
// has its three bars when the outer section is laid out.
TEST_F(SectionLayoutTest, ANestedListStacksItsSectionsAndResizesTheEnclosingOne) {
    // Outer section with one item: the nested list's rectangle.
    engine->BeginBatch();
    GameObject* outerTile = GameObject::Create("Outer", canvas);
    RectTransform* outerRt = TopRect(outerTile, 100);
    GameObject* outerHead = GameObject::Create("HeadText", outerTile);
    RectTransform* outerHeadRt = TopRect(outerHead, 85);
    GameObject* outerContent = GameObject::Create("Content", outerTile);
    RectTransform* outerContentRt = TopRect(outerContent, 10);
    GameObject* list = GameObject::Create("List", outerContent);
    RectTransform* listRt = TopRect(list, 0);
    auto* nested = list->AddComponent<NestedPanel>();
    nested->scrollContent = listRt;
    engine->EndBatch();
    std::vector<GearDropDown*> inner;
    for (float h : {60.0f, 90.0f, 60.0f}) {
        inner.push_back(Section(list, h, h - 15, {40}));
        // The order of barList is the stacking order from the top, and the index passed to
        // ClickDropDown refers to it.
        nested->barList.push_back(inner.back()->rect);
    }
    engine->BeginBatch();
    auto* outer = outerTile->AddComponent<GearDropDown>();
    outer->rect = outerRt;
    outer->headTxtRect = outerHeadRt;
    outer->contentRect = outerContentRt;
    // To the outer section the whole list is a single item, so its height gets the same extra 60
    // as a plain item: 210 gives an expanded height of 400.
    outer->contentsRect.push_back(listRt);
    // This link lets a click inside the list update the outer section's expanded size.
    nested->parentDropDownRef = outer;
    engine->EndBatch();

    // Created: the nested list was laid out first (collapsed: 60 + 90 + 60).
    EXPECT_FLOAT_EQ(listRt->rect().height, 210);
    EXPECT_FLOAT_EQ(outer->expandSize, 100 + 210 + 60 + 30);

    // Opening the middle section takes it from 90 to 90 + 100 + 30 = 220. The third one moves down
    // to -(60 + 220) = -280, and the list grows to 60 + 220 + 60 = 340, which the outer section
    // takes over as its item's height.
    nested->ClickDropDown(1);
    EXPECT_TRUE(inner[1]->isExpanded);
    struct Row {
        float y, height;
    } rows[] = {{0, 60}, {-60, 90 + 100 + 30}, {-280, 60}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(inner[i]->rect->anchoredPosition.y, rows[i].y);
        EXPECT_FLOAT_EQ(inner[i]->Height(), rows[i].height);
    }
    EXPECT_FLOAT_EQ(listRt->rect().height, 340);
    EXPECT_FLOAT_EQ(outer->expandSize, 100 + 340 + 60 + 30);
    EXPECT_FLOAT_EQ(outer->contentRect->rect().height, 30 + 340 + 60);
    // The enclosing section's own height waits for its page's layout.
    EXPECT_FLOAT_EQ(outer->Height(), 100);
    nested->ClickDropDown(7);  // no such section: nothing changes
    EXPECT_FLOAT_EQ(listRt->rect().height, 340);
}

}  // namespace
