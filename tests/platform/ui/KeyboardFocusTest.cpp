#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "ui/CanvasGroup.h"
#include "ui/FocusNavigation.h"
#include "ui/InputField.h"
#include "ui/ShortcutKey.h"
#include "ui/Text.h"
#include "ui/Toggle.h"
#include "ui/UILayout.h"

// Keyboard focus, shortcut keys, the scroll keys and hover, on a panel laid out like the app's: a
// header with a back control at the left and a gear at the right (the gear built first), a body
// of buttons, a scroll list taller than its view, and a pop-up that can cover it all.
namespace {

class KeyboardFocusTest : public UiTest {
protected:
    KeyboardFocusTest() {
        panel = Fill("Panel")->gameObject();
        panel->AddComponent<Image>();
        // Built gear first: the order of the hierarchy is not the order on screen.
        gear = MakeButton("Gear", {400, 900}, {140, 140}, &gearClicks, panel);
        back = MakeButton("Back", {-400, 900}, {140, 140}, &backClicks, panel);
        back->gameObject()->AddComponent<ShortcutKey>()->key = UIKey::Escape;
        first = MakeButton("First", {0, 600}, {800, 120}, &firstClicks, panel);
        list = MakeScrollView("List", {0, -100}, {800, 1000}, 3000, panel);
        for (int i = 0; i < 10; ++i) {
            Button* row = MakeButton("Row" + std::to_string(i), {0, 0}, {800, 200}, &rowClicks[i],
                                     list.content->gameObject());
            auto* rt = row->GetComponent<RectTransform>();
            rt->anchorMin = rt->anchorMax = {0.5f, 1};
            rt->anchoredPosition = {0, -150.0f - 300.0f * static_cast<float>(i)};
            rows.push_back(row);
        }
        proceed = MakeButton("Proceed", {0, -850}, {800, 120}, &proceedClicks, panel);
    }

    // The names of the reachable controls in Tab order.
    std::vector<std::string> Order() {
        std::vector<std::string> names;
        for (Selectable* s : FocusNavigation::Reachable()) names.push_back(s->gameObject()->name);
        return names;
    }
    std::string Focused() const {
        Selectable* s = events.selected();
        return s ? s->gameObject()->name : "(none)";
    }
    // A pop-up filling the screen over the panel, with a close button bound to Escape.
    Button* AddPopup() {
        GameObject* popup = Fill("Popup")->gameObject();
        popup->AddComponent<Image>()->color = Color{0, 0, 0, 0.5f};
        Button* close = MakeButton("Close", {0, 0}, {400, 120}, &closeClicks, popup);
        close->gameObject()->AddComponent<ShortcutKey>()->key = UIKey::Escape;
        return close;
    }

    EventSystem events;
    GameObject* panel = nullptr;
    Button *gear = nullptr, *back = nullptr, *first = nullptr, *proceed = nullptr;
    ScrollView list{};
    std::vector<Button*> rows;
    int gearClicks = 0, backClicks = 0, firstClicks = 0, proceedClicks = 0, closeClicks = 0;
    int rowClicks[10] = {};
};

TEST_F(KeyboardFocusTest, TabGoesInReadingOrderThroughTheWholeListAndWrapsRound) {
    std::vector<std::string> want = {"Back", "Gear", "First"};
    for (int i = 0; i < 10; ++i) want.push_back("Row" + std::to_string(i));
    want.push_back("Proceed");
    EXPECT_EQ(Order(), want);

    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("Tab " + std::to_string(i + 1));
        EXPECT_TRUE(events.KeyDown(UIKey::Tab));
        EXPECT_EQ(Focused(), want[i]);
        EXPECT_TRUE(events.focusVisible());
    }
    events.KeyDown(UIKey::Tab);
    EXPECT_EQ(Focused(), "Back") << "past the end the focus wraps to the first control";
    events.KeyDown(UIKey::Tab, {.shift = true});
    EXPECT_EQ(Focused(), "Proceed") << "Shift+Tab goes backwards, wrapping too";
    events.KeyDown(UIKey::Tab, {.shift = true});
    EXPECT_EQ(Focused(), "Row9");
}

