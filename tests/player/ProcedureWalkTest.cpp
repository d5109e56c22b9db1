// A model opened in the real app, against the real content service: the procedure list of its
// module data, then part confirmation, tools, position and safety precautions walked with the
// Driver as a user does, to the navigation panel; and the way back out of the player.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/Zip.h"
#include "content/AssertBundleManager.h"
#include "core/Debug.h"
#include "device/Device.h"
#include "engine/Scene.h"
#include "kit/ConstantVariable.h"
#include "player/flow/ControlFlowManager.h"
#include "player/panels/PanelManager.h"
#include "player/panels/PositionSystemPanelUI.h"
#include "player/panels/UIManager.h"
#include "storage/PlayerPrefs.h"
#include "support/MainSceneEnv.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace scenetest;
using P = PanelNameEnum;

// Paths under this prefix are on the portrait canvas. The walk ends in landscape, so the
// navigation panel is checked through PanelManager instead.
const std::string kB = "BundleUIScene/Canvas/";

// Three procedures over three sequence records; the scene has a presentation entry to spare.
const char* kModuleScene = R"({"objects": [
    {"id": "cover", "name": "Cover"}, {"id": "battery", "name": "Battery"}, {"id": "fan", "name": "Fan"},
    {"name": "Data", "components": [
      {"type": "SequenceDataSource", "fields": {"sequenceList": [
        {"sequenceName": 1, "contentList": [{"contentObj": {"$ref": "cover"}}]},
        {"sequenceName": 2, "contentList": [{"contentObj": {"$ref": "battery"}}]},
        {"sequenceName": 3, "contentList": [{"contentObj": {"$ref": "fan"}}]}]}},
      {"type": "ProcedureDataSource", "fields": {"procedureUI": {"procedureUIList": [{}, {}, {}, {}]}}}]}]})";

// The battery procedure is the only one with two sequences, so the length of the player's list
// later tells which procedure was chosen. The ids 0, 23 and 5 are not in ascending order, while
// the cards are expected in the order of this list.
const char* kModuleData = R"({"modelName": "AT 3500", "languageList": [{"languageId": 0, "sequenceList": [
    {"sequneceName": "Base cover", "sequenceId": 1, "removeStepList": [{"stepTxt": "Lift the cover"}]},
    {"sequneceName": "Battery", "sequenceId": 27, "removeStepList": [{"stepTxt": "Lift the battery"}]}],
    "procedureList": [
      {"procedureName": "Base cover", "procedureId": 0,
       "sequnenceList": [{"sequenceId": 1}]},
      {"procedureName": "Battery", "procedureId": 23,
       "sequnenceList": [{"sequenceId": 1}, {"sequenceId": 27}]},
      {"procedureName": "Fan", "procedureId": 5, "sequnenceList": [{"sequenceId": 1}]}]}]})";

// The scene path in the manifest and the name of the zip entry must stay the same, or the manifest
// would name a scene the archive does not hold.
std::string Bundle() {
    ZipWriter zip;
    zip.Add("manifest.json", R"({"name": "AT3500", "scenes": ["scenes/AT3500.scene.json"], "assets": []})");
    zip.Add("scenes/AT3500.scene.json", kModuleScene);
    return zip.Finish().value();
}

// Runs the app against a local service for each test. SetUp brings it to the home screen,
// OpenFirstDesktopModel takes it into the player without a download, and the tests then click from
// panel to panel.
class ProcedureWalk : public ::testing::Test {
protected:
    // The order counts: the service must be up before its address can be put in the settings, and
    // the settings and the terms entry are written before Start. A fatal failure here makes
    // GoogleTest skip the test body, though TearDown still runs.
    void SetUp() override {
        service = std::make_unique<testsupport::ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->error();
        run = std::make_unique<AppRun>();
        PointSettingsAt(service->BaseUrl());
        PlayerPrefs::SetString(ConstantVariable::TermsConditionViewedStatus, "Done");
        ASSERT_NE(run->Start(), nullptr);
        ASSERT_TRUE(run->RunUntil([] { return PanelShown(MainPanelEnum::HomeScreenPanel); }));
    }
    // The app goes first, while the service it talks to still exists. The orientation is shared by
    // the whole process and the walk leaves it in landscape, so it is put back for the next test.
    void TearDown() override {
        run.reset();
        service.reset();
        Screen::SetOrientation(ScreenOrientation::Portrait);
    }

