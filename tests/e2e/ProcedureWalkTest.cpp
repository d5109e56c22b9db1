// A technician's whole procedure, as the real `fixlane` program runs it headless against the real
// content service: the CS 220 downloaded and opened, its power supply unit removed step by step
// and installed again, the diagnostics and the end panel, and the rating. Every panel is checked
// for what it must show (its texts, which controls it offers, its orientation) and photographed,
// and the screenshots are checked for being drawn in the app's colours, not against golden pictures.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ar/ArDataSetFile.h"
#include "codec/Zip.h"
#include "e2e/HeadlessRun.h"
#include "engine/ImageConversion.h"
#include "platform/ar/MarkerPictures.h"
#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

// Shorthands of the scripts: "C/" the main scene's canvas, "@P/" the procedure scene's portrait
// canvas, "@L/" its landscape canvas, "@S/" the step screen's content, "@N/" the navigation panel.
std::string Expand(std::string script) {
    script = e2e::Expand(script, "@S/", "@L/SequenceContentPanel/ProcedureContent/");
    script = e2e::Expand(script, "@N/", "@L/NavigationPanel/");
    script = e2e::Expand(script, "@P/", "BundleUIScene/Canvas/");
    script = e2e::Expand(script, "@L/", "BundleUIScene/LandscapeCanvas/");
    return e2e::Expand(script, "C/", "MainScene/Canvas/");
}

class ProcedureWalk : public ::testing::Test {
protected:
    testsupport::ServiceFixture service;
    TempDir work;

    void SetUp() override {
        ASSERT_TRUE(service.ok()) << service.error();
        WriteFile(work / "settings.json", e2e::SettingsFor(service, true));
        fs::create_directories(work / "shots");
    }
    void TearDown() override { e2e::KeepScreenshots(work.path()); }
    int RunScript(const std::string& script, std::string* output) {
        WriteFile(work / "walk.script", Expand(script));
        return testsupport::Run(e2e::HeadlessArgv(work.path(), work / "walk.script"), output);
    }
    e2e::Colours Shot(const std::string& name) { return e2e::CountColours(work / "shots" / name); }
};

// From the procedure list to the first step of the power supply unit: the panels before the
// step screen, each checked and photographed.
constexpr const char* kToThePowerSupplyUnit =
    R"(# the procedure list: a card per procedure of the model, none chosen yet
wait shown @P/ProcedurePanel 120
expect text @P/ProcedurePanel/Header/Title "Select the Part"
expect text @P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_0/ProcedureTxt "Memory Modules"
expect text @P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_2/ProcedureTxt "Power Supply Unit"
expect text @P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_5/ProcedureTxt "Processor Heat Sink"
expect hidden @P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_2/highLightObj
click @P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_2
expect shown @P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_2/highLightObj
expect hidden @P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_0/highLightObj
screenshot 01-procedure-list.png
click @P/ProcedurePanel/Body/ProceedBut
# part confirmation: the procedure, the model and, for a product without groupings, its name
wait shown @P/PartConfirmationPanel 5
expect text @P/PartConfirmationPanel/Body/PartTile/procedureTxt "Power Supply Unit"
expect text @P/PartConfirmationPanel/Body/ModelTile/ModelNames/modelNameTxt "CS 220"
expect text @P/PartConfirmationPanel/Body/ModelTile/ModelNames/formFactorTxt "Cimrat Server"
screenshot 02-part-confirmation.png
click @P/PartConfirmationPanel/Body/ProceedBut
# the tools of the model's group, and no others
wait shown @P/ToolsyouWillNeedPanel 5
expect shown @P/ToolsyouWillNeedPanel/Body/ToolScroll/Viewport/Content/Tool_Torx_T30
expect hidden @P/ToolsyouWillNeedPanel/Body/ToolScroll/Viewport/Content/Tool_Philps0
screenshot 03-tools.png
click @P/ToolsyouWillNeedPanel/Body/ProceedBut
wait shown @P/PositionSelectionPanel 5
expect shown @P/PositionSelectionPanel/Body/PositionTile/positionImg
screenshot 04-position.png
click @P/PositionSelectionPanel/Body/ProceedBut
# safety precautions: every box ticked before going on
wait shown @P/SafetyPrecausionPanel 5
toggle @P/SafetyPrecausionPanel/Body/CheckList/Check_0 on
toggle @P/SafetyPrecausionPanel/Body/CheckList/Check_1 on
toggle @P/SafetyPrecausionPanel/Body/CheckList/Check_2 on
screenshot 05-safety.png
click @P/SafetyPrecausionPanel/Body/ProceedBut
# the navigation panel, in landscape: the one sequence of the removal, the flow switch offering
# the installation
wait shown @N/Foot 5
seconds 0.5
expect hidden BundleUIScene/Canvas
expect text @N/Strip/Viewport/NavigationContent/SequenceCard_0/OrderChip/SequenceOrderTxt "SEQUENCE 1/1"
expect text @N/Strip/Viewport/NavigationContent/SequenceCard_0/SequenceNameTxt "POWER SUPPLY UNIT"
expect hidden @N/Strip/Viewport/NavigationContent/SequenceCard_1
expect text @N/Foot/ProcedureTypeChangeBut/Label "Install Part"
expect text @N/Foot/RightArrowBut/SequenceNextBut/NextSequenceTxt "Power Supply Unit"
expect hidden @N/Foot/LeftArrowBut/SequencePrevBut
screenshot 06-navigation.png
click @N/Foot/RightArrowBut
wait shown @L/SequenceContentPanel 5
)";

