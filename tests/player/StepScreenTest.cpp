/*
 * Drives the step screen of the player through a small module that is built in memory, with no
 * package or service. The JSON helpers produce a scene with three sequences, and the fixture
 * builds it beside the bundle UI scene and joins both to the module data through SetDataSource.
 * Tests then call Open to start a run in one direction and press the controller's buttons
 * directly, reading back indices, active objects, texts and panels. The player, the step
 * controller and the panel manager are shared singletons, so they are reset around every test.
 * Frames pass only where a test advances the manual clock.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AppManager.h"
#include "core/Debug.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SceneFile.h"
#include "localisation/LanguageManager.h"
#include "localisation/NotificationUIManager.h"
#include "platform/device/Device.h"
#include "player/flow/ControlFlowManager.h"
#include "player/marks/StepIcons.h"
#include "player/panels/DiagnosticsPanelUI.h"
#include "player/panels/OptionSequenceBox.h"
#include "player/panels/PanelManager.h"
#include "player/panels/ProcedureDiagontisticsPanelUI.h"
#include "player/panels/ProcedureEndPanelUI.h"
#include "player/scene/BundleUISceneBuilder.h"
#include "player/scene/PlayerComponents.h"
#include "player/steps/ControlFlowUI.h"
#include "player/steps/NaviagtionPanelUI.h"
#include "player/steps/NestedButManager.h"
#include "player/steps/StepsButton.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "support/AnalyticsEvents.h"
#include "support/AppClassState.h"
#include "support/RateUsPanelUI.h"
#include "support/TestSupport.h"
#include "ui/Button.h"
#include "ui/HorizontalLayoutGroup.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

namespace {

using SN = SequenceNames;
using SS = SequenceSteps;
using P = PanelNameEnum;

// A step of a scene record: its kind, its content object, its title; `nested` nested steps with
// objects "<object>_n<i>".
struct Step {
    SS kind;
    std::string object;
    // With 0 the step shows its own object; otherwise the screen shows the nested objects one
    // after another.
    int nested = 0;
    // Raw JSON placed before the step's closing brace, so it must begin with a comma.
    std::string extra = "";
};

// For example, {SS::Cable, "c3"} gives the kind as a number, a reference to object c3, the title
// "title c3" and the text "do c3". The text checks further down rely on these patterns.
std::string StepJson(const Step& s) {
    std::string json = R"({"stepsInfo": )" + std::to_string(static_cast<int>(s.kind)) +
                       R"(, "contentObj": {"$ref": ")" + s.object + R"("}, "stepTxt": "title )" + s.object +
                       R"(", "stepInfoVal": "do )" + s.object + "\"";
    // Nested steps repeat the parent's kind and are titled "sub 0", "sub 1" and so on. For c2 with
    // 4 nested steps the objects are c2_n0 to c2_n3.
    if (s.nested > 0) {
        json += R"(, "isNestedStepsAvailable": true, "nestedContentList": [)";
        for (int i = 0; i < s.nested; ++i)
            json += std::string(i ? "," : "") + R"({"stepsInfo": )" +
                    std::to_string(static_cast<int>(s.kind)) + R"(, "contentObj": {"$ref": ")" + s.object +
                    "_n" + std::to_string(i) + R"("}, "stepTxt": "sub )" + std::to_string(i) + "\"}";
        json += "]";
    }
    return json + s.extra + "}";
}

// The three sequences of the test module, in removal order:
//  cover (5 steps, the third with 4 nested steps),
//  battery (optional, 6 steps, the first with 2 nested steps, two Screw steps, a caution, a Cause step),
//  coin cell (one step, with 3 nested steps).
const std::vector<Step> kCover = {
    {SS::Initial, "c0"}, {SS::Screw, "c1"}, {SS::Latch, "c2", 4}, {SS::Cable, "c3"}, {SS::Pull, "c4"}};
const std::vector<Step> kBattery = {
    {SS::Screw, "b0", 2},
    {SS::Screw, "b1", 0, R"(, "isCaustionAvailable": true, "caustionTxt": "Hot surface")"},
    {SS::Cable, "b2"},
    {SS::Lock, "b3"},
    {SS::Tape, "b4"},
    {SS::Cause, "b5"}};
const std::vector<Step> kCoin = {{SS::Latch2, "k0", 3}};

// The name is written both as its number and as text, and the tag text is derived from it:
// RemoveBattery gets "Tag RemoveBattery". As with steps, extra must begin with a comma, here
// because it stands between two fields.
std::string Record(SN name, const std::vector<Step>& steps, const std::string& extra = "") {
    std::string list;
    for (const Step& s : steps) list += (list.empty() ? "" : ",") + StepJson(s);
    return R"({"sequenceName": )" + std::to_string(static_cast<int>(name)) + R"(, "sequenceNameVal": ")" +
           std::string(EnumName(name)) + R"(", "tagVal": "Tag )" + std::string(EnumName(name)) + "\"" +
           extra + R"(, "contentList": [)" + list + "]}";
}

// Every content object named by a record must also be listed as an object of the scene, so both
// parts are generated from the same step lists.
std::string ModuleScene() {
    std::string objects;
    auto add = [&objects](const std::string& id) {
        // The comma after each object is valid JSON only because the Data object is appended after
        // the last one.
        objects += R"({"id": ")" + id + R"(", "name": ")" + id + R"("},)";
    };
    for (const auto* steps : {&kCover, &kBattery, &kCoin})
        for (const Step& s : *steps) {
            add(s.object);
            for (int i = 0; i < s.nested; ++i) add(s.object + "_n" + std::to_string(i));
        }
    // The Remove and Install records of a part share the same steps and objects, so a test can
    // look for b0_n0 in either direction.
    std::vector<std::string> records = {Record(SN::RemoveBaseCover, kCover),
                                        Record(SN::InstallBaseCover, kCover),
                                        Record(SN::RemoveBattery, kBattery, R"(, "isoptional": true)"),
                                        Record(SN::InstallBattery, kBattery, R"(, "isoptional": true)"),
                                        Record(SN::RemoveCoinCellBattery, kCoin),
                                        Record(SN::InstallCoinCellBattery, kCoin)};
    std::string list;
    for (const std::string& r : records) list += (list.empty() ? "" : ",") + r;
    // The procedure list needs two entries to match the two procedures in the module data.
    return R"({"objects": [)" + objects + R"(
        {"name": "Data", "components": [
          {"type": "SequenceDataSource", "fields": {"sequenceList": [)" +
           list + R"(]}},
          {"type": "ProcedureDataSource", "fields": {"procedureUI": {"procedureUIList": [{}, {}]}}}]}]})";
}

// Two procedures over the same three sequences: the battery (procedure id 23) and the system
// board (id 2, RemoveMotherBoard), which ends its installation on the system-board diagnostics.
const char* kModuleData = R"({"modelName": "AB 12", "languageList": [
  {"languageId": 0, "languageName": "English", "sequenceList": [], "procedureList": [
     {"procedureName": "Battery", "procedureId": 23, "sequnenceList": [
        {"sequenceId": 1}, {"sequenceId": 27, "sequenecName": "Battery"}, {"sequenceId": 17}]},
     {"procedureName": "System board", "procedureId": 2, "sequnenceList": [
        {"sequenceId": 1}, {"sequenceId": 27}, {"sequenceId": 17}]}]}]})";

// Builds everything in the constructor, where ASSERT macros cannot be used because they return a
// value-less result. Failures are therefore recorded with EXPECT, and the steps that depend on a
// result are guarded by an if.
class StepScreen : public ::testing::Test {
protected:
    StepScreen() {
        // Clears what an earlier test may have left in the process, before any new component can
        // register itself as an instance.
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        ControlFlowUI::Instance.reset();
        PanelManager::Instance.reset();
        // Preferences go to a temporary directory, so a test neither sees nor changes stored
        // settings from elsewhere.
        FileSystem::SetPersistentDataPath(dir.path());
        PlayerPrefs::Open(dir.path() / "PlayerPrefs.json");
        // Both sets of components must be registered before SceneFile::Build, which finds the
        // types named in the module JSON through this registry.
        RegisterEngineComponents(registry);
        RegisterPlayerComponents(registry);
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        Scene& managers = engine->CreateScene("Managers");
        app = GameObject::Create("AppManager", managers)->AddComponent<AppManager>();
        GameObject::Create("LanguageManager", managers)->AddComponent<LanguageManager>();
        GameObject::Create("AnalyticsEvents", managers)->AddComponent<AnalyticsEvents>();
        Input::SetAcceleration({0, -1, 0});

        BuildBundleUIScene(engine->CreateScene("BundleUIScene"));
        // The instances were reset above and exist again only once the bundle UI scene has been
        // built, so they are fetched after it.
        player = ControlFlowManager::Instance.get();
        ui = ControlFlowUI::Instance.get();
        pm = PanelManager::Instance.get();

        std::string error;
        module = &engine->CreateScene("Module");
        EXPECT_TRUE(SceneFile::Build(ModuleScene(), *module, registry, nullptr, &error)) << error;
        auto parsed = ModelSourceData::Parse(kModuleData);
        EXPECT_TRUE(parsed) << parsed.ErrorText();
        // The parsed data must be with the app manager before SetDataSource joins it to the
        // records of the module scene.
        if (parsed) app->modelSourceData = *parsed;
        EXPECT_NE(player, nullptr);
        EXPECT_NE(ui, nullptr);
        EXPECT_NE(pm, nullptr);
        if (player) {
            EXPECT_TRUE(player->SetDataSource()) << player->lastMergeError;
        }
    }
    // The engine goes first, while the instances its objects may use still exist. The orientation
    // is restored because the panels change it, and the preferences are closed before the
    // temporary directory is removed with the members.
    ~StepScreen() override {
        engine.reset();
        Screen::SetOrientation(ScreenOrientation::Portrait);
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        ControlFlowUI::Instance.reset();
        PanelManager::Instance.reset();
        PlayerPrefs::Close();
    }

    // A run of `procedure` in the given direction opened on the step screen at `sequence`, as the
    // navigation panel leaves it.
    void Open(int procedure, bool removal, int sequence = 0) {
        // The procedure and direction are set before the load, which picks the sequence from them.
        // The sequence index comes after ResetAll, since that call restarts the run and would
        // discard it.
        player->SetCurrentProcedureData(procedure);
        player->Update_currentProcedureData_For_OptionalSelection();
        player->isRemovalEnabled = removal;
        ui->ResetAll();
        ui->currentSequenceIndex = sequence;
        // Switching shows the panel and the load fills it. In this fixture they are two calls, and
        // a test that opens the step screen itself has to make both.
        pm->SwitchPanels(P::SequenceContentPanel);
        ui->Load_SequenceContentPanel();
    }
    // Presses forward until the step screen is left.
    void Finish() {
        // The longest sequence here has 8 stops, so 30 presses are plenty; the limit keeps a
        // screen that fails to leave from hanging the test.
        for (int i = 0; i < 30 && pm->currentPanelIndex == static_cast<int>(P::SequenceContentPanel); ++i)
            ui->ContentForwardBut();
    }
    // Searches only the roots of the module scene, which is where the generated content objects
    // are placed.
    GameObject* Object(const std::string& name) {
        GameObject* o = module->FindRoot(name);
        if (!o) ADD_FAILURE() << "no object " << name;
        return o;
    }
    // The panel list is indexed by the value of the identifier, so its order has to match the
    // enum.
    GameObject* Panel(P id) const { return pm->panelList[static_cast<std::size_t>(id)].get(); }
    // The panels shown, by identifier.
    std::vector<P> Shown() const {
        // Reads the active flags instead of currentPanelIndex, because the two can differ: after
        // going back from the end panel the index names a pop-up while only the navigation panel
        // is active.
        std::vector<P> shown;
        for (int i = 0; i < kPanelNameCount; ++i)
            if (pm->panelList[static_cast<std::size_t>(i)]->activeSelf()) shown.push_back(static_cast<P>(i));
        return shown;
    }
    // Step index first, then nested index. The nested index is 0 on a step without nested steps,
    // so {3, 0} is simply step 3.
    std::pair<int, int> Position() const { return {ui->currentContentIndex, ui->nestedContentIndex}; }
    // The name of the content object on show (the nested step's when the step has nested steps).
    std::string OnShow() const { return player->currentObject ? player->currentObject->name : ""; }
    // Indexes the buttons of the current sequence in step order; at() throws if the sequence has
    // fewer steps.
    StepsButton* ButtonAt(std::size_t i) const {
        return ui->currentStepsButList.at(i).butObj->GetComponent<StepsButton>();
    }
    static Text* TextOf(const Ref<Text>& t) { return t.get(); }

    // The step events have no analytics client to go to here; their error lines are kept quiet.
    LogCapture log;
    // Declared before the engine, so it is destroyed after it and the directory outlives
    // everything that may still use it.
    testsupport::TempDir dir;
    ComponentRegistry registry;
    std::unique_ptr<Engine> engine;
    // This pointer and the ones below are borrowed from the scenes and are not to be used once the
    // engine has been reset.
    AppManager* app = nullptr;
    ControlFlowManager* player = nullptr;
    ControlFlowUI* ui = nullptr;
    PanelManager* pm = nullptr;
    Scene* module = nullptr;
};

TEST_F(StepScreen, ForwardWalksNestedStepsThenStepsThenLeavesForTheNextSequence) {
    Open(0, true);
    ASSERT_EQ(player->currentSequenceData->sequenceName, SN::RemoveBaseCover);
    // Five steps make 8 stops, because the third step counts four times, once for each nested
    // step.
    const std::vector<std::pair<std::pair<int, int>, std::string>> walk = {
        {{0, 0}, "c0"},    {{1, 0}, "c1"},    {{2, 0}, "c2_n0"}, {{2, 1}, "c2_n1"},
        {{2, 2}, "c2_n2"}, {{2, 3}, "c2_n3"}, {{3, 0}, "c3"},    {{4, 0}, "c4"}};
    for (std::size_t i = 0; i < walk.size(); ++i) {
        SCOPED_TRACE("press " + std::to_string(i));
        EXPECT_EQ(Position(), walk[i].first);
        EXPECT_EQ(OnShow(), walk[i].second);
        EXPECT_TRUE(Object(walk[i].second)->activeSelf());
        // The flag is expected to be set only on step 2, the one step of the cover with nested
        // steps.
        EXPECT_EQ(ui->isCurrentContentActive, walk[i].first.first == 2);
        // The press after the last stop is left out here, so that leaving the sequence can be
        // checked separately below.
        if (i + 1 < walk.size()) ui->ContentForwardBut();
    }
    ui->ContentForwardBut();
    // Leaving moves the sequence index on at once, although the next sequence is not loaded until
    // the step screen opens again.
    EXPECT_EQ(ui->currentSequenceIndex, 1);
    EXPECT_EQ(Shown(), std::vector<P>{P::NavigationPanel});
    EXPECT_FALSE(Object("c4")->activeSelf());
    // The forward button is hidden on leaving and must return with the next load, which is checked
    // at the end of the test.
    EXPECT_FALSE(ui->content_FrwdButObj->activeSelf());

    // The navigation panel opens the next sequence; it starts on its first step again.
    pm->SwitchPanels(P::SequenceContentPanel);
    ui->Load_SequenceContentPanel();
    EXPECT_EQ(player->currentSequenceData->sequenceName, SN::RemoveBattery);
    EXPECT_TRUE(ui->content_FrwdButObj->activeSelf());
}

TEST_F(StepScreen, BackWalksNestedStepsBackwardsAndEntersAStepAtItsLastNestedStep) {
    Open(0, true);
    // Seven presses cross the 8 stops from {0, 0} to {4, 0}.
    for (int i = 0; i < 7; ++i) ui->ContentForwardBut();
    ASSERT_EQ(Position(), std::make_pair(4, 0));
    // The forward stops in reverse, without the last one. The move from c3 to c2_n3 is the case of
    // interest: step 2 is entered at nested index 3, not 0.
    const std::vector<std::pair<std::pair<int, int>, std::string>> walk = {
        {{3, 0}, "c3"},    {{2, 3}, "c2_n3"}, {{2, 2}, "c2_n2"}, {{2, 1}, "c2_n1"},
        {{2, 0}, "c2_n0"}, {{1, 0}, "c1"},    {{0, 0}, "c0"}};
    for (std::size_t i = 0; i < walk.size(); ++i) {
        SCOPED_TRACE("back " + std::to_string(i));
        ui->Content_BackWardBut();
        EXPECT_EQ(Position(), walk[i].first);
        EXPECT_EQ(OnShow(), walk[i].second);
    }
    // Entered backwards at its last nested step, the step still walks forward to the next one.
    ui->ContentForwardBut();
    ui->ContentForwardBut();
    ui->ContentForwardBut();
    // From {0, 0} three presses pass c1 and c2_n0 and arrive at c2_n1. An index left over from
    // walking backwards would skip nested steps here.
    EXPECT_EQ(Position(), std::make_pair(2, 1));
    ui->ContentForwardBut();
    ui->ContentForwardBut();
    ui->ContentForwardBut();
    // The three presses pass c2_n2 and c2_n3 and arrive at c3.
    EXPECT_EQ(Position(), std::make_pair(3, 0));
}

TEST_F(StepScreen, BackOnTheFirstStepReturnsToNavigationWithTheSequenceHidden) {
    Open(0, true, 1);
    ASSERT_EQ(player->currentSequenceData->sequenceName, SN::RemoveBattery);
    // The first step has nested steps: back walks them before leaving the sequence.
    ui->ContentForwardBut();
    // One press moves within the first step only, from b0_n0 to b0_n1, so the first back press
    // must still stay in the sequence.
    ASSERT_EQ(Position(), std::make_pair(0, 1));
    ui->Content_BackWardBut();
    EXPECT_EQ(Position(), std::make_pair(0, 0));
    EXPECT_EQ(OnShow(), "b0_n0");
    EXPECT_EQ(Shown(), std::vector<P>{P::SequenceContentPanel});

    ui->Content_BackWardBut();
    EXPECT_EQ(Shown(), std::vector<P>{P::NavigationPanel});
    // Going back to navigation keeps the battery selected instead of moving to the sequence before
    // it.
    EXPECT_EQ(ui->currentSequenceIndex, 1);
    // The parent object b0 and the unvisited b1 are checked along with the nested objects, since
    // leaving must hide the whole sequence.
    for (const char* id : {"b0", "b0_n0", "b0_n1", "b1"}) EXPECT_FALSE(Object(id)->activeSelf()) << id;
}

TEST_F(StepScreen, SequencesStartingOrEndingWithNestedStepsWalkThemAll) {
    // The battery starts on a step with nested steps: set up at once, walked before step 1.
    Open(0, true, 1);
    // Set by the load itself, before any button is pressed.
    EXPECT_TRUE(ui->isCurrentContentActive);
    EXPECT_EQ(OnShow(), "b0_n0");
    ui->ContentForwardBut();
    EXPECT_EQ(OnShow(), "b0_n1");
    ui->ContentForwardBut();
    // Two presses use up both nested steps; the second one moves on to step 1 and clears the flag.
    EXPECT_EQ(Position(), std::make_pair(1, 0));
    EXPECT_FALSE(ui->isCurrentContentActive);

    // The coin cell's only step has three nested steps; all are shown before the flow ends.
    Open(0, true, 2);
    std::vector<std::string> shown;
    // Records the object before each press until the panel changes; the limit of 10 stops the loop
    // if it does not.
    while (pm->currentPanelIndex == static_cast<int>(P::SequenceContentPanel) && shown.size() < 10) {
        shown.push_back(OnShow());
        ui->ContentForwardBut();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"k0_n0", "k0_n1", "k0_n2"}));
    // The coin cell is the last sequence of the removal, so the flow ends on the closing panel and
    // not on navigation.
    EXPECT_EQ(Shown(), std::vector<P>{P::ProcedureEndPanel});
}

TEST_F(StepScreen, NestedStepMarkersShowForStepsWithNestedStepsHoweverTheyAreReached) {
    NestedButManager* nested = ui->nestedButManagerRef.get();
    ASSERT_NE(nested, nullptr);
    GameObject* row = nested->nestedParent.get();
    // Counts the active markers, as the button list may hold more markers than the current step
    // needs.
    auto markersShown = [nested] {
        int n = 0;
        for (const Ref<GameObject>& b : nested->buttonList) n += b->activeSelf();
        return n;
    };
    // The battery's first step has 2 nested steps: the markers are there from the start.
    Open(0, true, 1);
    // Opening a sequence, pressing forward and pressing back each have their own check here,
    // because each can be the way a step with nested steps is reached.
    EXPECT_TRUE(row->activeSelf());
    EXPECT_EQ(markersShown(), 2);
    ui->ContentForwardBut();
    ui->ContentForwardBut();
    EXPECT_FALSE(row->activeSelf()) << "step 1 has none";
    ui->Content_BackWardBut();
    EXPECT_TRUE(row->activeSelf()) << "entered backwards";
    EXPECT_EQ(markersShown(), 2);

    // The cover's third step has 4; leaving the sequence takes the markers away.
    Open(0, true, 0);
    // The run before ended with the markers showing, so this also proves that opening a step
    // without nested steps hides them.
    EXPECT_FALSE(row->activeSelf());
    ui->ContentForwardBut();
    ui->ContentForwardBut();
    EXPECT_TRUE(row->activeSelf());
    // Two presses lead from c0 to c2_n0, and the count changes from the battery's 2 to 4.
    EXPECT_EQ(markersShown(), 4);
    Finish();
    EXPECT_FALSE(row->activeSelf());
}

// Opening the step screen swaps the cameras straight away, but closing it swaps them back only
// after some frames.
TEST_F(StepScreen, TheStepScreenTurnsTheArViewOnAndClosingTurnsItOffOnceTheDataSetsAreOut) {
    GameObject* arCamera = player->arCameraObj.get();
    GameObject* uiCamera = player->uICameraObj.get();
    ASSERT_NE(arCamera, nullptr);
    ASSERT_NE(uiCamera, nullptr);
    Open(0, true, 0);
    EXPECT_TRUE(arCamera->activeSelf());
    EXPECT_FALSE(uiCamera->activeSelf());
    ui->ContentProcedurecloseBut();
    EXPECT_TRUE(arCamera->activeSelf()) << "still on until the data sets are out";
    // The clock moves by hand, so nothing deferred happens until these frames run.
    for (int i = 0; i < 3; ++i) {
        engine->manualClock()->Advance(0.02);
        engine->Frame();
    }
    EXPECT_FALSE(arCamera->activeSelf());
    EXPECT_TRUE(uiCamera->activeSelf());
}

// The battery is the middle one of three sequences, so it has index 1 in both directions even
// though installation runs in reverse.
TEST_F(StepScreen, SkipLeavesAnOptionalSequenceForTheNextOneInBothDirections) {
    struct Case {
        bool removal;
        int index;  // the battery's position in the flow
        bool skipShown;
    } cases[] = {{true, 1, true}, {false, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removal ? "removal" : "installation");
        Open(0, c.removal, c.index);
        ASSERT_EQ(player->currentSequenceData->sequenceName,
                  c.removal ? SN::RemoveBattery : SN::InstallBattery);
        EXPECT_EQ(ui->optionalSeqButObj->activeSelf(), c.skipShown);
        ui->ContentForwardBut();
        // The press went from b0_n0 to b0_n1. That is still step 0, so the skip button has to
        // stay.
        EXPECT_TRUE(ui->optionalSeqButObj->activeSelf()) << "the first step's nested steps";
        ui->ContentForwardBut();
        EXPECT_FALSE(ui->optionalSeqButObj->activeSelf()) << "only on the first step";
        ui->Content_BackWardBut();
        EXPECT_TRUE(ui->optionalSeqButObj->activeSelf());
        ui->OptionalSequenceBut();
        // Skipping counts the sequence as passed: from index 1 the run goes to 2, by way of the
        // navigation panel like an ordinary finish.
        EXPECT_EQ(ui->currentSequenceIndex, c.index + 1);
        EXPECT_EQ(Shown(), std::vector<P>{P::NavigationPanel});
        EXPECT_FALSE(Object("b0_n0")->activeSelf());
    }
    // Not offered on a sequence that is not optional.
    Open(0, true, 0);
    EXPECT_FALSE(ui->optionalSeqButObj->activeSelf());
}

// A removal ends on the end panel for both procedures. An installation ends on the diagnostics
// panel, or on the system-board diagnostics for the second procedure.
TEST_F(StepScreen, TheLastStepOfTheFlowEndsOnThePanelOfItsDirectionAndProcedure) {
    struct Case {
        const char* what;
        int procedure;
        bool removal;
        P end;
    } cases[] = {
        {"removal of the battery", 0, true, P::ProcedureEndPanel},
        {"removal of the system board", 1, true, P::ProcedureEndPanel},
        {"installation of the battery", 0, false, P::DiagnosticPanel},
        {"installation of the system board", 1, false, P::ProcedureDiagonsticPanel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Index 2 is the last of the three sequences in either direction, so finishing it ends the
        // flow.
        Open(c.procedure, c.removal, 2);
        Finish();
        EXPECT_EQ(Shown(), std::vector<P>{c.end});
        // Past the end, the index equals the number of sequences, one more than the last valid
        // index. The checks below depend on that state.
        EXPECT_EQ(ui->currentSequenceIndex, 3);
        // EndPanel works out the panel from the current run, so it has to agree with where the
        // presses led.
        EXPECT_EQ(ControlFlowUI::EndPanel(), c.end);
        // The sequence forward button past the end leads to the same panel.
        pm->SwitchPanels(P::NavigationPanel);
        ui->Sequence_ForWardBut();
        EXPECT_EQ(Shown(), std::vector<P>{c.end});
    }
}

TEST_F(StepScreen, CloseLeavesForTheProcedureListAndRestartsTheFlow) {
    Open(0, true, 1);
    // Moves to b0_n1, so that closing happens partway through a step and has a nested object to
    // hide.
    ui->ContentForwardBut();
    ASSERT_TRUE(player->isVideoAllowedToPlay);
    ui->ContentProcedurecloseBut();
    EXPECT_EQ(Shown(), std::vector<P>{P::ProcedurePanel});
    EXPECT_EQ(ui->currentSequenceIndex, 0);
    // Showing a step allowed the video to play, and closing has to withdraw that again.
    EXPECT_FALSE(player->isVideoAllowedToPlay);
    EXPECT_FALSE(Object("b0_n1")->activeSelf());

    // The run starts again from its first sequence; ResetAll also forgets the option choices.
    player->procedureOptionsChooseList["Battery"] = 1;
    ui->currentContentIndex = 3;
    ui->ResetAll();
    EXPECT_EQ(ui->currentContentIndex, 0);
    EXPECT_TRUE(player->procedureOptionsChooseList.empty());
}

TEST_F(StepScreen, ClosingPanelsReturnToNavigationWithTheLastSequenceSelected) {
    // Removal: back from the end panel.
    Open(0, true, 2);
    Finish();
    ASSERT_EQ(Shown(), std::vector<P>{P::ProcedureEndPanel});
    // Finishing left the index at 3. Going back makes it 2, so the navigation panel has a valid
    // sequence selected again.
    ui->ProcedureEnd_BackwardBut();
    EXPECT_EQ(ui->currentSequenceIndex, 2);
    // The panel index names the pop-up, yet the only active panel is navigation; this is why both
    // are compared.
    EXPECT_EQ(pm->currentPanelIndex, static_cast<int>(P::ProcedureEndPopUpPanel));
    EXPECT_EQ(Shown(), std::vector<P>{P::NavigationPanel});

    // Installation of the system board: system-board diagnostics, diagnostics, end panel, then
    // back through both diagnostics panels.
    Open(1, false, 2);
    Finish();
    ASSERT_EQ(Shown(), std::vector<P>{P::ProcedureDiagonsticPanel});
    // The panels are fetched as components because their own forward and back buttons are pressed
    // below, not those of the step controller.
    auto* board = Panel(P::ProcedureDiagonsticPanel)->GetComponent<ProcedureDiagontisticsPanelUI>();
    auto* diagnostics = Panel(P::DiagnosticPanel)->GetComponent<DiagnosticsPanelUI>();
    ASSERT_NE(board, nullptr);
    ASSERT_NE(diagnostics, nullptr);
    board->FrwdBut();
    EXPECT_EQ(Shown(), std::vector<P>{P::DiagnosticPanel});
    diagnostics->FrwdBut();
    EXPECT_EQ(Shown(), std::vector<P>{P::ProcedureEndPanel});
    ui->ProcedureEnd_BackwardBut();
    EXPECT_EQ(Shown(), std::vector<P>{P::DiagnosticPanel});
    // Moving between closing panels leaves the index past the end; it drops to 2 only when
    // navigation is reached from the first of them.
    EXPECT_EQ(ui->currentSequenceIndex, 3);
    diagnostics->BackWardBut();
    EXPECT_EQ(Shown(), std::vector<P>{P::ProcedureDiagonsticPanel});
    EXPECT_EQ(ui->currentSequenceIndex, 3);
    board->BackWardBut();
    EXPECT_EQ(Shown(), std::vector<P>{P::NavigationPanel});
    EXPECT_EQ(ui->currentSequenceIndex, 2);

    // Installation of another part: the diagnostics panel returns to navigation itself.
    Open(0, false, 2);
    Finish();
    ASSERT_EQ(Shown(), std::vector<P>{P::DiagnosticPanel});
    // The same button as above has another target here: for the battery there are no system-board
    // diagnostics in between.
    diagnostics->BackWardBut();
    EXPECT_EQ(Shown(), std::vector<P>{P::NavigationPanel});
    EXPECT_EQ(ui->currentSequenceIndex, 2);
}

TEST_F(StepScreen, InstallAfterRemovalStartsTheInstallationFromItsFirstSequence) {
    Open(0, true, 2);
    Finish();
    ASSERT_EQ(Shown(), std::vector<P>{P::ProcedureEndPanel});
    auto* navigation = Panel(P::NavigationPanel)->GetComponent<NaviagtionPanelUI>();
    ASSERT_NE(navigation, nullptr);
    auto* strip = navigation->navigationContent->GetComponent<RectTransform>();
    // Moved away from its start, so that the zero expected after InstallBut shows a real reset.
    strip->anchoredPosition = {-900, 0};
    ui->InstallBut();
    EXPECT_EQ(strip->anchoredPosition.x, 0) << "the strip is back at its start";
    EXPECT_EQ(ui->currentSequenceIndex, 0);
    EXPECT_FALSE(player->isRemovalEnabled);
    EXPECT_EQ(Shown(), std::vector<P>{P::NavigationPanel});
    // InstallBut stops at navigation, so the step screen has to be opened before the current
    // sequence becomes an installation one.
    pm->SwitchPanels(P::SequenceContentPanel);
    ui->Load_SequenceContentPanel();
    // Installation reverses the removal order, so the coin cell, last to come out, is first to go
    // in.
    EXPECT_EQ(player->currentSequenceData->sequenceName, SN::InstallCoinCellBattery);

    // The removal button turns the run back to removal at once, its first step already counted so.
    ui->RemovalBut();
    EXPECT_TRUE(player->isRemovalEnabled);
    // Unlike InstallBut above, this is expected to change the current sequence without the step
    // screen being loaded again.
    EXPECT_EQ(player->currentSequenceData->sequenceName, SN::RemoveBaseCover);
}

TEST_F(StepScreen, StepButtonsFollowTheStepsAndMarkTheStepOnShow) {
    Open(0, true, 0);
    auto* row = ui->contentButParent->GetComponent<HorizontalLayoutGroup>();
    ASSERT_NE(row, nullptr);
    // The spacing depends on the number of steps: 70 for these five and 30 for the battery's six,
    // checked below.
    EXPECT_EQ(row->spacing, 70) << "5 steps";
    ASSERT_EQ(ui->currentStepsButList.size(), 5u);
    for (std::size_t i = 0; i < kCover.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ui->currentStepsButList[i].stepsInfo, kCover[i].kind);
        EXPECT_EQ(ButtonAt(i)->orderNumber, static_cast<int>(i));
        // The position among siblings is what the layout group follows, so it must match the step
        // order and not the order in which the buttons were made.
        EXPECT_EQ(ui->currentStepsButList[i].butObj->GetSiblingIndex(), static_cast<int>(i));
        EXPECT_TRUE(ui->currentStepsButList[i].butObj->activeSelf());
    }
    // The full button list is larger than the current one, or may be; buttons without a step in
    // this sequence must stay hidden.
    int shownButtons = 0;
    for (const StepsButData& e : ui->stepsButtonList) shownButtons += e.butObj->activeSelf();
    EXPECT_EQ(shownButtons, 5);

    // Step 3 of 5: three passed, the fourth on show, the last to come.
    for (int i = 0; i < 6; ++i) ui->ContentForwardBut();
    // Six presses: c1, then c2_n0 to c2_n3, then c3. Nested steps move the position but do not add
    // buttons.
    ASSERT_EQ(Position(), std::make_pair(3, 0));
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        StepsButton* b = ButtonAt(i);
        // Steps before the current index use the selected picture, index 3 the highlighted one and
        // index 4 the default one.
        const auto& want = i < 3 ? b->selectedSprite : i == 3 ? b->highlightSpr : b->defaultSprite;
        EXPECT_EQ(b->butImg->sprite, want);
        EXPECT_EQ(b->highLightSprite->activeSelf(), i == 3);
    }

    // Six steps, two of one kind: spacing 30 and a button of its own for each step.
    Open(0, true, 1);
    EXPECT_EQ(row->spacing, 30) << "6 steps";
    ASSERT_EQ(ui->currentStepsButList.size(), 6u);
    // Steps 0 and 1 are both of kind Screw, so a single button per kind would make them share one
    // object.
    EXPECT_NE(ui->currentStepsButList[0].butObj, ui->currentStepsButList[1].butObj);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(ui->currentStepsButList[i].butObj->GetSiblingIndex(), static_cast<int>(i)) << i;
    // Two presses are needed to reach step 1, because step 0 has two nested steps.
    ui->ContentForwardBut();
    ui->ContentForwardBut();
    EXPECT_EQ(ButtonAt(0)->butImg->sprite, ButtonAt(0)->selectedSprite);
    EXPECT_EQ(ButtonAt(1)->butImg->sprite, ButtonAt(1)->highlightSpr);
    // The second Screw button already exists by now, so opening the battery again must reuse it
    // and leave the count unchanged.
    const std::size_t built = ui->stepsButtonList.size();
    Open(0, true, 1);
    EXPECT_EQ(ui->stepsButtonList.size(), built) << "the extra button is built once";
}

TEST_F(StepScreen, StepTextsCautionAndTagComeFromTheStepOnShow) {
    Open(0, true, 1);
    EXPECT_EQ(TextOf(ui->currentProcedureTxt)->text, "BATTERY");
    EXPECT_EQ(TextOf(ui->currentSequenceTxt)->text, "RemoveBattery");
    // While a nested step is on show its own title is used, in capitals: "sub 0" and not "title
    // b0".
    EXPECT_EQ(TextOf(ui->currentStepNameTxt)->text, "SUB 0");
    EXPECT_FALSE(ui->caustionPanel->activeSelf());
    for (int i = 0; i < 2; ++i) ui->ContentForwardBut();
    EXPECT_EQ(TextOf(ui->currentStepNameTxt)->text, "TITLE B1");
    EXPECT_EQ(TextOf(ui->sequenceTxt)->text, "do b1");
    // Step b1 is the only one with a caution. The check before it and the one after it make sure
    // the panel opens and closes with that step.
    EXPECT_TRUE(ui->caustionPanel->activeSelf());
    EXPECT_EQ(TextOf(ui->caustionTxt)->text, "Hot surface");
    ui->ContentForwardBut();
    EXPECT_FALSE(ui->caustionPanel->activeSelf());
    EXPECT_EQ(TextOf(ui->caustionTxt)->text, "");
    EXPECT_EQ(TextOf(ui->precaustionDataTxt)->text, "");
    Finish();
    // Finish has left the step screen, but the current content is still the last step, so its
    // texts can be read here.
    ASSERT_EQ(player->currentContent->stepsInfo, SS::Cause);
    EXPECT_EQ(TextOf(ui->precaustionDataTxt)->text, "do b5");
    // Goes from b5 back to b4, which is not a Cause step, so the precaution text has to be
    // emptied.
    ui->Content_BackWardBut();
    ASSERT_NE(player->currentContent->stepsInfo, SS::Cause);
    EXPECT_EQ(TextOf(ui->precaustionDataTxt)->text, "") << "the precaution goes with its step";

    // Every text of the shared tag shows the sequence's tag text.
    GameObject* label = GameObject::Create("Label", player->tagContentObj.get());
    // Adds a second kind of text under the tag object, one that the scene builder did not place
    // there.
    label->AddComponent<Text>();
    // The flag is set on the loaded step directly, as none of the steps in the module JSON is a
    // tag step. EnableContent is then called to show that step again.
    player->currentContentList->at(5).isTag = true;
    player->EnableContent(5, 0);
    const std::vector<Text*> texts = player->tagContentObj->GetComponentsInChildren<Text>(true);
    // The sizes are compared first, so a text that the controller did not collect fails even if
    // its content happens to match.
    ASSERT_EQ(ui->tagnameTxt.size(), texts.size());
    for (Text* t : texts) EXPECT_EQ(t->text, "Tag RemoveBattery") << t->gameObject()->name;
}

TEST_F(StepScreen, EndPanelShowsTheMessageMarginsAndButtonsOfTheFlow) {
    auto* end = Panel(P::ProcedureEndPanel)->GetComponent<ProcedureEndPanelUI>();
    ASSERT_NE(end, nullptr);
    // Switched off beforehand, so the check at the end of the loop would notice if the load turned
    // it on.
    end->menuButOb->SetActive(false);
    struct Case {
        bool removal;
        std::string message;
        RectOffset padding;
        bool install, mainMenu, rate;
    } cases[] = {
        {true, "Removal of part is now complete", {200, 200, 200, 0}, true, false, false},
        {false,
         "Congratulations," + std::string(36, ' ') + "The procedure is now complete",
         {0, 0, 200, 0},
         false,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removal ? "removal" : "installation");
        // The direction is set directly, without a run, because it is the only input that differs
        // between the two cases.
        player->isRemovalEnabled = c.removal;
        pm->SwitchPanels(P::ProcedureEndPanel);
        end->LoadProcedureEndPanelUI();
        EXPECT_EQ(end->messageTxt->text, c.message);
        const RectOffset& p = end->butGroup->padding;
        // The margins are copied into lists in the order left, right, top, bottom, so one
        // comparison covers all four and prints them together on failure.
        EXPECT_EQ((std::vector<float>{p.left, p.right, p.top, p.bottom}),
                  (std::vector<float>{c.padding.left, c.padding.right, c.padding.top, c.padding.bottom}));
        // Removal offers only the install button, and installation offers only the main menu and
        // rating buttons. Running both cases on the same panel also shows that the second load
        // undoes the first.
        EXPECT_EQ(end->installButObj->activeSelf(), c.install);
        EXPECT_EQ(end->mainmenuBut->activeSelf(), c.mainMenu);
        EXPECT_EQ(end->rateBut->activeSelf(), c.rate);
        EXPECT_FALSE(end->menuButOb->activeSelf()) << "the menu button is the scene's to show";
    }
}

TEST_F(StepScreen, RatingIsReachedFromTheEndPanelAndLeadsBackToIt) {
    auto* end = Panel(P::ProcedureEndPanel)->GetComponent<ProcedureEndPanelUI>();
    auto* rate = Panel(P::RateUsPanel)->GetComponent<RateUsPanelUI>();
    ASSERT_NE(end, nullptr);
    ASSERT_NE(rate, nullptr);
    player->isRemovalEnabled = false;
    pm->SwitchPanels(P::ProcedureEndPanel);
    // The end panel is in landscape and the rating panel in portrait, so each switch between them
    // has to turn the screen as well.
    ASSERT_EQ(Screen::orientation(), ScreenOrientation::LandscapeLeft);
    end->RateUsBut();
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::Portrait);
    EXPECT_EQ(Shown(), std::vector<P>{P::RateUsPanel});
    rate->BackBut();
    EXPECT_EQ(Shown(), std::vector<P>{P::ProcedureEndPanel});
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::LandscapeLeft);

    // The main menu turns the screen upright before the main scene comes back.
    end->MainMenuBut();
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::Portrait);
}

TEST_F(StepScreen, RatingIsConfirmedOnThePanelsOwnPopUpAndReturnsToTheEndPanel) {
    auto* rate = Panel(P::RateUsPanel)->GetComponent<RateUsPanelUI>();
    ASSERT_NE(rate, nullptr);
    // The panel's notification service stays out of the way until the panel is first shown.
    EXPECT_EQ(NotificationUIManager::Instance.get(), nullptr);
    pm->SwitchPanels(P::RateUsPanel);
    // The switch only shows the panel; the load is called separately, as for the step screen.
    rate->LoadUI();
    NotificationUIManager* notifier = NotificationUIManager::Instance.get();
    ASSERT_NE(notifier, nullptr);
    // The notifier must sit under the rating panel itself, so that its pop-up belongs to that
    // panel.
    EXPECT_EQ(notifier->gameObject()->parent(), Panel(P::RateUsPanel));

    // The rating and the edited text are both given before the submit button is checked.
    rate->RateStartBut(3);
    rate->rateInputField->SetText("Clear steps");
    rate->TagInputField_OnEndEdit();
    ASSERT_TRUE(rate->submitBut->interactable);
    // Pressing rate only opens the confirmation; the success pop-up must wait for the first button
    // of the notification.
    rate->RateButton();
    ASSERT_TRUE(notifier->notificationMessageObject->activeInHierarchy());
    EXPECT_EQ(notifier->notificationHeaderTxt->text, "Confirm Submission");
    notifier->firstButton->GetComponent<Button>()->onClick.Invoke();
    EXPECT_FALSE(notifier->notificationMessageObject->activeSelf());
    EXPECT_TRUE(rate->rateSuccessPopUpObj->activeInHierarchy());
    // No button leads back from the success pop-up here, so the clock is moved on until the panel
    // changes by itself. At 0.1 a frame, 25 frames allow 2.5 seconds at most.
    for (int i = 0; i < 25 && pm->currentPanelIndex == static_cast<int>(P::RateUsPanel); ++i) {
        engine->manualClock()->Advance(0.1);
        engine->Frame();
    }
    EXPECT_EQ(Shown(), std::vector<P>{P::ProcedureEndPanel});
}

TEST_F(StepScreen, EveryStepKindHasItsOwnPictureInEachState) {
    // Keeps the pixels of every picture made so far, so each new one is compared with all kinds
    // and states before it, not just with its neighbours.
    std::vector<std::vector<std::uint8_t>> seen;
    for (int k = 0; k < kSequenceStepsCount; ++k) {
        SCOPED_TRACE(EnumName(static_cast<SS>(k)));
        for (auto state :
             {StepIcons::State::Default, StepIcons::State::Selected, StepIcons::State::Highlight}) {
            auto sprite = StepIcons::Icon(static_cast<SS>(k), state);
            ASSERT_TRUE(sprite && sprite->texture);
            const auto& px = sprite->texture->pixels();
            // Four bytes per pixel, with the alpha value last, which the two offsets below depend
            // on.
            ASSERT_EQ(px.size(), static_cast<std::size_t>(StepIcons::kSize * StepIcons::kSize * 4));
            // A disc: opaque in the middle, clear in the corners.
            EXPECT_EQ(px[3], 0);
            // The alpha byte of the pixel in column 10 of the middle row: row times width plus
            // column, times 4, plus 3. It lies near the left edge, so the disc must reach almost
            // that far.
            EXPECT_EQ(px[((StepIcons::kSize / 2) * StepIcons::kSize + 10) * 4 + 3], 255);
            for (const auto& other : seen) EXPECT_NE(px, other);
            seen.push_back(px);
        }
    }
}

// Needs neither the module nor the panels, so it uses a bare engine with one scene and connects
// the picture and name by hand before LoadUI fills them.
TEST(OptionSequenceBoxTest, ShowsTheVariantsPictureAndName) {
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.CreateScene("Options");
    GameObject* tile = GameObject::Create("Tile", scene);
    auto* box = tile->AddComponent<OptionSequenceBox>();
    box->sequneceImg = GameObject::Create("Img", tile)->AddComponent<Image>();
    box->sequnceName = GameObject::Create("Name", tile)->AddComponent<Text>();
    OptionsSequenceData variant;
    variant.sequenceNameVal = "2.5 inch drive";
    variant.subSequenceSpr = StepIcons::Icon(SS::Screw, StepIcons::State::Default);
    box->LoadUI(variant);
    EXPECT_EQ(box->sequneceImg->sprite, variant.subSequenceSpr);
    EXPECT_EQ(box->sequnceName->text, "2.5 inch drive");
}

}  // namespace
