// A technician's first download: the real `fixlane` program, headless, driven by a script from
// the home panel through a product without groupings and its model to the service-tag entry, the
// download confirmation and the progress panel, to the finished download and the hand-off to the
// player, against the real content service over the packed samples (its content route slowed so
// the progress panel can be seen), with screenshots of the dialogs on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/HeadlessRun.h"
#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

testsupport::ServiceFixture::Options Slowed() {
    testsupport::ServiceFixture::Options options;
    // The packed CS 220 package is about 36 KB: some seconds at this rate.
    options.extraSettings = "\"downloadBytesPerSecond\": 8192";
    return options;
}

class DownloadWalk : public ::testing::Test {
protected:
    testsupport::ServiceFixture service{Slowed()};
    TempDir work;

    void SetUp() override {
        ASSERT_TRUE(service.ok()) << service.error();
        WriteFile(work / "settings.json", e2e::SettingsFor(service));
        fs::create_directories(work / "shots");
    }

    int RunScript(const std::string& script, std::string* output) {
        WriteFile(work / "walk.script", script);
        return testsupport::Run(e2e::HeadlessArgv(work.path(), work / "walk.script"), output);
    }
    e2e::Colours Count(const std::string& file) { return e2e::CountColours(work / "shots" / file); }
};

TEST_F(DownloadWalk, FromHomeThroughTheServiceTagToAFinishedDownloadAndTheHandOff) {
    // Paths start at the main scene's canvas ("C/" below); "P/" is the progress panel's card.
    std::string script = R"(wait shown C/WelcomePanel 30
click C/WelcomePanel/Body/TermsAndConditionBut
click C/TermsAndConditionsPanel/Body/Iagree
wait shown C/HomeScreenPanel 5
click C/HomeScreenPanel/Body/ChooseSystem_But
wait shown C/ProductPanel 5
click C/ProductPanel/Body/ProductScroll/Viewport/Content/ProductTile_2/productBut
wait shown C/ModelSelectionPanel 5
click C/ModelSelectionPanel/Body/ModelScroll/Viewport/Content/ModelTile_0
click C/ModelSelectionPanel/Body/ProceedBut
wait shown C/ServiceTagPanel 5
type C/ServiceTagPanel/Body/TagBox/tagInputField abc12
expect text C/ServiceTagPanel/Body/TagBox/tagInputField/Text ABC12
click C/ServiceTagPanel/Body/LookUPBut
expect shown C/ServiceTagPanel/serviceTagValPoopUp
screenshot 1-tag-too-short.png
click C/ServiceTagPanel/serviceTagValPoopUp/Card/Buttons/FirstButton
type C/ServiceTagPanel/Body/TagBox/tagInputField abc1234
expect text C/ServiceTagPanel/Body/TagBox/tagInputField/Text ABC1234
click C/ServiceTagPanel/Body/LookUPBut
wait shown C/ServiceTagPanel/DownloadPopUp 5
expect text C/ServiceTagPanel/DownloadPopUp/Card/seriesTxt "Cimrat Server Series"
expect text C/ServiceTagPanel/DownloadPopUp/Card/modelNameTxt "CS 220"
seconds 1
screenshot 2-download-popup.png
click C/ServiceTagPanel/DownloadPopUp/Card/Buttons/YesBut
wait shown C/DownloadProgressBarPanel 5
expect text P/fileCountTxt "1 of 2"
expect shown P/cancelBut
screenshot 3-progress-first-file.png
click P/cancelBut
expect text C/NotificationUIManager/NotificationPopup/Card/Header "Download in Progress"
screenshot 4-cancel-question.png
click C/NotificationUIManager/NotificationPopup/Card/Buttons/SecondButton
expect shown P/cancelBut
wait hidden P/cancelBut 120
screenshot 5-loading.png
seconds 2
)";
    script =
        e2e::Expand(e2e::Expand(script, "P/", "C/DownloadProgressBarPanel/Card/"), "C/", "MainScene/Canvas/");
    std::string out;
    int rc = RunScript(script, &out);
    ASSERT_EQ(rc, 0) << out;

    EXPECT_GT(Count("2-download-popup.png").primary, 5000) << "the pop-up's download button";
    EXPECT_GT(Count("4-cancel-question.png").primary, 5000) << "the question's Yes button";
    EXPECT_LT(Count("3-progress-first-file.png").accent, 500) << "the bar starts empty";
    EXPECT_GT(Count("5-loading.png").accent, 5000) << "the full bar of the loading screen";

    // The package is on disk as the service holds it, the saved product is recorded, and the
    // program handed the bundle on.
    const fs::path dir = work / "data/SupportFiles/1.5.1/CS220";
    EXPECT_EQ(ReadFile(dir / "CS220.corvex"), ReadFile(service.root() / "content/A-CS220_1.corvex"));
    EXPECT_EQ(ReadFile(dir / "CS220Data.json"), ReadFile(service.root() / "content/CS220_1.json"));
    EXPECT_TRUE(fs::exists(dir / "CS220" / "CS220_Chassis.xml"));
    EXPECT_FALSE(fs::exists(dir / "CS220.zip"));
    EXPECT_TRUE(fs::exists(work / "data/SupportFiles/1.5.1/ProductDownloadData.gd"));
    EXPECT_NE(out.find("is complete; opening it"), std::string::npos) << out;
    EXPECT_NE(service.Log().find("GET /content/A-CS220_1.corvex 200"), std::string::npos);
}

// With a manual clock the app's time does not run ahead of the bytes on the wire: a `seconds` step
// while the package trickles in keeps pace with it, so the 2-second stall limit never trips while
// bytes still arrive, and the model opens.
TEST_F(DownloadWalk, UnderAManualClockASecondsStepDuringTheDownloadDoesNotTripTheStallLimit) {
    std::string settings = e2e::SettingsFor(service);
    settings.insert(settings.size() - 1, R"(, "stallTimeoutSeconds": 2, "connectTimeoutSeconds": 3)");
    WriteFile(work / "settings.json", settings);
    const std::string script =
        std::string(e2e::kDownloadCs220) + R"(wait shown MainScene/Canvas/DownloadProgressBarPanel 5
seconds 20
wait shown BundleUIScene/Canvas/ProcedurePanel 60
)";
    std::vector<std::string> argv = e2e::HeadlessArgv(work.path(), work / "walk.script");
    argv.push_back("--manual-clock");
    WriteFile(work / "walk.script", e2e::Expand(script, "C/", "MainScene/Canvas/"));
    std::string out;
    ASSERT_EQ(testsupport::Run(argv, &out), 0) << out;
    EXPECT_EQ(out.find("the request is given up"), std::string::npos) << out;
}

}  // namespace