TEST_F(ProcedureWalk, RemovalAndInstallationOfThePowerSupplyUnitEndingWithARating) {
    std::string out;
    const int rc =
        RunScript(std::string(e2e::kDownloadCs220) + kToThePowerSupplyUnit +
                      R"(# the removal's three steps: texts, and the step buttons marking the one on show
expect text @L/SequenceContentPanel/TopBar/CurrentProcedureTxt "POWER SUPPLY UNIT"
expect text @L/SequenceContentPanel/TopBar/ModelNameTxt "CS 220"
expect text @S/StepCard/CurrentSequenceTxt "Power Supply Unit"
expect text @S/StepCard/CurrentStepNameTxt "DISCONNECT THE POWER"
expect text @S/StepCard/SequenceTxt "Disconnect the power cable from the power supply unit before you remove it."
expect shown @S/StepsRow/StepBut_Cause/HighLight
expect shown @S/StepsRow/StepBut_Latch
expect shown @S/StepsRow/StepBut_Pull
expect hidden @S/StepsRow/StepBut_Screw
screenshot 07-step-1.png
click @S/Content_FrwdBut
expect text @S/StepCard/CurrentStepNameTxt "PRESS THE RELEASE LATCH"
expect text @S/StepCard/SequenceTxt "Press the orange release latch towards the handle."
expect shown @S/StepsRow/StepBut_Latch/HighLight
expect hidden @S/StepsRow/StepBut_Cause/HighLight
screenshot 08-step-2.png
click @S/Content_FrwdBut
expect text @S/StepCard/CurrentStepNameTxt "SLIDE THE UNIT OUT"
click @S/Content_BackwardBut
expect text @S/StepCard/CurrentStepNameTxt "PRESS THE RELEASE LATCH"
click @S/Content_FrwdBut
expect text @S/StepCard/CurrentStepNameTxt "SLIDE THE UNIT OUT"
screenshot 09-step-3.png
click @S/Content_FrwdBut
# the end of the removal: only the way on to the installation
wait shown @L/ProcedureEndPanel 5
expect text @L/ProcedureEndPanel/Body/MessageTxt "Removal of part is now complete"
expect shown @L/ProcedureEndPanel/Body/ButGroup/InstallBut
expect hidden @L/ProcedureEndPanel/Body/ButGroup/MainMenuBut
expect hidden @L/ProcedureEndPanel/Body/ButGroup/RateBut
screenshot 10-removal-end.png
click @L/ProcedureEndPanel/Body/ButGroup/InstallBut
# the installation: the navigation panel offers the removal now
wait shown @N/Foot 5
seconds 0.5
expect text @N/Foot/ProcedureTypeChangeBut/Label "Remove Part"
expect text @N/Strip/Viewport/NavigationContent/SequenceCard_0/SequenceNameTxt "POWER SUPPLY UNIT"
click @N/Foot/RightArrowBut
wait shown @L/SequenceContentPanel 5
expect text @S/StepCard/CurrentStepNameTxt "SLIDE THE UNIT IN"
expect shown @S/StepsRow/StepBut_Pull/HighLight
expect shown @S/StepsRow/StepBut_Cable
expect hidden @S/StepsRow/StepBut_Cause
click @S/Content_FrwdBut
expect text @S/StepCard/CurrentStepNameTxt "CONNECT THE POWER"
expect text @S/StepCard/SequenceTxt "Connect the power cable and check that the status LED lights green."
screenshot 11-install-step-2.png
click @S/Content_FrwdBut
# diagnostics, then the end of the installation with the main menu and the rating
wait shown @L/DiagnosticPanel 5
expect text @L/DiagnosticPanel/Header/Title "Diagnostics"
screenshot 12-diagnostics.png
click @L/DiagnosticPanel/Body/Buttons/FrwdBut
wait shown @L/ProcedureEndPanel 5
expect text @L/ProcedureEndPanel/Body/MessageTxt "Congratulations,                                    The procedure is now complete"
expect hidden @L/ProcedureEndPanel/Body/ButGroup/InstallBut
expect shown @L/ProcedureEndPanel/Body/ButGroup/MainMenuBut
expect shown @L/ProcedureEndPanel/Body/ButGroup/RateBut
screenshot 13-installation-end.png
# the rating, in portrait: four stars and a comment, confirmed
click @L/ProcedureEndPanel/Body/ButGroup/RateBut
wait shown @P/RateUsPanel 5
seconds 0.5
expect hidden BundleUIScene/LandscapeCanvas
expect text @P/RateUsPanel/Header/Title "Rate Your Experience"
screenshot 14-rating.png
click @P/RateUsPanel/Body/Stars/Star_3
type @P/RateUsPanel/Body/rateInputField "Clear steps, quick swap"
click @P/RateUsPanel/Body/submitBut
wait shown @P/RateUsPanel/NotificationUIManager/NotificationPopup 5
expect text @P/RateUsPanel/NotificationUIManager/NotificationPopup/Card/Header "Confirm Submission"
click @P/RateUsPanel/NotificationUIManager/NotificationPopup/Card/Buttons/FirstButton
wait shown @P/RateUsPanel/RateSuccessPopUp 5
expect text @P/RateUsPanel/RateSuccessPopUp/Card/Header "Thank You!"
screenshot 15-thank-you.png
# two seconds later, back on the end panel in landscape
wait shown @L/ProcedureEndPanel 5
expect hidden BundleUIScene/Canvas
# the events go out in a batch a couple of seconds after the first
seconds 3
)",
                  &out);
    ASSERT_EQ(rc, 0) << out;

    // Every panel in its orientation and drawn in the app's colours: the headers and proceed
    // buttons of the portrait panels, the headers and bars of the landscape ones.
    struct Expect {
        const char* file;
        bool portrait;
    } shots[] = {
        {"01-procedure-list.png", true},
        {"02-part-confirmation.png", true},
        {"03-tools.png", true},
        {"04-position.png", true},
        {"05-safety.png", true},
        {"06-navigation.png", false},
        {"07-step-1.png", false},
        {"08-step-2.png", false},
        {"09-step-3.png", false},
        {"10-removal-end.png", false},
        {"11-install-step-2.png", false},
        {"12-diagnostics.png", false},
        {"13-installation-end.png", false},
        {"14-rating.png", true},
    };
    for (const Expect& e : shots) {
        SCOPED_TRACE(e.file);
        const e2e::Colours c = Shot(e.file);
        EXPECT_TRUE(e.portrait ? c.portrait() : c.landscape()) << c.width << " x " << c.height;
        EXPECT_GT(c.primary, 10000) << "the panel's header in the primary colour";
    }
    EXPECT_GT(Shot("01-procedure-list.png").accent, 2000) << "the chosen card's accent frame";
    // The thank-you pop-up: a white card over the dimmed panel.
    const e2e::Colours thanks = Shot("15-thank-you.png");
    EXPECT_TRUE(thanks.portrait());
    EXPECT_GT(thanks.white, 400 * 200);
    EXPECT_EQ(thanks.primary, 0) << "the panel behind the pop-up is dimmed";

    // The service stored the events of the visit: the product opened, a step event each time a step
    // was shown (the second and third removal steps again after going back), and the rating.
    const auto events = e2e::StoredEvents(service);
    std::vector<std::string> steps;
    std::string rating;
    for (const auto& e : events) {
        const auto& p = e["parameters"];
        if (e.value("name", "") == "ProcedureSteps")
            steps.push_back(p.value("ProcedureName", "") + " / " + p.value("SequenceName", "") + ": " +
                            p.value("ProcedureType", "") + " " + std::to_string(p.value("StepIndex", -1)) +
                            " " + p.value("StepName", ""));
        if (e.value("name", "") == "Rating") rating = p.dump();
    }
    const std::string psu = "Power Supply Unit / Power Supply Unit: ";
    EXPECT_EQ(steps, (std::vector<std::string>{psu + "Removal 0 Cause", psu + "Removal 1 Latch",
                                               psu + "Removal 2 Pull", psu + "Removal 1 Latch",
                                               psu + "Removal 2 Pull", psu + "Install 0 Pull",
                                               psu + "Install 1 Cable"}));
    EXPECT_EQ(rating, R"({"Comments":"Clear steps, quick swap","RatingCount":"4"})");
    const auto names = e2e::EventNames(events);
    EXPECT_EQ(std::count(names.begin(), names.end(), "ProductOpen"), 1);
}

