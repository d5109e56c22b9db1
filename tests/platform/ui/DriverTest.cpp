/*
 * Exercises a driver that operates the interface the way a user would, with objects named by a
 * path of scene, root and children. The fixture builds a panel with one labelled button on a 1000
 * by 2000 canvas, and the tests click, type, drag and scroll through the driver, then look at the
 * components for the effect. Actions return a result that is false on failure and carries a
 * message, so many tests check that the message names the real obstacle. Time passes only in
 * frames, which the driver runs on request.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/Task.h"
#include "ui/CanvasGroup.h"
#include "ui/Driver.h"
#include "ui/InputField.h"
#include "ui/RectTransformUtility.h"
#include "ui/RichText.h"
#include "ui/Text.h"
#include "ui/Toggle.h"
#include "ui/ToggleGroup.h"
#include "ui/UILayout.h"

namespace {

// Shows "done" in its text two seconds after it starts.
class Delayed : public Behaviour {
public:
    Text* target = nullptr;

protected:
    void Start() override { StartCoroutine(Run()); }

private:
    // Waits without blocking: the coroutine is suspended and goes on in a later frame. It reads
    // target only after the wait, so target may be set after the component is added but must be
    // set before the two seconds are over.
    Task Run() {
        co_await Seconds{2};
        target->text = "done";
    }
};

class DriverTest : public UiTest {
protected:
    // HomePanel fills the canvas and has no graphic of its own, so empty parts of it catch no
    // pointer. Positions count from the centre with y upwards, which puts the button's centre at
    // (500, 700).
    DriverTest() {
        home = Make("HomePanel", {0, 0}, {1000, 2000})->gameObject();
        start = MakeButton("StartBut", {0, -300}, {600, 120}, &startClicks, home);
        // The text sits on a child, so reading the button's text means searching below it.
        GameObject* label = GameObject::Create("Label", start->gameObject());
        label->AddComponent<RectTransform>()->Stretch();
        label->AddComponent<Text>()->text = "Choose system";
    }

    Driver driver{engine};
    GameObject* home = nullptr;
    Button* start = nullptr;
    int startClicks = 0;
};

TEST_F(DriverTest, ClickRunsTheButtonAtItsCentre) {
    DriverResult r = driver.Click("Test/Canvas/HomePanel/StartBut");
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(startClicks, 1);
    EXPECT_TRUE(driver.IsShown("Test/Canvas/HomePanel/StartBut"));
    EXPECT_EQ(driver.Find("Test/Canvas/HomePanel/StartBut"), start->gameObject());
}

TEST_F(DriverTest, ClickFailsOnAMissingObjectSayingWhatIsThere) {
    // The path is resolved from the left, and the message describes the first part that fails
    // together with what exists at that level: children here, then scenes, then roots.
    DriverResult r = driver.Click("Test/Canvas/HomePanel/StopBut");
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find("\"Test/Canvas/HomePanel\" has no child \"StopBut\""), std::string::npos)
        << r.message;
    EXPECT_NE(r.message.find("\"StartBut\""), std::string::npos) << r.message;
    r = driver.Click("MainScene/Canvas/StartBut");
    EXPECT_NE(r.message.find("no loaded scene \"MainScene\""), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("\"Test\""), std::string::npos) << r.message;
    r = driver.Click("Test/Menu");
    EXPECT_NE(r.message.find("has no root \"Menu\" (roots: \"Canvas\")"), std::string::npos) << r.message;
    // The queries answer false and null for an unknown path, without a message.
    EXPECT_FALSE(driver.IsShown("Test/Menu"));
    EXPECT_EQ(driver.Find("Test/Menu"), nullptr);
}

TEST_F(DriverTest, ClickFailsWhenTheObjectIsNotShown) {
    home->SetActive(false);
    DriverResult r = driver.Click("Test/Canvas/HomePanel/StartBut");
    EXPECT_FALSE(r);
    // The button itself is still active; the message has to name the ancestor that hides it.
    EXPECT_NE(r.message.find("\"Test/Canvas/HomePanel\" is inactive"), std::string::npos) << r.message;
    EXPECT_FALSE(driver.IsShown("Test/Canvas/HomePanel/StartBut"));
    EXPECT_EQ(startClicks, 0);
}

TEST_F(DriverTest, ClickFailsWithoutAClickHandler) {
    Box("Logo", {0, 500}, {200, 200}, home);
    DriverResult r = driver.Click("Test/Canvas/HomePanel/Logo");
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find("has no Button, Toggle or other click handler (components: Transform, "
                             "RectTransform, Image)"),
              std::string::npos)
        << r.message;
}

TEST_F(DriverTest, ClickRefusesANonInteractableButton) {
    start->interactable = false;
    DriverResult r = driver.Click("Test/Canvas/HomePanel/StartBut");
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find("is not interactable"), std::string::npos) << r.message;
    // Restored so that the CanvasGroup is the sole obstacle in the next attempt.
    start->interactable = true;
    home->AddComponent<CanvasGroup>()->interactable = false;
    r = driver.Click("Test/Canvas/HomePanel/StartBut");
    EXPECT_NE(r.message.find("a CanvasGroup above it blocks interaction"), std::string::npos) << r.message;
    // The group still blocks at this point, so the message also shows that a disabled Button is
    // reported ahead of a blocking group.
    start->SetEnabled(false);
    r = driver.Click("Test/Canvas/HomePanel/StartBut");
    EXPECT_NE(r.message.find("has its Button disabled"), std::string::npos) << r.message;
    EXPECT_EQ(startClicks, 0);
}

TEST_F(DriverTest, ClickOnACoveredButtonFailsNamingTheCover) {
    GameObject* popupObject = GameObject::Create("Popup", scene);
    auto* popup = popupObject->AddComponent<Canvas>();
    popup->referenceResolution = {1000, 2000};
    // Above the fixture's canvas, so the dimmer covers the button although it belongs to another
    // root and is half transparent.
    popup->sortingOrder = 10;
    Box("Dimmer", {0, 0}, {1000, 2000}, popupObject)->color = Color{0, 0, 0, 0.5f};
    DriverResult r = driver.Click("Test/Canvas/HomePanel/StartBut");
    EXPECT_FALSE(r);
    // The point is the button's centre on screen: 1000 / 2 + 0 and 2000 / 2 - 300.
    EXPECT_NE(r.message.find("is covered at (500.0, 700.0) by \"Test/Popup/Dimmer\""), std::string::npos)
        << r.message;
    EXPECT_EQ(startClicks, 0);
    popupObject->SetActive(false);
    EXPECT_TRUE(driver.Click("Test/Canvas/HomePanel/StartBut"));
    EXPECT_EQ(startClicks, 1);
}

TEST_F(DriverTest, ClickScrollsAListToRevealItsTarget) {
    auto view = MakeScrollView("List", {0, 300}, {600, 400}, 10 * 120, home);
    // Sized before the loop because the buttons get pointers to its elements; growing it later
    // could move them.
    std::vector<int> clicks(10, 0);
    for (int i = 0; i < 10; ++i) {
        Button* b = MakeButton("Item" + std::to_string(i), {0, -60.0f - 120.0f * i}, {600, 120}, &clicks[i],
                               view.content->gameObject());
        auto* rt = b->GetComponent<RectTransform>();
        // Anchored to the top edge of the content, so the offsets count down from there. Item 8
        // has its centre at -1020 and spans 960 to 1080 below the top.
        rt->anchorMin = rt->anchorMax = {0.5f, 1};
    }
    DriverResult r = driver.Click("Test/Canvas/HomePanel/List/Viewport/Content/Item8");
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(clicks[8], 1);
    // Just enough to show item 8 at the bottom edge: 9 rows of 120 in a 400 view.
    EXPECT_NEAR(view.content->anchoredPosition.y, 9 * 120 - 400, 0.01f);
    // Item 0 now lies above the visible part, so the driver has to scroll back to offset 0.
    EXPECT_TRUE(driver.Click("Test/Canvas/HomePanel/List/Viewport/Content/Item0"));
    EXPECT_NEAR(view.content->anchoredPosition.y, 0, 0.01f);
    EXPECT_EQ(clicks[0], 1);
}

TEST_F(DriverTest, TypeEntersCharactersOneByOneAndEndsTheEdit) {
    Image* bg = Box("emailInputField", {0, 500}, {600, 120}, home);
    auto* field = bg->gameObject()->AddComponent<InputField>();
    std::vector<std::string> changes, ends;
    field->onValueChanged.AddListener([&](std::string s) { changes.push_back(s); });
    field->onEndEdit.AddListener([&](std::string s) { ends.push_back(s); });
    DriverResult r = driver.Type("Test/Canvas/HomePanel/emailInputField", "a@b");
    ASSERT_TRUE(r) << r.message;
    // One change per character typed, but a single end event with the finished text.
    EXPECT_EQ(changes, (std::vector<std::string>{"a", "a@", "a@b"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"a@b"}));
    EXPECT_FALSE(field->isFocused());
    // Typing again appends; with replace the old text goes first.
    EXPECT_TRUE(driver.Type("Test/Canvas/HomePanel/emailInputField", ".c"));
    EXPECT_EQ(field->text(), "a@b.c");
    EXPECT_TRUE(driver.Type("Test/Canvas/HomePanel/emailInputField", "x", true));
    EXPECT_EQ(field->text(), "x");
    // Replacing the text also finishes with an end event.
    EXPECT_EQ(ends.back(), "x");
    DriverText t = driver.GetText("Test/Canvas/HomePanel/emailInputField");
    EXPECT_TRUE(t);
    EXPECT_EQ(t.text, "x");
    // Not an input field.
    r = driver.Type("Test/Canvas/HomePanel/StartBut", "x");
    EXPECT_NE(r.message.find("has no InputField"), std::string::npos) << r.message;
    field->interactable = false;
    // A field that is not interactable refuses the text and keeps what it had.
    EXPECT_FALSE(driver.Type("Test/Canvas/HomePanel/emailInputField", "y"));
    EXPECT_EQ(field->text(), "x");
}

TEST_F(DriverTest, SetToggleClicksOnlyWhenTheValueDiffers) {
    auto* group = home->AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    int changes = 0;
    for (int i = 0; i < 2; ++i) {
        Image* bg = Box(i == 0 ? "English" : "French", {0, 200.0f * i}, {100, 100}, home);
        auto* t = bg->gameObject()->AddComponent<Toggle>();
        // The starting value is set before the group and the listener are attached, so the setup
        // adds nothing to the count.
        t->SetIsOnWithoutNotify(i == 0);
        t->SetGroup(group);
        t->onValueChanged.AddListener([&](bool) { ++changes; });
        toggles.push_back(t);
    }
    EXPECT_TRUE(driver.SetToggle("Test/Canvas/HomePanel/English", true));
    // English was already on. A click would have been wrong here, since it could only try to
    // switch it off.
    EXPECT_EQ(changes, 0);
    DriverResult r = driver.SetToggle("Test/Canvas/HomePanel/French", true);
    ASSERT_TRUE(r) << r.message;
    EXPECT_FALSE(toggles[0]->isOn());
    // Two notifications: French goes on and the group switches English off.
    EXPECT_EQ(changes, 2);
    // The group does not let its last active toggle go off. The driver compares the value after
    // the click and reports that it did not change.
    r = driver.SetToggle("Test/Canvas/HomePanel/French", false);
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find("stayed on (its ToggleGroup keeps one toggle on)"), std::string::npos)
        << r.message;
    r = driver.SetToggle("Test/Canvas/HomePanel/StartBut", true);
    EXPECT_NE(r.message.find("has no Toggle"), std::string::npos) << r.message;
}

TEST_F(DriverTest, GetTextReadsTextsAndButtonLabels) {
    Make("Title", {0, 800}, {600, 100}, home)->gameObject()->AddComponent<Text>()->text = "Welcome";
    Make("Note", {0, 700}, {600, 100}, home)->gameObject()->AddComponent<RichText>()->text = "<b>Note</b>";
    EXPECT_EQ(driver.GetText("Test/Canvas/HomePanel/Title").text, "Welcome");
    // For a RichText the source with its tags is returned, not the text as displayed.
    EXPECT_EQ(driver.GetText("Test/Canvas/HomePanel/Note").text, "<b>Note</b>");
    EXPECT_EQ(driver.GetText("Test/Canvas/HomePanel/StartBut").text, "Choose system");
    DriverText missing = driver.GetText("Test/Canvas/HomePanel/Nothing");
    EXPECT_FALSE(missing);
    DriverText none = driver.GetText("Test/Canvas");
    EXPECT_TRUE(none);  // the first text below the canvas
    home->SetActive(false);
    EXPECT_EQ(driver.GetText("Test/Canvas/HomePanel/Title").text, "Welcome");  // hidden texts still read
}

TEST_F(DriverTest, PathsEscapeSlashesAndIndexSameNamedSiblings) {
    int slashClicks = 0, tileClicks[3] = {0, 0, 0};
    MakeButton("Yes/No", {0, 600}, {100, 100}, &slashClicks, home);
    for (int i = 0; i < 3; ++i)
        MakeButton("Tile", {-300.0f + 300 * i, 300}, {200, 200}, &tileClicks[i], home);
    // Without the C++ escapes the path reads A/b\/c/d\\e. A backslash makes the next slash part of
    // the name, and a double backslash stands for a single one.
    EXPECT_EQ(Driver::SplitPath("A/b\\/c/d\\\\e"), (std::vector<std::string>{"A", "b/c", "d\\e"}));
    EXPECT_TRUE(driver.Click("Test/Canvas/HomePanel/Yes\\/No"));
    EXPECT_EQ(slashClicks, 1);
    // Indexes start at 0, so this is the third tile.
    EXPECT_TRUE(driver.Click("Test/Canvas/HomePanel/Tile[2]"));
    EXPECT_TRUE(driver.Click("Test/Canvas/HomePanel/Tile"));
    EXPECT_EQ(tileClicks[0], 1);
    EXPECT_EQ(tileClicks[2], 1);
    // Without an index the first active one is taken.
    home->GetChild(2)->SetActive(false);
    // The panel's children are StartBut, Yes/No and the three tiles, so child 2 was the first
    // tile. With it inactive, the plain name now finds the second.
    EXPECT_TRUE(driver.Click("Test/Canvas/HomePanel/Tile"));
    EXPECT_EQ(tileClicks[1], 1);
    EXPECT_FALSE(driver.Click("Test/Canvas/HomePanel/Tile[5]"));
}

TEST_F(DriverTest, AdvanceRunsFramesUntilTheTimeHasPassed) {
    auto* label = Make("Status", {0, 900}, {600, 100}, home)->gameObject()->AddComponent<Text>();
    auto* delayed = label->gameObject()->AddComponent<Delayed>();
    delayed->target = label;
    driver.Frames(1);
    ASSERT_TRUE(driver.Advance(1.5));
    EXPECT_EQ(label->text, "");
    // Ten frames must not use up the half second that is left, so this depends on a short frame
    // step.
    EXPECT_FALSE(driver.RunUntil([&] { return label->text == "done"; }, 10));
    // The total is now 1.5 + 1.0 seconds plus the frames run between, which is past the two-second
    // wait.
    ASSERT_TRUE(driver.Advance(1.0));
    EXPECT_EQ(label->text, "done");
    DriverResult r = driver.RunUntil([] { return false; }, 5);
    EXPECT_EQ(r.message, "the condition did not hold within 5 frames");
    long before = Time::frameCount();
    driver.Frames(3);
    EXPECT_EQ(Time::frameCount(), before + 3);
}

// A seek bar that records where it was touched, as a fraction of its width.
class Seek : public Behaviour, public IPointerDownHandler, public IDragHandler {
public:
    std::vector<float> fractions;
    void OnPointerDown(PointerEventData& e) override { Record(e); }
    void OnDrag(PointerEventData& e) override { Record(e); }

private:
    // Turns the pointer position into the rectangle's own coordinates and measures from the left
    // edge. On a bar 800 wide with a centred pivot, xMin is -400, so a touch at local x 0 gives
    // 400 / 800 = 0.5. A position that cannot be converted adds no entry.
    void Record(PointerEventData& e) {
        auto* rt = GetComponent<RectTransform>();
        Vector2 local;
        if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, e.position, nullptr, local)) return;
        fractions.push_back(Mathf::Clamp01((local.x - rt->rect().xMin()) / rt->rect().width));
    }
};

TEST_F(DriverTest, TapAndDragActAtPointsOfTheObjectsRect) {
    Image* bar = Box("progress", {0, 600}, {800, 40}, home);
    auto* seek = bar->gameObject()->AddComponent<Seek>();
    ASSERT_TRUE(driver.Tap("Test/Canvas/HomePanel/progress"));
    ASSERT_EQ(seek->fractions.size(), 1u);
    EXPECT_NEAR(seek->fractions[0], 0.5f, 1e-4f);
    // Points are fractions of the object's rectangle. The bar starts at screen x 100, so -0.2 ends
    // at 100 - 160 = -60, beyond the bar and the screen. The bar must keep receiving the drag
    // there, and clamping turns the last value into 0.
    ASSERT_TRUE(driver.Drag("Test/Canvas/HomePanel/progress", {0.5f, 0.5f}, {-0.2f, 0.5f}, 4));
    EXPECT_NEAR(seek->fractions.back(), 0, 1e-4f);
    // Tapping a point where something else is on top fails.
    DriverResult r = driver.Tap("Test/Canvas/HomePanel/StartBut", {0.5f, 2.0f});
    // The button spans y 640 to 760, so a height of 2.0 means 640 + 240 = 880, an empty part of
    // the panel.
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find("nothing catches the pointer"), std::string::npos) << r.message;
}

TEST_F(DriverTest, ScrollTurnsTheWheelOverAView) {
    auto view = MakeScrollView("List", {0, 300}, {600, 400}, 1000, home);
    view.scroll->scrollSensitivity = 100;
    ASSERT_TRUE(driver.Scroll("Test/Canvas/HomePanel/List", {0, -1}));
    // Turning the wheel down by 1 moves the content up by the sensitivity, 100. With 1000 of
    // content in a view of 400 there is room for 600, so no limit interferes.
    EXPECT_NEAR(view.content->anchoredPosition.y, 100, 0.01f);
}

TEST_F(DriverTest, PressKeyNeedsAFocusedField) {
    // No field was focused, so there is nothing to receive the key and the call must fail.
    EXPECT_FALSE(driver.PressKey(UIKey::Return));
}

}  // namespace