    // Chooses the catalogue's first desktop model, puts its package on the device with the position
    // picture the download fetches, and opens it as a proceed on a stored package does.
    void OpenFirstDesktopModel() {
        // The choices build on one another: product, form factor, model list, then the model
        // itself. A fatal check in this helper ends only the helper, which is why both tests check
        // Showing right after calling it.
        JsonManager* catalogue = JsonManager::Instance();
        ASSERT_TRUE(catalogue->GetCurrentProductData(0));
        catalogue->UpdateFactorIndex(0);
        ASSERT_TRUE(catalogue->GetProductList());
        catalogue->UpdateModelIndex(0);
        ASSERT_TRUE(catalogue->UpdateCurrentModelType());
        // The picture copied below and the names expected in the walk belong to this model, so a
        // catalogue with another first entry stops here.
        ASSERT_EQ(catalogue->currentModelType->ModelName, "AT 3500");
        // Directory and file names come from the app's own reference, so the files lie where
        // OpenPackage is told to look.
        Download_Ref ref = AssertBundleManager::Instance()->GetModelDownloadRef(*catalogue->currentModelType);
        fs::create_directories(ref.directory);
        testsupport::WriteFile(fs::path(ref.directory) / ref.File(Download_Ref::kBundle), Bundle());
        testsupport::WriteFile(fs::path(ref.directory) / ref.File(Download_Ref::kModuleData), kModuleData);
        fs::create_directories(fs::path(ref.positionPath).parent_path());
        // Without overwrite_existing the copy would fail if a picture were already there.
        fs::copy_file(service->root() / "bucket/PositionImage/Ardrel_AT3500_Position.png", ref.positionPath,
                      fs::copy_options::overwrite_existing);
        AssertBundleManager::Instance()->OpenPackage(ref);
        // Opening goes on over several frames; it counts as done once the main scene has been
        // unloaded.
        ASSERT_TRUE(run->RunUntil([] { return SceneManager::GetSceneByName("MainScene") == nullptr; }, 300));
    }
    // The frame after the click lets a panel switch and a change of canvas take effect before the
    // next check.
    void Click(const std::string& path) {
        DriverResult r = run->driver().Click(path);
        ASSERT_TRUE(r.ok) << r.message;
        run->Frames(1);
    }
    std::string TextAt(const std::string& path) {
        DriverText t = run->driver().GetText(path);
        EXPECT_TRUE(t.ok) << t.message;
        return t.text;
    }
    // Asks for both the manager's index and an active object, so an index that moved on without
    // its panel being shown does not count. With no player scene there is no manager, and the
    // answer is false.
    bool Showing(P id) {
        PanelManager* pm = PanelManager::Instance.get();
        return pm && pm->currentPanelIndex == static_cast<int>(id) &&
               pm->panelList[static_cast<int>(id)]->activeInHierarchy();
    }

    std::unique_ptr<testsupport::ServiceFixture> service;
    std::unique_ptr<AppRun> run;
};