// The front hard drive of the CS 220 comes as a 3.5-inch drive or a 2.5-inch drive in an adapter:
// the option panel opens in place of the sequence, and the variant chosen there is the one played,
// in the removal and again, still ticked, in the installation.
TEST_F(ProcedureWalk, TheFrontHardDriveRemovedAndInstalledWithTheAdapterChosen) {
    std::string out;
    const int rc = RunScript(std::string(e2e::kDownloadCs220) +
                                 R"(wait shown @P/ProcedurePanel 120
expect text @P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_4/ProcedureTxt "Front Hard Drive"
click @P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_4
click @P/ProcedurePanel/Body/ProceedBut
wait shown @P/PartConfirmationPanel 5
click @P/PartConfirmationPanel/Body/ProceedBut
wait shown @P/ToolsyouWillNeedPanel 5
click @P/ToolsyouWillNeedPanel/Body/ProceedBut
wait shown @P/PositionSelectionPanel 5
click @P/PositionSelectionPanel/Body/ProceedBut
wait shown @P/SafetyPrecausionPanel 5
toggle @P/SafetyPrecausionPanel/Body/CheckList/Check_0 on
toggle @P/SafetyPrecausionPanel/Body/CheckList/Check_1 on
toggle @P/SafetyPrecausionPanel/Body/CheckList/Check_2 on
click @P/SafetyPrecausionPanel/Body/ProceedBut
wait shown @N/Foot 5
seconds 0.5
expect text @N/Strip/Viewport/NavigationContent/SequenceCard_0/SequenceNameTxt "FRONT HARD DRIVE"
# the sequence has variants: the open control leads to the option panel
click @N/Foot/RightArrowBut
wait shown @L/ComponetSelectionPanel 5
expect shown @L/ComponetSelectionPanel/Body/Options/OptionBox_0
expect shown @L/ComponetSelectionPanel/Body/Options/OptionBox_1
screenshot 01-options.png
click @L/ComponetSelectionPanel/Body/Options/OptionBox_1
click @L/ComponetSelectionPanel/Body/RightBut
wait shown @L/SequenceContentPanel 5
expect text @S/StepCard/CurrentStepNameTxt "REMOVE THE ADAPTER SCREWS"
# the adapter's steps under the adapter's name, not the drive's
expect text @S/StepCard/CurrentSequenceTxt "2.5-inch Drive Adapter"
expect shown @S/StepsRow/StepBut_Screw/HighLight
screenshot 02-adapter-removal.png
click @S/Content_FrwdBut
wait shown @L/ProcedureEndPanel 5
expect text @L/ProcedureEndPanel/Body/MessageTxt "Removal of part is now complete"
click @L/ProcedureEndPanel/Body/ButGroup/InstallBut
wait shown @N/Foot 5
seconds 0.5
expect text @N/Foot/ProcedureTypeChangeBut/Label "Remove Part"
click @N/Foot/RightArrowBut
# the choice of the removal is ticked again
wait shown @L/ComponetSelectionPanel 5
screenshot 03-options-again.png
click @L/ComponetSelectionPanel/Body/RightBut
wait shown @L/SequenceContentPanel 5
expect text @S/StepCard/CurrentStepNameTxt "FASTEN THE ADAPTER SCREWS"
expect text @S/StepCard/CurrentSequenceTxt "2.5-inch Drive Adapter"
screenshot 04-adapter-installation.png
click @S/Content_FrwdBut
wait shown @L/DiagnosticPanel 5
click @L/DiagnosticPanel/Body/Buttons/FrwdBut
wait shown @L/ProcedureEndPanel 5
expect shown @L/ProcedureEndPanel/Body/ButGroup/RateBut
)",
                             &out);
    ASSERT_EQ(rc, 0) << out;
    for (const char* file : {"01-options.png", "02-adapter-removal.png", "03-options-again.png",
                             "04-adapter-installation.png"}) {
        SCOPED_TRACE(file);
        const e2e::Colours c = Shot(file);
        EXPECT_TRUE(c.landscape()) << c.width << " x " << c.height;
        EXPECT_GT(c.primary, 10000) << "the panel's header in the primary colour";
    }
}