TEST_F(KeyboardFocusTest, FocusingARowScrolledOutOfViewScrollsItIn) {
    RectTransform* row = rows[8]->GetComponent<RectTransform>();
    UILayout::Compute();
    ASSERT_LT(row->screenRect().yMax(), list.viewport->screenRect().yMin()) << "the row starts out of view";
    events.SetSelected(rows[7], true);
    events.KeyDown(UIKey::Tab);
    EXPECT_EQ(Focused(), "Row8");
    UILayout::Compute();
    const Rect view = list.viewport->screenRect(), r = row->screenRect();
    EXPECT_GE(r.yMin(), view.yMin() - 0.5f);
    EXPECT_LE(r.yMax(), view.yMax() + 0.5f);
}

TEST_F(KeyboardFocusTest, EnterAndSpaceActOnTheFocusedControlOnlyWhileItsRingShows) {
    events.SetSelected(first, true);
    EXPECT_TRUE(events.KeyDown(UIKey::Return));
    EXPECT_TRUE(events.KeyDown(UIKey::KeypadEnter));
    EXPECT_TRUE(events.KeyDown(UIKey::Space));
    EXPECT_EQ(firstClicks, 3);

    // A click puts the focus on what it pressed, without the ring: Enter then presses nothing.
    events.PointerDown(Centre(proceed));
    events.PointerUp(Centre(proceed));
    EXPECT_EQ(proceedClicks, 1);
    EXPECT_EQ(Focused(), "Proceed");
    EXPECT_FALSE(events.focusVisible());
    events.KeyDown(UIKey::Return);
    EXPECT_EQ(proceedClicks, 1);
    // Tab goes on from there.
    events.KeyDown(UIKey::Tab);
    EXPECT_EQ(Focused(), "Back");

    // A control that cannot be used is neither in the order nor pressed.
    first->interactable = false;
    events.SetSelected(first, true);
    events.KeyDown(UIKey::Return);
    EXPECT_EQ(firstClicks, 3);
    events.KeyDown(UIKey::Tab);
    EXPECT_EQ(Focused(), "Back") << "from a control no longer reachable, Tab starts again";
}

TEST_F(KeyboardFocusTest, EnterOnAToggleFlipsItAndOnAFieldStartsTheEdit) {
    GameObject* t = Box("Tick", {300, 600}, {100, 100}, panel)->gameObject();
    auto* toggle = t->AddComponent<Toggle>();
    toggle->SetIsOnWithoutNotify(false);
    events.SetSelected(toggle, true);
    events.KeyDown(UIKey::Return);
    EXPECT_TRUE(toggle->isOn());
    events.KeyDown(UIKey::Space);
    EXPECT_FALSE(toggle->isOn());

    GameObject* f = Box("Name", {-300, 600}, {300, 100}, panel)->gameObject();
    GameObject* label = GameObject::Create("Text", f);
    label->AddComponent<RectTransform>()->Stretch();
    auto* field = f->AddComponent<InputField>();
    field->textComponent = label->AddComponent<Text>();
    events.SetSelected(field, true);
    events.KeyDown(UIKey::Return);
    ASSERT_TRUE(field->isFocused());
    // While editing, keys are the field's: Escape cancels the edit and presses no back control.
    events.TextInput("Ada");
    events.KeyDown(UIKey::Escape);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(backClicks, 0);
    // Tab ends the edit and moves on.
    events.KeyDown(UIKey::Return);
    ASSERT_TRUE(field->isFocused());
    events.TextInput("Grace");
    events.KeyDown(UIKey::Tab);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(field->text(), "Grace");
    EXPECT_NE(Focused(), "Name");
}

TEST_F(KeyboardFocusTest, APopUpTakesTheKeysOfThePanelUnderIt) {
    EXPECT_TRUE(events.KeyDown(UIKey::Escape));
    EXPECT_EQ(backClicks, 1) << "Escape presses the panel's back control";

    AddPopup();
    EXPECT_EQ(Order(), std::vector<std::string>{"Close"}) << "the covered panel is out of reach";
    events.KeyDown(UIKey::Escape);
    EXPECT_EQ(closeClicks, 1) << "the pop-up's close is drawn over the back control";
    EXPECT_EQ(backClicks, 1);
    // Even with the focus left on a covered control, Enter does nothing to it.
    events.SetSelected(first, true);
    events.KeyDown(UIKey::Return);
    EXPECT_EQ(firstClicks, 0);
}

