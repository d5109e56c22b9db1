// The real `fixlane` program, headless against the real content service, used with the keyboard
// alone: every main-scene panel is reached from the home panel by Tab and Enter (Space on a list
// row), and left again by Escape, which goes where the panel's back control goes (or closes the
// pop-up or menu on top); the focus ring shows around the focused control; Ctrl+Q quits.
#include <gtest/gtest.h>

#include "HeadlessRun.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Paths start at "C/", the main scene's canvas, and "M/", the slide-in menu's entries.
constexpr const char* kWalk = R"(wait shown C/WelcomePanel 30
# the terms and back, then accepted
tab to C/WelcomePanel/Body/TermsAndConditionBut
key Enter
wait shown C/TermsAndConditionsPanel 5
key Escape
wait shown C/WelcomePanel 5
tab to C/WelcomePanel/Body/TermsAndConditionBut
key Enter
wait shown C/TermsAndConditionsPanel 5
tab to C/TermsAndConditionsPanel/Body/Iagree
key Enter
wait shown C/HomeScreenPanel 5
# no ring until the keyboard is used; then one around the focused control
expect colour C/HomeScreenPanel/Header/MenuBut F2A900/24 45 0 0
tab to C/HomeScreenPanel/Header/MenuBut
expect colour C/HomeScreenPanel/Header/MenuBut F2A900/24 45 100
screenshot home-focus.png
# the pointer over a button lights it (outlined: white tinted towards grey)
expect colour C/HomeScreenPanel/Body/SavedProcedure_But FFFFFF/0 20 100
hover C/HomeScreenPanel/Body/SavedProcedure_But
expect colour C/HomeScreenPanel/Body/SavedProcedure_But EBF0F2/3 20 100
screenshot home-hover.png
# saved procedures
tab to C/HomeScreenPanel/Body/SavedProcedure_But
key Enter
wait shown C/OfflineModelPanel 5
key Escape
wait shown C/HomeScreenPanel 5
# the help page, the assistance form from one of its sections, and back
tab to C/HomeScreenPanel/Body/FAQ_But
key Enter
wait shown C/FAQPanel 5
tab to C/FAQPanel/Body/FAQScroll/Viewport/Content/Bar_1/Head
key Enter
tab to C/FAQPanel/Body/FAQScroll/Viewport/Content/Bar_1/Content/AssistantBut
key Enter
wait shown C/FAQAssistantPanel 5
screenshot assistance.png
key Escape
wait shown C/FAQPanel 5
key Escape
wait shown C/HomeScreenPanel 5
# the slide-in menu opens and closes
tab to C/HomeScreenPanel/Header/MenuBut
key Enter
wait shown M/LanguageBut 5
seconds 0.5
screenshot menu.png
key Escape
wait hidden C/HamburgerMenuPanel 5
# the language panel through the menu: a row ticked with Space, confirmed with Enter
tab to C/HomeScreenPanel/Header/MenuBut
key Enter
wait shown M/LanguageBut 5
seconds 0.5
tab to M/LanguageBut
key Enter
wait shown C/LanguageSelectionPanel 5
tab to C/LanguageSelectionPanel/Body/LanguageList/Viewport/Content/LanguageToggle_0
key Space
tab to C/LanguageSelectionPanel/Body/NextBut
key Enter
wait shown C/HomeScreenPanel 5
# the preferences menu opens and closes
tab to C/HomeScreenPanel/Header/GearBut
key Shift+Tab
expect focus C/HomeScreenPanel/Header/MenuBut
key Tab
expect focus C/HomeScreenPanel/Header/GearBut
key Enter
seconds 0.5
tab to C/MenuBarPanel/Header/BackBut
screenshot preferences.png
key Escape
seconds 0.5
expect hidden C/MenuBarPanel
# the catalogue down to the service tag, and back up by Escape
tab to C/HomeScreenPanel/Body/ChooseSystem_But
key Enter
wait shown C/ProductPanel 5
tab to C/ProductPanel/Body/ProductScroll/Viewport/Content/ProductTile_0/productBut
key Enter
wait shown C/ProductFactorPanel 5
tab to C/ProductFactorPanel/Body/Split/TileScroll/Viewport/Content/FactorTile_0
key Enter
tab to C/ProductFactorPanel/Body/ProceedBut
key Enter
wait shown C/ModelSelectionPanel 5
tab to C/ModelSelectionPanel/Body/ModelScroll/Viewport/Content/ModelTile_0
key Enter
tab to C/ModelSelectionPanel/Body/ProceedBut
screenshot model-focus.png
key Enter
wait shown C/ServiceTagPanel 5
key Escape
wait shown C/ModelSelectionPanel 5
key Escape
wait shown C/ProductFactorPanel 5
key Escape
wait shown C/ProductPanel 5
key Escape
wait shown C/TermsAndConditionsPanel 5
# turned to landscape, the same keys
orientation landscape
frames 2
tab to C/TermsAndConditionsPanel/Body/Iagree
screenshot terms-landscape.png
key Enter
wait shown C/HomeScreenPanel 5
tab to C/HomeScreenPanel/Body/SavedProcedure_But
key Enter
wait shown C/OfflineModelPanel 5
key Escape
wait shown C/HomeScreenPanel 5
key Ctrl+Q
expect shown C/NoSuchPanel
)";