// The processor heat sink with the memory chosen on the option panel: the heat sink's nuts are
// nested steps under one step whose caution stays on show over each of them, and the memory
// modules the option adds follow the heat sink.
TEST_F(ProcedureWalk, TheProcessorHeatSinkWithTheMemoryChosenKeepsItsCautionOverEveryNut) {
    std::string out;
    const int rc = RunScript(std::string(e2e::kDownloadCs220) +
                                 R"(wait shown @P/ProcedurePanel 120
expect text @P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_5/ProcedureTxt "Processor Heat Sink"
click @P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_5
click @P/ProcedurePanel/Body/ProceedBut
wait shown @P/PartConfirmationPanel 5
click @P/PartConfirmationPanel/Body/ProceedBut
wait shown @P/ToolsyouWillNeedPanel 5
click @P/ToolsyouWillNeedPanel/Body/ProceedBut
wait shown @P/PositionSelectionPanel 5
click @P/PositionSelectionPanel/Body/ProceedBut
wait shown @P/SafetyPrecausionPanel 5
toggle @P/SafetyPrecausionPanel/Body/CheckList/Check_0 on
toggle @P/SafetyPrecausionPanel/Body/CheckList/Check_1 on
toggle @P/SafetyPrecausionPanel/Body/CheckList/Check_2 on
click @P/SafetyPrecausionPanel/Body/ProceedBut
wait shown @N/Foot 5
seconds 0.5
expect text @N/Strip/Viewport/NavigationContent/SequenceCard_2/SequenceNameTxt "PROCESSOR HEAT SINK"
# the system cover, then the air shroud
click @N/Foot/RightArrowBut
wait shown @L/SequenceContentPanel 5
click @S/Content_FrwdBut
click @S/Content_FrwdBut
click @S/Content_FrwdBut
wait shown @N/Foot 5
seconds 0.5
click @N/Foot/RightArrowBut
wait shown @L/SequenceContentPanel 5
expect text @S/StepCard/CurrentSequenceTxt "Air Shroud"
click @S/Content_FrwdBut
wait shown @N/Foot 5
seconds 0.5
# the heat sink asks what comes out with it
click @N/Foot/RightArrowBut
wait shown @L/ComponetSelectionPanel 5
expect text @L/ComponetSelectionPanel/Body/Options/OptionBox_0/SequnceName "Heat sink only"
expect text @L/ComponetSelectionPanel/Body/Options/OptionBox_1/SequnceName "Heat sink and memory"
click @L/ComponetSelectionPanel/Body/Options/OptionBox_1
click @L/ComponetSelectionPanel/Body/RightBut
wait shown @L/SequenceContentPanel 5
expect text @S/StepCard/CurrentStepNameTxt "NUT 4"
expect shown @S/CaustionPanel
expect text @S/CaustionPanel/CaustionTxt "The heat sink can be hot. Let it cool for a few minutes before you touch it."
screenshot 01-first-nut.png
click @S/Content_FrwdBut
click @S/Content_FrwdBut
click @S/Content_FrwdBut
expect text @S/StepCard/CurrentStepNameTxt "NUT 1"
expect shown @S/CaustionPanel
screenshot 02-last-nut.png
click @S/Content_FrwdBut
expect text @S/StepCard/CurrentStepNameTxt "LIFT THE HEAT SINK"
expect hidden @S/CaustionPanel
click @S/Content_FrwdBut
wait shown @N/Foot 5
seconds 0.5
expect text @N/Strip/Viewport/NavigationContent/SequenceCard_3/SequenceNameTxt "MEMORY MODULES"
click @N/Foot/RightArrowBut
wait shown @L/SequenceContentPanel 5
expect text @S/StepCard/CurrentStepNameTxt "OPEN THE EJECTORS"
)",
                             &out);
    ASSERT_EQ(rc, 0) << out;
    for (const char* file : {"01-first-nut.png", "02-last-nut.png"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(Shot(file).landscape());
    }
}

