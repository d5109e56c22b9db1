/*
 * Renders the step screen and counts pixels of given colours in parts of the picture. SetUp clears
 * the shared instances, points storage at a temporary directory, builds the manager, UI and module
 * scenes, then merges the module data through ControlFlowManager. The test opens the only
 * procedure, moves forward to the fourth of five steps, runs a few frames on the manual clock and
 * takes the shot. The order matters, since the data merge needs both the built scenes and the
 * parsed model data.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "DesktopFixture.h"
#include "app/AppManager.h"
#include "engine/ComponentRegistry.h"
#include "engine/SceneFile.h"
#include "kit/UiKit.h"
#include "localisation/LanguageManager.h"
#include "platform/device/Device.h"
#include "player/flow/ControlFlowManager.h"
#include "player/panels/PanelManager.h"
#include "player/scene/BundleUISceneBuilder.h"
#include "player/scene/PlayerComponents.h"
#include "player/steps/ControlFlowUI.h"
#include "render/RenderSurface.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "support/AppClassState.h"
#include "support/TestSupport.h"

// The step screen as it is drawn: the step on show in the accent colour among the passed steps in
// the primary colour, the caution in its own colours, the step title dark on the step card.
namespace desktoptest {
namespace {

// Builds one step as JSON that refers to its scene object by id. StepJson(4, "s3", true) gives
// stepsInfo 4, a $ref to s3 and the two caution fields; with false those two are left out
// altogether.
std::string StepJson(int kind, const std::string& object, bool caution) {
    return R"({"stepsInfo": )" + std::to_string(kind) + R"(, "contentObj": {"$ref": ")" + object +
           R"("}, "stepTxt": "Remove the screws", "stepInfoVal": "Turn each screw anticlockwise.")" +
           (caution ? R"(, "isCaustionAvailable": true, "caustionTxt": "The heat sink may be hot.")" : "") +
           "}";
}

std::string ModuleScene() {
    std::string objects, steps;
    for (int i = 0; i < 5; ++i) {
        std::string id = "s" + std::to_string(i);
        // The trailing comma is valid here because the Data object follows the last of these in
        // the array. The steps close their own array, so they put the comma in front of all but
        // the first.
        objects += R"({"id": ")" + id + R"(", "name": ")" + id + R"("},)";
        // Kinds run from 1 to 5 while ids run from s0 to s4. Only index 3 has a caution, and that
        // is the step the test stops on.
        steps += (i ? "," : "") + StepJson(i + 1, id, i == 3);
    }
    return R"({"objects": [)" + objects + R"(
        {"name": "Data", "components": [
          {"type": "SequenceDataSource", "fields": {"sequenceList": [{"sequenceName": )" +
           std::to_string(static_cast<int>(SequenceNames::RemoveHeatSink)) +
           R"(, "sequenceNameVal": "Heat sink", "contentList": [)" + steps + R"(]}]}},
          {"type": "ProcedureDataSource", "fields": {"procedureUI": {"procedureUIList": [{}]}}}]}]})";
}

// Holds a single procedure, matching the single entry in the scene's procedureUIList, so index 0
// is the only one the test can select.
const char* kModuleData = R"({"modelName": "AB 12", "languageList": [{"languageId": 0, "sequenceList": [],
    "procedureList": [{"procedureName": "Heat sink", "procedureId": 3, "sequnenceList": [{"sequenceId": 4}]}]}]})";

class StepScreenLook : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        testsupport::ResetAppClassState();
        // Instances left by an earlier test are dropped before the scenes are built, so the ones
        // used from here on belong to this test's scenes.
        ControlFlowManager::Instance.reset();
        ControlFlowUI::Instance.reset();
        PanelManager::Instance.reset();
        // Storage is redirected before the first manager component is created, which keeps saved
        // state inside the temporary directory.
        FileSystem::SetPersistentDataPath(dir.path());
        PlayerPrefs::Open(dir.path() / "PlayerPrefs.json");
        // SceneFile::Build finds component types such as SequenceDataSource by name in this
        // registry, so registration comes before the module scene.
        RegisterEngineComponents(registry);
        RegisterPlayerComponents(registry);
        Scene& managers = engine.CreateScene("Managers");
        app = GameObject::Create("AppManager", managers)->AddComponent<AppManager>();
        GameObject::Create("LanguageManager", managers)->AddComponent<LanguageManager>();
        BuildBundleUIScene(engine.CreateScene("BundleUIScene"));
        std::string error;
        Scene& module = engine.CreateScene("Module");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the body can use the
        // instances without checking them.
        ASSERT_TRUE(SceneFile::Build(ModuleScene(), module, registry, nullptr, &error)) << error;
        auto parsed = ModelSourceData::Parse(kModuleData);
        ASSERT_TRUE(parsed) << parsed.ErrorText();
        // The parsed data has to be in place before SetDataSource is called on the next line.
        app->modelSourceData = *parsed;
        ASSERT_TRUE(ControlFlowManager::Instance->SetDataSource())
            << ControlFlowManager::Instance->lastMergeError;
    }
    // The shared state outlives the fixture, so it is cleared here as well as in SetUp.
    // PlayerPrefs is closed while the directory holding its file still exists, as dir is destroyed
    // later with the fixture.
    void TearDown() override {
        FrontEndTest::TearDown();
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        ControlFlowUI::Instance.reset();
        PanelManager::Instance.reset();
        PlayerPrefs::Close();
    }

    LogCapture log;  // the step events have no analytics client here
    testsupport::TempDir dir;
    ComponentRegistry registry;
    AppManager* app = nullptr;
};

TEST_F(StepScreenLook, TheStepOnShowTheCautionAndTheTitleStandOut) {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    ControlFlowUI* ui = ControlFlowUI::Instance.get();
    PanelManager* pm = PanelManager::Instance.get();
    player->SetCurrentProcedureData(0);
    player->Update_currentProcedureData_For_OptionalSelection();
    pm->ShowLoadingScreen(false);  // as the opening does once the module scene is in
    pm->SwitchPanels(PanelNameEnum::NavigationPanel);
    pm->SwitchPanels(PanelNameEnum::SequenceContentPanel);
    ui->Load_SequenceContentPanel();
    // Three presses lead from index 0 to 3, leaving steps 0 to 2 passed and step 4 still ahead.
    for (int i = 0; i < 3; ++i) ui->ContentForwardBut();
    ASSERT_EQ(ui->currentContentIndex, 3);
    for (int i = 0; i < 3; ++i) {
        engine.manualClock()->Advance(0.02);
        engine.Frame();
    }
    Texture2D shot = Shot();
    ASSERT_GT(shot.width(), shot.height()) << "landscape";
    auto written = RenderSurface::WritePng(shot, (dir / "step.png").string());
    ASSERT_TRUE(written) << written.ErrorText();
    // Setting this variable to an existing directory keeps a copy for viewing. The result is
    // discarded, so a failed copy does not fail the test.
    if (const char* keep = std::getenv("FIXLANE_KEEP_SHOTS"))
        (void)RenderSurface::WritePng(shot, std::string(keep) + "/step.png");

    const int w = shot.width(), h = shot.height();
    // Makes a pixel test for one colour with a tolerance of 8. The colour is captured by value, so
    // the returned test stays valid after this call.
    auto near = [](Color c) { return [c](Rgba p) { return Near(p, ToRgba(c), 8); }; };
    // The caution card at the top right.
    EXPECT_GT(Count(shot, w / 2, 0, w, h / 2, near(UiKit::kCautionBackground)), w * h / 40);
    // The row of step buttons at the bottom: one accent disc (the step on show) and three primary
    // discs (the steps passed).
    const int accent = Count(shot, w / 5, h * 3 / 4, w * 4 / 5, h, near(UiKit::kAccent));
    // Both counts cover the same area, the middle three fifths of the bottom quarter. In a 960 x
    // 540 shot that is x from 192 to 768 and y from 405 to 540.
    const int primary = Count(shot, w / 5, h * 3 / 4, w * 4 / 5, h, near(UiKit::kPrimary));
    // Without this floor, a missing accent disc would make the next comparison pass with almost
    // any primary pixel.
    EXPECT_GT(accent, 300);
    // Three discs of similar size give a ratio near 3, so a bound of 2 allows for symbols and
    // smoothed edges yet fails when only one passed step is coloured.
    EXPECT_GT(primary, 2 * accent);
    // The title: dark text on the step card at the top left.
    EXPECT_GT(Count(shot, 0, 0, w / 2, h / 2, near(UiKit::kText)), 400);
}

}  // namespace
}  // namespace desktoptest