TEST(KeyboardWalk, EveryPanelByKeysAloneAndBackByEscape) {
    testsupport::ServiceFixture service;
    ASSERT_TRUE(service.ok()) << service.error();
    testsupport::TempDir work;
    WriteFile(work / "settings.json", e2e::SettingsFor(service));
    std::string script = e2e::Expand(
        kWalk, "M/", "MainScene/Canvas/HamburgerMenuPanel/HamburgerBox/HamburgerContent/Entries/");
    script = e2e::Expand(script, "C/", "MainScene/Canvas/");
    WriteFile(work / "walk.script", script);
    std::vector<std::string> argv = e2e::HeadlessArgv(work.path(), work / "walk.script");
    argv.push_back("--manual-clock");
    std::string out;
    // Ctrl+Q ends the run with success before the step after it, which would fail.
    const int rc = testsupport::Run(argv, &out);
    e2e::KeepScreenshots(work.path());
    ASSERT_EQ(rc, 0) << out;
    // Each of these was taken with the focus on a control of the panel shown.
    for (const char* shot : {"home-focus.png", "preferences.png", "model-focus.png", "terms-landscape.png"}) {
        SCOPED_TRACE(shot);
        const e2e::Colours c = e2e::CountColours(work / "shots" / shot);
        EXPECT_TRUE(std::string(shot) == "terms-landscape.png" ? c.landscape() : c.portrait());
        EXPECT_GT(c.accent, 0) << "the focus ring shows";
    }
}

// The player by keys: from the procedure list to the step screen with Tab, Enter and Space (the
// download itself clicked through), Right and Left there stepping as the Next and Back buttons do,
// and Escape backing out of the panels before it.
constexpr const char* kPlayer = R"(# the procedure list
wait shown @P/ProcedurePanel 120
tab to @P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_2
key Enter
expect shown @P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_2/highLightObj
tab to @P/ProcedurePanel/Body/ProceedBut
key Enter
wait shown @P/PartConfirmationPanel 5
# back by Escape and on again
key Escape
wait shown @P/ProcedurePanel 5
tab to @P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_2
key Enter
tab to @P/ProcedurePanel/Body/ProceedBut
key Enter
wait shown @P/PartConfirmationPanel 5
tab to @P/PartConfirmationPanel/Body/ProceedBut
key Enter
wait shown @P/ToolsyouWillNeedPanel 5
tab to @P/ToolsyouWillNeedPanel/Body/ProceedBut
key Enter
wait shown @P/PositionSelectionPanel 5
tab to @P/PositionSelectionPanel/Body/ProceedBut
key Enter
wait shown @P/SafetyPrecausionPanel 5
tab to @P/SafetyPrecausionPanel/Body/CheckList/Check_0
key Space
tab to @P/SafetyPrecausionPanel/Body/CheckList/Check_1
key Space
tab to @P/SafetyPrecausionPanel/Body/CheckList/Check_2
key Space
tab to @P/SafetyPrecausionPanel/Body/ProceedBut
screenshot safety-focus.png
key Enter
wait shown @N/Foot 5
seconds 0.5
tab to @N/Foot/RightArrowBut
key Enter
wait shown @L/SequenceContentPanel 5
# the step screen: Right and Left are Next and Back
expect text @S/StepCard/CurrentStepNameTxt "DISCONNECT THE POWER"
key Right
expect text @S/StepCard/CurrentStepNameTxt "PRESS THE RELEASE LATCH"
key Right
key Left
expect text @S/StepCard/CurrentStepNameTxt "PRESS THE RELEASE LATCH"
key Left
expect text @S/StepCard/CurrentStepNameTxt "DISCONNECT THE POWER"
screenshot step.png
quit
)";

TEST(KeyboardWalk, ThePlayerByKeysWithLeftAndRightStepping) {
    testsupport::ServiceFixture service;
    ASSERT_TRUE(service.ok()) << service.error();
    testsupport::TempDir work;
    WriteFile(work / "settings.json", e2e::SettingsFor(service));
    std::string script = std::string(e2e::kDownloadCs220) + kPlayer;
    script = e2e::Expand(script, "@S/", "@L/SequenceContentPanel/ProcedureContent/");
    script = e2e::Expand(script, "@N/", "@L/NavigationPanel/");
    script = e2e::Expand(script, "@P/", "BundleUIScene/Canvas/");
    script = e2e::Expand(script, "@L/", "BundleUIScene/LandscapeCanvas/");
    script = e2e::Expand(script, "C/", "MainScene/Canvas/");
    WriteFile(work / "player.script", script);
    std::string out;
    const int rc = testsupport::Run(e2e::HeadlessArgv(work.path(), work / "player.script"), &out);
    e2e::KeepScreenshots(work.path());
    ASSERT_EQ(rc, 0) << out;
    EXPECT_GT(e2e::CountColours(work / "shots" / "safety-focus.png").accent, 0) << "the focus ring shows";
}

}  // namespace
