// The layout check on small panels built for each fault it must find, and on panels where a
// user sees nothing wrong (where it must stay quiet). Canvas units are screen pixels here, and
// the approximate measurer makes every code point 0.55 em wide and a line 1.17 em tall.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "ui/Driver.h"
#include "ui/LayoutCheck.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

namespace {

// Gives each case a panel that fills the canvas, and helpers to put texts on it and run the check.
// The cases are lambdas outside the class, so what they call has to be public.
class LayoutCheckTest : public UiTest {
public:
    // The cases' builders reach these.
    using UiTest::Box;
    using UiTest::Find;
    using UiTest::Make;
    using UiTest::MakeButton;
    using UiTest::MakeScrollView;

    GameObject* panel = nullptr;
    void SetUp() override { panel = Fill("Panel")->gameObject(); }

    Text* Label(const std::string& name, const std::string& text, Vector2 pos, Vector2 size,
                GameObject* parent = nullptr) {
        RectTransform* rt = Make(name, pos, size, parent ? parent : panel);
        auto* t = rt->gameObject()->AddComponent<Text>();
        t->text = text;
        t->fontSize = 20;
        return t;
    }
    std::vector<LayoutProblem> Problems() { return LayoutCheck::Check(*panel, events); }

    EventSystem events;
};

// Whether some problem is about `path` (relative to the canvas) and says `words`.
bool Says(const std::vector<LayoutProblem>& problems, const std::string& path, const std::string& words) {
    // The path must match in full but the words may be any part of the message, so a case names
    // just the telling phrase.
    for (const auto& p : problems)
        if (p.path == "Test/Canvas/" + path && p.what.find(words) != std::string::npos) return true;
    return false;
}

TEST_F(LayoutCheckTest, EachFaultIsReportedWithWhereAndWhatWasFound) {
    struct Case {
        const char* name;
        std::function<void(LayoutCheckTest&)> build;
        std::string path;
        std::string says;
    } cases[] = {
        {"a text wider than its box that may not wrap",
         [](LayoutCheckTest& t) {
             // 24 characters need 264 units and the box has 100. Wrapping is turned off, so the
             // line runs out sideways.
             t.Label("Title", "Gespeicherte Anleitungen", {0, 0}, {100, 40})->horizontalOverflow =
                 Text::HorizontalWrapMode::Overflow;
         },
         "Panel/Title", "overflows its box"},
        {"wrapped lines taller than the box",
         [](LayoutCheckTest& t) {
             // At 120 units a line holds ten characters, giving "one two", "three four" and "five
             // six". Three lines need 70.2 units and the box is 30 tall.
             t.Label("Body", "one two three four five six", {0, 0}, {120, 30});
         },
         "Panel/Body", "overflows its box"},
        {"a truncated text drops lines",
         [](LayoutCheckTest& t) {
             // The same three lines as above, but cut at the box instead of running out of it, so
             // the fault has a different wording.
             t.Label("Body", "one two three four five six", {0, 0}, {120, 30})->verticalOverflow =
                 Text::VerticalWrapMode::Truncate;
         },
         "Panel/Body", "is clipped: 2 of 3 lines"},
        {"a word longer than the line is broken inside",
         [](LayoutCheckTest& t) {
             // Nine characters need 99 units and eight take 88, so only the last letter moves
             // down. The box is tall enough for both lines, which leaves the broken word as the
             // fault.
             t.Label("Card", "COIN-CELL", {0, 0}, {90, 100});
         },
         "Panel/Card", "breaks a word inside: \"COIN-CEL / L\""},
        {"a text drawn past the screen's edge",
         [](LayoutCheckTest& t) {
             // The box starts at x = 1010, already beyond the 1000 wide screen.
             t.Label("Hint", "Close", {560, 0}, {100, 40});
         },
         "Panel/Hint", "is off screen"},
        {"a text cut by a mask outside any scroll view",
         [](LayoutCheckTest& t) {
             RectTransform* box = t.Make("Box", {0, 0}, {200, 40}, t.panel);
             box->gameObject()->AddComponent<RectMask2D>();
             // Name spans x 590 to 710 while the mask ends at 600. No scroll view is involved, so
             // the user has no way to bring the rest into view.
             t.Label("Name", "Latitude", {150, 0}, {120, 40}, box->gameObject());
         },
         "Panel/Box/Name", "is clipped by \"Test/Canvas/Panel/Box\""},
        {"a button partly off screen",
         [](LayoutCheckTest& t) {
             // The centre is at y = 1000 - 990 = 10, so a height of 60 reaches down to -20, the
             // value in the message.
             t.MakeButton("Close", {0, -990}, {200, 60}, nullptr, t.panel);
         },
         "Panel/Close", "is off screen: the control is (400, -20, 200 x 60) on a 1000 x 2000 screen"},
        {"a button under a picture drawn over it",
         [](LayoutCheckTest& t) {
             t.MakeButton("Home", {0, 0}, {200, 60}, nullptr, t.panel);
             // Added after Home and larger on all sides, so it hides the button completely.
             t.Box("Banner", {0, 0}, {400, 100}, t.panel);
         },
         "Panel/Home", "is under \"Test/Canvas/Panel/Banner\""},
        {"two texts over each other",
         [](LayoutCheckTest& t) {
             t.Label("Title", "Select the Form Factor", {0, 0}, {300, 40});
             // Both boxes start at x = 350 and share most of their height. The problem is filed
             // under the earlier text and names the later one.
             t.Label("Menu", "Home", {-100, 5}, {100, 40});
         },
         "Panel/Title", "overlaps the text \"Test/Canvas/Panel/Menu\""},
        {"a control that lies outside its scroll view's content",
         [](LayoutCheckTest& t) {
             auto view = t.MakeScrollView("List", {0, 0}, {400, 400}, 300, t.panel);
             // The content is 300 tall and so ends 150 below its centre, while the button spans
             // 170 to 230 below it. Rows that are merely scrolled away stay within the content and
             // are not reported.
             t.MakeButton("Last", {0, -200}, {200, 60}, nullptr, view.content->gameObject());
         },
         "Panel/List/Viewport/Content/Last", "lies outside its scroll view's content"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& child : panel->children()) DestroyImmediate(child.get());
        c.build(*this);
        auto problems = Problems();
        // Only the expected problem is looked for, so a case may raise others too. On failure the
        // whole list is printed.
        EXPECT_TRUE(Says(problems, c.path, c.says)) << LayoutCheck::Describe(problems);
    }
}

TEST_F(LayoutCheckTest, WhatAUserSeesAsRightIsNotReported) {
    struct Case {
        const char* name;
        std::function<void(LayoutCheckTest&)> build;
    } cases[] = {
        {"texts and buttons side by side",
         [](LayoutCheckTest& t) {
             t.Label("Title", "Home", {0, 200}, {300, 40});
             t.Label("Body", "What would you like to repair today?", {0, 100}, {400, 100});
             t.MakeButton("Start", {0, -100}, {300, 60}, nullptr, t.panel);
             // The label is drawn over its own button, which must not count as covering it.
             t.Label("Label", "Start", {0, 0}, {200, 40}, t.Find("Panel/Start"));
         }},
        {"a text that fits its box by shrinking and an ellipsis",
         [](LayoutCheckTest& t) {
             // The text needs 429 units on one line and the box has 200 with room for a single
             // line, so without fitToBox this would be a fault.
             Text* title = t.Label("Title", "Procedimientos guardados de este equipo", {0, 0}, {200, 30});
             title->fitToBox = true;
         }},
        {"a text hidden under a pop-up's card, with the card's own text over it",
         [](LayoutCheckTest& t) {
             t.Label("Body", "What would you like to repair today?", {0, 0}, {400, 100});
             t.Box("Card", {0, 0}, {500, 300}, t.panel);
             // Body and Question share the same spot, but Card hides Body completely, so the two
             // are never seen together.
             t.Label("Question", "Download the CS 220?", {0, 0}, {400, 100}, t.Find("Panel/Card"));
         }},
        {"an empty text and a text faded out",
         [](LayoutCheckTest& t) {
             t.Label("Empty", "", {0, 0}, {10, 10});
             // "Loading" needs 77 units in a box of 10. It goes unreported only because its alpha
             // is 0.
             t.Label("Faded", "Loading", {0, 0}, {10, 10})->color.a = 0;
             t.Label("Shown", "Loading", {0, 100}, {200, 40});
         }},
        {"rows of a scroll view, some scrolled out of view",
         [](LayoutCheckTest& t) {
             auto view = t.MakeScrollView("List", {0, 0}, {400, 200}, 600, t.panel);
             // Row centres run from 250 down to -230, so with a height of 100 they stay within the
             // content's 300 to -300. The view is just 200 tall, which leaves some rows out of
             // sight.
             for (int i = 0; i < 5; ++i) {
                 std::string name = "Row_" + std::to_string(i);
                 t.MakeButton(name, {0, 250.0f - 120.0f * static_cast<float>(i)}, {300, 100}, nullptr,
                              view.content->gameObject());
                 t.Label("Label", "Model " + std::to_string(i), {0, 0}, {250, 40},
                         t.Find("Panel/List/Viewport/Content/" + name));
             }
         }},
        {"Chinese text wrapping between characters",
         [](LayoutCheckTest& t) {
             // Thirteen characters need 143 units against 120, so the text wraps. It has no
             // spaces, and a break between two such characters is not a broken word.
             t.Label("Body", "\u8bf7\u9009\u62e9\u60a8\u7684\u4ea7\u54c1\u578b\u53f7\u7136\u540e\u7ee7\u7eed",
                     {0, 0}, {120, 200});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& child : panel->children()) DestroyImmediate(child.get());
        c.build(*this);
        auto problems = Problems();
        // Stricter than the test above: a single problem of any kind fails the case.
        EXPECT_TRUE(problems.empty()) << LayoutCheck::Describe(problems);
    }
}

TEST_F(LayoutCheckTest, TheDriverFailsWithEveryProblemAndPassesAPanelThatFits) {
    Label("Title", "Select the Form Factor", {0, 0}, {300, 40});
    Label("Menu", "Home", {-100, 5}, {100, 40});
    MakeButton("Close", {0, -990}, {200, 60}, nullptr, panel);
    Driver driver(engine, &events);
    DriverResult seeded = driver.Fits("Test/Canvas/Panel");
    EXPECT_FALSE(seeded.ok);
    // Title and Menu overlapping counts as one problem, not one for each text. Close below the
    // screen's edge is the second.
    EXPECT_NE(seeded.message.find("2 problems in the layout of \"Test/Canvas/Panel\":\n"), std::string::npos)
        << seeded.message;
    EXPECT_NE(seeded.message.find("\"Test/Canvas/Panel/Close\" is off screen"), std::string::npos)
        << seeded.message;
    EXPECT_NE(seeded.message.find("\"Test/Canvas/Panel/Title\" overlaps"), std::string::npos)
        << seeded.message;

    // Hiding Menu ends the overlap, and moving Close to -800 puts it at y 170 to 230, well on
    // screen.
    Find("Panel/Menu")->SetActive(false);
    Find("Panel/Close")->GetComponent<RectTransform>()->anchoredPosition = {0, -800};
    EXPECT_TRUE(driver.Fits("Test/Canvas/Panel").ok) << driver.Fits("Test/Canvas/Panel").message;
    // An object that is not shown has no visible faults, yet Fits must fail, or a check on a
    // hidden panel would pass without looking at anything.
    DriverResult hidden = driver.Fits("Test/Canvas/Panel/Menu");
    EXPECT_FALSE(hidden.ok);
    EXPECT_NE(hidden.message.find("is not shown"), std::string::npos) << hidden.message;
}

}  // namespace