TEST_F(KeyboardFocusTest, APanelWithoutABackControlCanTakeEscapeItself) {
    DestroyImmediate(back->gameObject());
    int left = 0;
    panel->AddComponent<ShortcutKey>()->onPressed.AddListener([&left] { ++left; });
    events.KeyDown(UIKey::Escape);
    EXPECT_EQ(left, 1);
    AddPopup();
    events.KeyDown(UIKey::Escape);
    EXPECT_EQ(left, 1) << "a pop-up over the panel takes the key";
    EXPECT_EQ(closeClicks, 1);
    // A key nothing is bound to does nothing.
    EXPECT_FALSE(events.KeyDown(UIKey::LeftArrow));
}

TEST_F(KeyboardFocusTest, ScrollKeysMoveTheListAroundTheFocusOrTheLargestOne) {
    auto position = [&] {
        UILayout::Compute();
        return list.scroll->verticalNormalizedPosition();
    };
    struct Case {
        UIKey key;
        const char* name;
        bool further;  // shows further down than before
    };
    const Case cases[] = {
        {UIKey::DownArrow, "Down", true}, {UIKey::PageDown, "PageDown", true}, {UIKey::Space, "Space", true},
        {UIKey::UpArrow, "Up", false},    {UIKey::PageUp, "PageUp", false},
    };
    list.scroll->SetVerticalNormalizedPosition(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float before = position();
        EXPECT_TRUE(events.KeyDown(c.key));
        if (c.further)
            EXPECT_LT(position(), before);
        else
            EXPECT_GT(position(), before);
    }
    events.KeyDown(UIKey::End);
    EXPECT_NEAR(position(), 0, 1e-4);
    events.KeyDown(UIKey::Home);
    EXPECT_NEAR(position(), 1, 1e-4);
    // A page is most of the view; a line a little of it.
    events.KeyDown(UIKey::PageDown);
    const float page = 1 - position();
    events.KeyDown(UIKey::Home);
    events.KeyDown(UIKey::DownArrow);
    const float line = 1 - position();
    EXPECT_GT(page, 4 * line);
}

TEST_F(KeyboardFocusTest, HoverHighlightsTheControlUnderThePointerAndPressWinsOverIt) {
    auto* img = first->GetComponent<Image>();
    first->colors.normalColor = Color{1, 1, 1, 1};
    first->colors.highlightedColor = Color{0.9f, 0.9f, 0.9f, 1};
    first->colors.pressedColor = Color{0.5f, 0.5f, 0.5f, 1};
    struct Step {
        const char* what;
        Vector2 at;
        int action;  // 0 move, 1 press, 2 release, 3 leave the screen
        Selectable::SelectionState state;
        float tint;
    };
    const Vector2 on = Centre(first), off = Centre(proceed);
    const Step steps[] = {
        {"over the button", on, 0, Selectable::SelectionState::Highlighted, 0.9f},
        {"pressed", on, 1, Selectable::SelectionState::Pressed, 0.5f},
        {"released, still over it", on, 2, Selectable::SelectionState::Highlighted, 0.9f},
        {"moved off", off, 0, Selectable::SelectionState::Normal, 1.0f},
        {"back over it", on, 0, Selectable::SelectionState::Highlighted, 0.9f},
        {"the pointer leaves the window", on, 3, Selectable::SelectionState::Normal, 1.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.action == 0) events.PointerMove(s.at);
        if (s.action == 1) events.PointerDown(s.at);
        if (s.action == 2) events.PointerUp(s.at);
        if (s.action == 3) events.PointerExit();
        EXPECT_EQ(first->currentSelectionState(), s.state);
        EXPECT_NEAR(img->tintColor().r, s.tint, 1e-4);
    }
    EXPECT_EQ(proceed->currentSelectionState(), Selectable::SelectionState::Normal);

    // A control hidden under the pointer is not left highlighted when it shows again.
    events.PointerMove(on);
    panel->SetActive(false);
    panel->SetActive(true);
    EXPECT_EQ(first->currentSelectionState(), Selectable::SelectionState::Normal);
    events.PointerMove(on);
    EXPECT_EQ(first->currentSelectionState(), Selectable::SelectionState::Highlighted);
}

}  // namespace