// Pixels within `radius` of (x, y) (from the top left) whose channels are each within `tolerance`
// of `rgb`.
long PixelsNear(const fs::path& png, int x, int y, int radius, unsigned rgb, int tolerance) {
    auto tex = ImageConversion::Decode(testsupport::ReadFile(png));
    if (!tex) {
        ADD_FAILURE() << png << " is not a picture";
        return -1;
    }
    const int want[3] = {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                         static_cast<int>(rgb & 0xFF)};
    long n = 0;
    for (int py = std::max(0, y - radius); py < std::min(tex->height(), y + radius); ++py)
        for (int px = std::max(0, x - radius); px < std::min(tex->width(), x + radius); ++px) {
            const std::uint8_t* p = &tex->pixels()[(static_cast<std::size_t>(py) * tex->width() + px) * 4];
            bool close = true;
            for (int c = 0; c < 3; ++c) close = close && std::abs(p[c] - want[c]) <= tolerance;
            if (close) ++n;
        }
    return n;
}

// On the step screen the model target decides what is shown: until the machine is found the model
// is not anchored and a phone laid flat plays the step's clip, with its time read-out running;
// finding the target stops the clip and stands the model on the machine; losing it again brings
// the clip back.
TEST_F(ProcedureWalk, TheModelTargetFoundAndLostOnAStepAndThePhoneDownClip) {
    const std::string clip = "BundleUIScene/SequenceVideoCanvas/SequenceVideoPanel";
    const std::string latch = "CS220/CS220Module/ModelTargets/CS220_Chassis/Model/CoverLatch";
    std::string out;
    const int rc = RunScript(std::string(e2e::kDownloadCs220) + kToThePowerSupplyUnit + R"(seconds 0.5
screenshot 20-not-tracked.png
# the phone laid flat for a second: the step's clip plays, its read-out counting up to the clip's
# length and holding there (a slow frame on a busy machine may skip a second of the count, never
# the end)
accel 0 0 -1
wait shown )" + clip + R"( 10
wait shown )" + clip + R"(/Card/Controls/PauseBut 10
wait text )" + clip + R"(/Card/Controls/DurationTxt "00:02 / 00:02" 15
screenshot 21-phone-down-clip.png
# the machine found: the clip stops, and the model stands on it with its cover latch in view
target found
wait hidden )" + clip + R"( 5
expect colour )" + latch + R"( 1E88E5/40 6 30
screenshot 22-tracked.png
# while the target is tracked, the phone lying flat plays nothing
seconds 1.5
expect hidden )" + clip + R"(
expect text @S/StepCard/CurrentStepNameTxt "DISCONNECT THE POWER"
# lost again: after a second the clip is back
target lost
wait shown )" + clip + R"( 5
accel 0 -1 0
seconds 3
)",
                             &out);
    ASSERT_EQ(rc, 0) << out;

    // The cover latch is blue and small; before the target was found nothing of it showed where it
    // stands once the model is anchored.
    const fs::path shots = work / "shots";
    EXPECT_GT(PixelsNear(shots / "22-tracked.png", 480, 272, 30, 0x1E88E5, 40), 100);
    EXPECT_EQ(PixelsNear(shots / "20-not-tracked.png", 480, 272, 30, 0x1E88E5, 40), 0);
    const e2e::Colours clipShot = Shot("21-phone-down-clip.png");
    EXPECT_TRUE(clipShot.landscape());

    // Each time the clip started, the phone-down event was sent for the step on show.
    const auto events = e2e::StoredEvents(service);
    long phoneDown = 0;
    for (const auto& e : events)
        if (e.value("name", "") == "PhoneDown") {
            ++phoneDown;
            EXPECT_EQ(e["parameters"].value("StepName", ""), "Cause") << e.dump();
        }
    EXPECT_EQ(phoneDown, 2);
}

}  // namespace

