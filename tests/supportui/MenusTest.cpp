// The slide-in menu, the preferences menu and the link buttons in the real main scene.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SupportAppTest.h"
#include "app/PanelManager_Main.h"
#include "app/UIManager_Main.h"
#include "core/Debug.h"
#include "device/Device.h"
#include "kit/ConstantVariable.h"
#include "storage/PlayerPrefs.h"
#include "storage/Settings.h"
#include "support/GearDropDown.h"
#include "support/HamburgerMenuPanelUI.h"
#include "support/MenuBarPanel.h"
#include "support/SupportSettings.h"
#include "support/UnderLineTextButton.h"

using namespace supportui;

namespace {

// Drives the real main scene with clicks by object path and then reads what is shown, which
// sections are expanded and which links the device was asked to open. The fixture puts settings
// and the stored terms status in place before the app starts, and every fixture test begins on the
// home screen. Panels and menus are reached through the scene's two manager singletons, so they
// exist only after that start. Link tests swap the application's URL opener for a recording one
// while they run. The last test needs no scene and checks only the escaping of mail links.
std::vector<bool> Expanded(const std::vector<Ref<RectTransform>>& bars) {
    std::vector<bool> out;
    for (const auto& b : bars) out.push_back(b->gameObject()->GetComponent<GearDropDown>()->isExpanded);
    return out;
}

// Captures what the app asks the device to open.
class OpenedUrls {
public:
    // SetUrlOpener() hands back the opener it replaces, which is kept for the destructor. The new
    // one captures this, so the object must stay alive and in place for as long as it is
    // installed.
    OpenedUrls() {
        previous_ = Application::SetUrlOpener([this](const std::string& url) { urls.push_back(url); });
    }
    // Without this, a link opened in a later test would call a lambda whose object no longer
    // exists.
    ~OpenedUrls() { Application::SetUrlOpener(previous_); }
    std::vector<std::string> urls;

private:
    Application::UrlOpener previous_;
};

class MenusTest : public SupportAppTest {
protected:
    void SetUp() override {
        SupportAppTest::SetUp();
        // A failed ASSERT in the base SetUp() leaves only that function. Without this check the
        // code below would go on with a scene that was never set up.
        if (HasFatalFailure()) return;
        Settings::Set(SupportSettings::kSupportMailAddress, "help@fixlane.example");
        Settings::Set(SupportSettings::kPrivacyPolicyUrl, "https://fixlane.example/privacy");
        // The terms have to be stored as viewed before the app starts, because the next line waits
        // for the home screen.
        PlayerPrefs::SetString(ConstantVariable::TermsConditionViewedStatus, "true");
        StartAndWaitFor(MainPanelEnum::HomeScreenPanel);
    }
    PanelManager_Main& panels() { return *PanelManager_Main::Instance; }
    UIManager_Main& ui() { return *UIManager_Main::Instance; }
};

TEST_F(MenusTest, EveryEntryOfTheSlideInMenuReachesItsPanelAndSection) {
    // The help panel holds four sections, from top to bottom: feedback, assistance, videos,
    // questions. "FeedBack_But" therefore expects the first flag and "FAQ_But" the last. Inserting
    // a section there shifts all four rows.
    struct Case {
        std::string entry;
        MainPanelEnum panel;
        std::vector<bool> helpSections;  // FAQPanel only: expanded, top to bottom
    } cases[] = {
        {"Home_But", MainPanelEnum::HomeScreenPanel, {}},
        {"ChooseSystem_But", MainPanelEnum::ProductPanel, {}},
        {"SavedProcedure_But", MainPanelEnum::OfflineModelPanel, {}},
        {"LanguageBut", MainPanelEnum::LanguageSelectionPanel, {}},
        {"FAQ_But", MainPanelEnum::FAQPanel, {false, false, false, true}},
        {"HowToVideos_But", MainPanelEnum::FAQPanel, {false, false, true, false}},
        {"FeedBack_But", MainPanelEnum::FAQPanel, {true, false, false, false}},
        {"NeedAssistance_But", MainPanelEnum::FAQPanel, {false, true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // Every row starts from the home screen, so a panel left over from the row before cannot
        // pass for the result of this click.
        panels().SwitchPanels(MainPanelEnum::HomeScreenPanel);
        OpenMenu();
        ASSERT_TRUE(driver->Click(kMenuEntries + c.entry));
        // The list must hold exactly one name: the old panel has to be hidden as well as the new
        // one shown.
        EXPECT_EQ(ShownPanels(), std::vector<std::string>{MainPanelName(c.panel)});
        EXPECT_FALSE(driver->IsShown(kMenu));
        // An empty list means that the entry does not lead to the help panel, so there are no
        // sections to compare.
        if (!c.helpSections.empty()) {
            EXPECT_EQ(Expanded(ui().fAQPanelUIRef->barList), c.helpSections);
        }
    }
}

TEST_F(MenusTest, AboutOpensThePreferencesWithOnlyTheAboutSectionAndNoSlideOut) {
    // Sections left open from an earlier visit are closed first.
    panels().GearBut();
    ui().menuBarPanelUIRef->ClickDropDown(0);
    ui().menuBarPanelUIRef->ClickDropDown(2);
    ASSERT_TRUE(driver->Click(kPrefs + "/Header/BackBut"));
    ASSERT_FALSE(driver->IsShown(kPrefs));

    OpenMenu();
    ASSERT_TRUE(driver->Click(kMenuEntries + "AboutFixlane_But"));
    // Gone at once, not sliding out.
    EXPECT_FALSE(driver->IsShown(kMenu));
    // A slide-out still under way would show up here as a running routine, even if the menu were
    // already hidden.
    EXPECT_FALSE(panels().hamburgerRoutine.running());
    EXPECT_TRUE(driver->IsShown(kPrefs));
    EXPECT_EQ(Expanded(ui().menuBarPanelUIRef->barList), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(driver->IsShown(kPrefs + "/Body/PreferencesScroll/Viewport/Content/Bar_1/Content"));
    // The preferences lie over the main panels and are not one of them, so the home screen still
    // counts as the one shown.
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"HomeScreenPanel"});
}

TEST_F(MenusTest, ThePreferencesSectionsStackThirtyApartAndTheContentFitsThem) {
    panels().GearBut();
    MenuBarPanel& prefs = *ui().menuBarPanelUIRef;
    // -1 stands for no open section, the layout LoadMenuBar() gives; 0 to 2 open one bar each.
    for (int open : {-1, 0, 1, 2}) {
        SCOPED_TRACE(open);
        // Without the reset, a section opened in the previous round could still be expanded and
        // change the heights expected in this one.
        prefs.Reset();
        if (open >= 0) {
            prefs.ClickDropDown(open);
        } else {
            prefs.LoadMenuBar();
        }
        // y is the distance from the top to the next bar. With heights a, b and c the bars lie at
        // 0, a + 30 and a + b + 60, and the content is a + b + c + 90 high, since the gap is added
        // after the last bar too. Positions are negative because y points upwards in the layout.
        float y = 0;
        for (std::size_t i = 0; i < prefs.barList.size(); ++i) {
            auto* d = prefs.barList[i]->gameObject()->GetComponent<GearDropDown>();
            EXPECT_FLOAT_EQ(prefs.barList[i]->anchoredPosition.y, -y);
            // In the round with -1 no index matches, so every bar must have its default height.
            EXPECT_FLOAT_EQ(d->Height(), static_cast<int>(i) == open ? d->expandSize : d->defaultSize);
            y += d->Height() + 30;
        }
        EXPECT_FLOAT_EQ(prefs.scrollContent->rect().height, y);
    }
}

TEST_F(MenusTest, EveryMainPanelHeaderOpensTheSlideInMenu) {
    for (MainPanelEnum panel : {MainPanelEnum::HomeScreenPanel, MainPanelEnum::FAQPanel,
                                MainPanelEnum::FAQAssistantPanel, MainPanelEnum::LanguageSelectionPanel,
                                MainPanelEnum::WelcomePanel, MainPanelEnum::TermsAndConditionsPanel}) {
        SCOPED_TRACE(MainPanelName(panel));
        panels().SwitchPanels(panel);
        ASSERT_TRUE(driver->Click(PanelPath(panel) + "/Header/MenuBut"));
        EXPECT_TRUE(driver->IsShown(kMenu));
        // The menu object is visible right after the click, but its entries may need more frames
        // to come into view, so the test lets the engine run until the first one does.
        ASSERT_TRUE(RunUntil([&] { return driver->IsShown(kMenuEntries + "Home_But"); }, 100));
        EXPECT_EQ(TextAt(kMenuEntries + "Home_But/Label"), "Home");
    }
}

TEST_F(MenusTest, TheSupportLinkOpensAMailMessageAndOnlyHttpsMailtoAndLoopbackHttpOpen) {
    OpenedUrls opened;
    OpenMenu();
    ASSERT_TRUE(driver->Click(kMenuEntries + "ContactVornSupport"));
    ASSERT_EQ(opened.urls.size(), 1u);
    EXPECT_EQ(opened.urls[0], "mailto:help@fixlane.example?subject=Support&body=");
    panels().Close_HamburgerMenu();
    // This way of closing takes time, unlike the jump to another panel. The preferences are opened
    // only when the menu is out of the way of the clicks.
    ASSERT_TRUE(RunUntil([&] { return !driver->IsShown(kMenu); }, 100));

    panels().GearBut();
    auto click = driver->Click(kPrefs + "/Body/PrivacyPolicyBut");
    ASSERT_TRUE(click) << click.message;
    ASSERT_EQ(opened.urls.size(), 2u);
    EXPECT_EQ(opened.urls[1], "https://fixlane.example/privacy");

    struct Case {
        std::string url;
        bool opens;
    } cases[] = {
        {"https://fixlane.example/help", true}, {"HTTPS://fixlane.example/help", true},
        {"mailto:help@fixlane.example", true},  {"http://fixlane.example/privacy", false},
        {"file:///etc/passwd", false},          {"javascript:alert(1)", false},
        {"fixlane.example/privacy", false},     {"", false},
        {" https://fixlane.example", false},    {"https:", false},
        // plain HTTP only where the page never leaves this machine
        {"http://127.0.0.1:8080/bucket/privacy-policy.html", true}, {"HTTP://LOCALHOST/privacy", true},
        {"http://[::1]:8080/privacy", true},            {"http://127.1.2.3/privacy", true},
        {"http://127.0.0.1.fixlane.example/", false},   {"http://localhost.fixlane.example/", false},
        {"http://127.0.0.1@fixlane.example/", false},   {"http://fixlane.example@127.0.0.1/", true},
        {"http://127.0.0.256/", false},                 {"http://127.0.0/", false},
        {"http://10.0.0.1/", false},                    {"http://[::2]/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::size_t before = opened.urls.size();
        // A fresh capture for each row, so that a refusal logged for an earlier link is not found
        // again.
        LogCapture log;
        // The button belongs to no scene; for the check of a link its url is enough.
        UnderLineTextButton button;
        button.url = c.url;
        button.ClickBut();
        EXPECT_EQ(opened.urls.size(), before + (c.opens ? 1 : 0));
        EXPECT_EQ(log.Contains("Link refused"), !c.opens);
    }
    // A privacy-policy setting with another scheme is refused too.
    Settings::Set(SupportSettings::kPrivacyPolicyUrl, "http://fixlane.example/privacy");
    std::size_t before = opened.urls.size();
    // The setting was changed while the scene was running, so the link has to be taken from the
    // settings at the click, and it goes through the same check as the buttons above.
    ui().menuBarPanelUIRef->PrivacyPolicyBut();
    EXPECT_EQ(opened.urls.size(), before);
}

TEST_F(MenusTest, TheTermsLinkShowsTheTermsOverThePanelAndClosesThePreferences) {
    panels().GearBut();
    ASSERT_TRUE(driver->Click(kPrefs + "/Body/TermsAndConditionBut"));
    EXPECT_FALSE(driver->IsShown(kPrefs));
    EXPECT_TRUE(driver->IsShown(PanelPath(MainPanelEnum::TermsAndConditionsPanel)));
    // The button that can accept the terms here only leads back: SetUp() has stored them as
    // viewed.
    EXPECT_EQ(TextAt(PanelPath(MainPanelEnum::TermsAndConditionsPanel) + "/Body/Iagree"), "Back");
}

TEST(UnderLineTextButtonTest, EscapingWritesSpacesAsPercentTwentyNeverPlus) {
    // Escaping works on UTF-8 bytes, with capital hex digits: the one letter ü is the two bytes C3
    // BC and becomes %C3%BC. A plus sign must become %2B, and a space must not become a plus,
    // because mail programs show a plus in a mailto link as it is.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Support", "Support"},
        {"", ""},
        {"Need help now", "Need%20help%20now"},
        {"a+b", "a%2Bb"},
        {"Q&A=1?", "Q%26A%3D1%3F"},
        {"Lüfter", "L%C3%BCfter"},
        {"line\nbreak", "line%0Abreak"},
        {"safe-_.*", "safe-_.*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(UnderLineTextButton::MyEscapeURL(c.in), c.out);
    }
    Settings::Set(SupportSettings::kSupportMailAddress, "support@fixlane.example");
    EXPECT_EQ(UnderLineTextButton::SupportMailLink(), "mailto:support@fixlane.example?subject=Support&body=");
    // Settings are shared by the whole process and this test has no fixture to tidy up, so the
    // address is removed here before another test can see it.
    Settings::Clear();
}

}  // namespace
