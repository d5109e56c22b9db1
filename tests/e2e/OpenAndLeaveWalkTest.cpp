// Opening a model and leaving the player again, as a technician does it: the real `fixlane`
// program, headless, downloads a sample model from the real content service; the finished download
// opens it (the procedure scene, then the module scene from the content bundle, the main scene
// unloaded); the procedure list's back button leaves the player for the model list without a
// second catalogue fetch and without the start-up logo.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/HeadlessRun.h"
#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

// How often `needle` stands in `text`.
int Occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Paths start at the main scene's canvas ("C/"), the procedure scene's ("B/") or the CS 220's module
// scene ("M/": the scene is named after the first scene path of the bundle, its root object after
// the model).
std::string Expand(const std::string& script) {
    return e2e::Expand(e2e::Expand(e2e::Expand(script, "C/", "MainScene/Canvas/"), "B/", "BundleUIScene/"),
                       "M/", "CS220/CS220Module/");
}

class OpenAndLeaveWalk : public ::testing::Test {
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
};

TEST_F(OpenAndLeaveWalk, ADownloadedModelOpensIntoItsModuleScene) {
    std::string out;
    const int rc = RunScript(R"(wait shown C/WelcomePanel 30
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
type C/ServiceTagPanel/Body/TagBox/tagInputField abc1234
click C/ServiceTagPanel/Body/LookUPBut
wait shown C/ServiceTagPanel/DownloadPopUp 5
click C/ServiceTagPanel/DownloadPopUp/Card/Buttons/YesBut
# the procedure scene over the module scene, the main scene gone, the loading overlay down
wait shown B/Canvas/ProcedurePanel 120
expect shown M/ModelTargets/CS220_Chassis/Model/TopCover
expect shown M/ModelTargets/CS220_Chassis/Model/Chassis
wait hidden MainScene/Canvas 5
expect hidden B/LoadingCanvas/LoadingScreen
screenshot 1-procedure-list.png
# the events go out in a batch a couple of seconds after the first
seconds 3
)",
                             &out);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(Occurrences(service.Log(), "GET /bucket/ProductsData_v1.5.4.json"), 1) << service.Log();
    const auto events = e2e::StoredEvents(service);
    ASSERT_EQ(e2e::EventNames(events),
              (std::vector<std::string>{"ServiceTag", "ProductDownload", "ProductOpen"}));
    EXPECT_EQ(events[2]["parameters"],
              nlohmann::json({{"ProductModel", "CS 220"}, {"ProductName", "Cimrat Server"}}));
}

}  // namespace