TEST_F(ProcedureWalk, FromTheProcedureListToTheNavigationPanel) {
    OpenFirstDesktopModel();
    // Capturing starts after the opening, so the check at the end covers the messages of the walk
    // alone.
    LogCapture log;
    PanelManager* pm = PanelManager::Instance.get();
    ASSERT_NE(pm, nullptr);
    EXPECT_FALSE(pm->loadingScreen->activeInHierarchy());
    ASSERT_TRUE(Showing(P::ProcedurePanel));
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::Portrait);

    const std::string cards = kB + "ProcedurePanel/Body/ProcedureScroll/Viewport/Content/";
    EXPECT_EQ(TextAt(cards + "ProcedureCard_0/ProcedureTxt"), "Base cover");
    EXPECT_EQ(TextAt(cards + "ProcedureCard_2/ProcedureTxt"), "Fan");
    // The scene has four presentation entries but the module data three procedures; the number of
    // cards must follow the data.
    EXPECT_FALSE(run->driver().IsShown(cards + "ProcedureCard_3"));
    Click(cards + "ProcedureCard_1");
    Click(kB + "ProcedurePanel/Body/ProceedBut");

    ASSERT_TRUE(Showing(P::PartConfirmationPanel));
    const std::string part = kB + "PartConfirmationPanel/Body/";
    EXPECT_EQ(TextAt(part + "PartTile/procedureTxt"), "Battery");
    EXPECT_EQ(TextAt(part + "ModelTile/ModelNames/modelNameTxt"), "AT 3500");
    EXPECT_EQ(TextAt(part + "ModelTile/ModelNames/formFactorTxt"), "Tower");
    Click(part + "ProceedBut");

    ASSERT_TRUE(Showing(P::ToolsyouWillNeedPanel));
    const std::string tools = kB + "ToolsyouWillNeedPanel/Body/ToolScroll/Viewport/Content/";
    // The six tools are split over two loops: the three of the desktop row must be shown, and the
    // other three must not be.
    for (const char* tool : {"Philps1", "Torx", "Plasticscribe"})
        EXPECT_TRUE(run->driver().IsShown(tools + "Tool_" + tool)) << tool;
    for (const char* tool : {"Philps0", "ThermalKit", "Torx_T30"})
        EXPECT_FALSE(run->driver().IsShown(tools + "Tool_" + tool)) << tool;
    Click(kB + "ToolsyouWillNeedPanel/Body/ProceedBut");

    ASSERT_TRUE(Showing(P::PositionSelectionPanel));
    Image* position = UIManager::Instance->positionSystemPanelUIREf->positionImg.get();
    ASSERT_NE(position->sprite, nullptr) << "the picture stored with the download";
    Click(kB + "PositionSelectionPanel/Body/ProceedBut");

    ASSERT_TRUE(Showing(P::SafetyPrecausionPanel));
    // Uses the driver directly because this click has to be refused while no box is ticked; the
    // Click helper would fail the test on a refusal.
    EXPECT_FALSE(run->driver().Click(kB + "SafetyPrecausionPanel/Body/ProceedBut"));
    for (int i = 0; i < 3; ++i) Click(kB + "SafetyPrecausionPanel/Body/CheckList/Check_" + std::to_string(i));
    Click(kB + "SafetyPrecausionPanel/Body/ProceedBut");

    EXPECT_EQ(Screen::orientation(), ScreenOrientation::LandscapeLeft);
    ASSERT_TRUE(Showing(P::NavigationPanel));
    // The navigation panel is shown in landscape, so the portrait canvas with all the earlier
    // panels must be gone from view.
    EXPECT_FALSE(pm->portraitCanvas->activeInHierarchy());
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    // Two entries, for sequences 1 and 27; either of the other procedures would give one.
    ASSERT_EQ(player->currentSequenceList.size(), 2u) << "the battery procedure's removal flow";
    EXPECT_TRUE(player->isRemovalEnabled);
    EXPECT_FALSE(log.Contains("no procedure panel")) << "no caller asks for a panel that does not exist";
}

// Leaving from the first panel must unload the player and return to the model selection, not to
// the home screen SetUp started from.
TEST_F(ProcedureWalk, TheProcedureListsBackControlLeavesThePlayer) {
    OpenFirstDesktopModel();
    ASSERT_TRUE(Showing(P::ProcedurePanel));
    Click(kB + "ProcedurePanel/Header/BackBut");
    ASSERT_TRUE(run->RunUntil([] { return SceneManager::GetSceneByName("BundleUIScene") == nullptr; }, 300));
    // The player scene being gone is not yet the end of the way back, so a few more frames run
    // before the main scene's panel is checked.
    run->Frames(3);
    EXPECT_TRUE(PanelShown(MainPanelEnum::ModelSelectionPanel));
}

}  // namespace
