// Opening a model and leaving the player again, as a technician does it: the real `fixlane`
// program, headless, downloads a sample model from the real content service; the finished download
// opens it (the procedure scene, then the module scene from the content bundle, the main scene
// unloaded); the procedure list's back button leaves the player for the model list without a
// second catalogue fetch and without the start-up logo. A user who started from Saved Procedures
// returns there, even after reaching the model through the menu's catalogue entry.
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

TEST_F(OpenAndLeaveWalk, IntoTheModuleSceneAndBackToWhereTheUserCameFrom) {
    // First run: the catalogue to a download, which opens the model; the procedure list's back
    // button returns to the model list.
    std::string out;
    int rc = RunScript(
        std::string(e2e::kDownloadCs220) +
            R"(# the procedure scene over the module scene, the main scene gone, the loading overlay down
wait shown B/Canvas/ProcedurePanel 120
expect shown M/ModelTargets/CS220_Chassis/Model/TopCover
expect shown M/ModelTargets/CS220_Chassis/Model/Chassis
wait hidden MainScene/Canvas 5
expect hidden B/LoadingCanvas/LoadingScreen
screenshot 1-procedure-list.png
# leaving: the main scene comes back on the model list, never on the logo, and the procedure and
# module scenes go
click B/Canvas/ProcedurePanel/Header/BackBut
wait shown MainScene/Canvas 10
expect hidden C/LogoPanel
wait shown C/ModelSelectionPanel 10
expect hidden C/LogoPanel
expect shown C/ModelSelectionPanel/Body/ModelScroll/Viewport/Content/ModelTile_0
wait hidden B/Canvas 5
wait hidden CS220/CS220Module 5
screenshot 2-back-on-the-model-list.png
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
    EXPECT_GT(e2e::CountColours(work / "shots/2-back-on-the-model-list.png").primary, 5000)
        << "the model list's header and proceed button";

    // Second run: the user starts from Saved Procedures, then takes the menu's catalogue entry to
    // the same model (on disk, so it opens at once); leaving returns to Saved Procedures.
    out.clear();
    rc = RunScript(R"(wait shown C/HomeScreenPanel 30
click C/HomeScreenPanel/Body/SavedProcedure_But
wait shown C/OfflineModelPanel 5
click C/OfflineModelPanel/Header/MenuBut
wait shown C/HamburgerMenuPanel/HamburgerBox/HamburgerContent/Entries/ChooseSystem_But 5
click C/HamburgerMenuPanel/HamburgerBox/HamburgerContent/Entries/ChooseSystem_But
wait shown C/ProductPanel 5
click C/ProductPanel/Body/ProductScroll/Viewport/Content/ProductTile_2/productBut
wait shown C/ModelSelectionPanel 5
click C/ModelSelectionPanel/Body/ModelScroll/Viewport/Content/ModelTile_0
click C/ModelSelectionPanel/Body/ProceedBut
wait shown B/Canvas/ProcedurePanel 30
expect shown CS220/CS220Module
click B/Canvas/ProcedurePanel/Header/BackBut
wait shown C/OfflineModelPanel 10
expect hidden C/ModelSelectionPanel
expect hidden C/LogoPanel
expect text C/OfflineModelPanel/Body/ModelList/Viewport/Content/ModelTile_0/ModelNumberTxt " CS220"
screenshot 3-back-on-saved-procedures.png
)",
                   &out);
    ASSERT_EQ(rc, 0) << out;
}

}  // namespace