namespace {

// A webcam that sees the CS 220 with the printed markers of its sheet stuck where the data set
// says: the step's model is anchored on the live picture. The camera is a clip of the markers at
// the places the packer recorded, drawn from the packed archive, so the packer, the data set and
// the tracker have to agree.
TEST_F(ProcedureWalk, TheMachineSeenByACameraWithItsPrintedMarkersAnchorsTheModel) {
    std::string error;
    auto zip = ZipReader::Open(testsupport::ReadFile(service.root() / "content" / "CS220_1.zip"), &error);
    ASSERT_TRUE(zip) << error;
    auto content = ArDataSetFile::Parse(zip->Read("CS220/CS220_Chassis.xml", 1 << 20).value_or(""),
                                        zip->Read("CS220/CS220_Chassis.dat", 1 << 20).value_or(""), &error);
    ASSERT_TRUE(content) << error;
    ASSERT_FALSE(content->markers.empty());
    const CameraIntrinsics k = CameraIntrinsics::FromFieldOfView(1280, 720, 60);
    const markerpictures::Sheet sheet = markerpictures::DrawSheetAround(content->markers, 2500);
    const TrackedPose seen = markerpictures::FacingPose(content->markers, 1.2f, Quaternion::Euler(20, 10, 0));
    WriteFile(work / "camera.png", markerpictures::Png(markerpictures::SeeSheet(sheet, k, seen)));

    const std::string latch = "CS220/CS220Module/ModelTargets/CS220_Chassis/Model/CoverLatch";
    std::string out;
    WriteFile(work / "walk.script", Expand(std::string(e2e::kDownloadCs220) + kToThePowerSupplyUnit + R"(
wait tracked CS220_Chassis 10
expect tracked CS220_Chassis
expect colour )" + latch + R"( 1E88E5/40 6 20
screenshot 30-camera.png
)"));
    std::vector<std::string> argv = e2e::HeadlessArgv(work.path(), work / "walk.script");
    argv.insert(argv.end(), {"--camera", (work / "camera.png").string()});
    ASSERT_EQ(testsupport::Run(argv, &out), 0) << out;

    // The camera's picture is behind the step screen: its grey background shows around the model.
    EXPECT_GT(PixelsNear(work / "shots" / "30-camera.png", 480, 270, 480, 0x6E6E6E, 3), 20000);
}

}  // namespace

namespace {

// The hard drive's removal left at its step with the adapter chosen, the app killed there; the
// next opening of the saved model offers to continue and goes back to that very step, and the
// saved-products file another program reads is as the download left it.
TEST_F(ProcedureWalk, ARunLeftWhenTheAppIsKilledContinuesAtItsStepWithItsOption) {
    const std::string toTheAdapterStep = R"(wait shown @P/ProcedurePanel 120
expect hidden @P/ProcedurePanel/ContinueRunPopUp
click @P/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_4
click @P/ProcedurePanel/Body/ProceedBut
wait shown @P/PartConfirmationPanel 5
click @P/PartConfirmationPanel/Body/ProceedBut
wait shown @P/ToolsyouWillNeedPanel 5
click @P/ToolsyouWillNeedPanel/Body/ProceedBut
wait shown @P/PositionSelectionPanel 5
click @P/PositionSelectionPanel/Body/ProceedBut
wait shown @P/SafetyPrecausionPanel 5
toggle @P/SafetyPrecausionPanel/Body/CheckList/Check_0 on
toggle @P/SafetyPrecausionPanel/Body/CheckList/Check_1 on
toggle @P/SafetyPrecausionPanel/Body/CheckList/Check_2 on
click @P/SafetyPrecausionPanel/Body/ProceedBut
wait shown @N/Foot 5
seconds 0.5
click @N/Foot/RightArrowBut
wait shown @L/ComponetSelectionPanel 5
click @L/ComponetSelectionPanel/Body/Options/OptionBox_1
click @L/ComponetSelectionPanel/Body/RightBut
wait shown @L/SequenceContentPanel 5
expect text @S/StepCard/CurrentStepNameTxt "REMOVE THE ADAPTER SCREWS"
seconds 1.5
screenshot 01-left-here.png
seconds 120
)";
    WriteFile(work / "walk.script", Expand(std::string(e2e::kDownloadCs220) + toTheAdapterStep));
    const fs::path saved = work / "data/SupportFiles/1.5.1/ProductDownloadData.gd";
    std::string savedBytes;
    {
        testsupport::ChildProcess app(e2e::HeadlessArgv(work.path(), work / "walk.script"),
                                      (work / "first.log").string());
        ASSERT_TRUE(app.started());
        for (int i = 0; i < 2400 && !fs::exists(work / "shots/01-left-here.png"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(fs::exists(work / "shots/01-left-here.png")) << testsupport::ReadFile(work / "first.log");
        savedBytes = testsupport::ReadFile(saved);
        ASSERT_FALSE(savedBytes.empty());
        ASSERT_EQ(::kill(app.pid(), SIGKILL), 0);
        (void)app.Wait(10);
    }

    WriteFile(work / "again.script", Expand(R"(wait shown C/HomeScreenPanel 30
click C/HomeScreenPanel/Body/SavedProcedure_But
wait shown C/OfflineModelPanel 5
click C/OfflineModelPanel/Body/ModelList/Viewport/Content/ModelTile_0
click C/OfflineModelPanel/Body/ProceedBut
wait shown @P/ProcedurePanel 60
expect shown @P/ProcedurePanel/ContinueRunPopUp
expect text @P/ProcedurePanel/ContinueRunPopUp/Card/Header "Continue where you left off"
screenshot 02-offer.png
click @P/ProcedurePanel/ContinueRunPopUp/Card/Buttons/ContinueBut
wait shown @L/SequenceContentPanel 5
expect text @S/StepCard/CurrentStepNameTxt "REMOVE THE ADAPTER SCREWS"
expect shown @S/StepsRow/StepBut_Screw/HighLight
seconds 1.5
screenshot 03-continued.png
)"));
    std::string out;
    ASSERT_EQ(testsupport::Run(e2e::HeadlessArgv(work.path(), work / "again.script"), &out), 0) << out;
    EXPECT_TRUE(testsupport::ReadFile(saved) == savedBytes) << "the saved-products file is untouched";
    for (const char* file : {"02-offer.png", "03-continued.png"}) {
        SCOPED_TRACE(file);
        EXPECT_GT(Shot(file).primary, 10000) << "drawn in the app's colours";
    }
    EXPECT_TRUE(Shot("03-continued.png").landscape());
}

}  // namespace
