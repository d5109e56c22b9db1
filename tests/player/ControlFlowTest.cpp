/*
 * Checks how the player turns module data and scene records into an ordered list of sequences, and
 * what it shows for each step. The fixture builds the scene from JSON, hands the parsed module
 * data to the app manager and lets SetDataSource join the two. A flow is then set up in a fixed
 * order: choose the procedure, apply the stored option, build the removal or install list, pick a
 * sequence, and show a step. There is no AR tracker here, so tests that need a found target set
 * isTargetFound themselves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppManager.h"
#include "core/Debug.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SceneFile.h"
#include "formats/SequenceSteps.h"
#include "kit/ConstantVariable.h"
#include "kit/FullScreenVideoPlayer.h"
#include "localisation/LanguageManager.h"
#include "platform/device/Device.h"
#include "player/flow/ControlFlowManager.h"
#include "player/marks/ContentTextTag.h"
#include "player/scene/PlayerComponents.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "support/AnalyticsEvents.h"
#include "support/AppClassState.h"
#include "support/TestSupport.h"
#include "ui/Image.h"
#include "ui/Text.h"
#include "video/MediaPlayer.h"

namespace {

using SN = SequenceNames;

// A plain record: one step with its own content object.
std::string Plain(SN name, const std::string& object) {
    // The enum value is written as its number. Remove and install records of the same part are
    // given the same object, so both directions show the same content.
    return R"({"sequenceName": )" + std::to_string(static_cast<int>(name)) +
           R"(, "contentList": [{"stepTxt": "step", "contentObj": {"$ref": ")" + object + R"("}}]})";
}

// The battery removal: a plain tagged step, a step with two nested steps, a Cause step, a Video2
// step; it has a model target, an outline and a depth mask, and is optional.
std::string BatteryRemoval() {
    // The step order is what the tests index: 0 is tagged, with extra content and an outline; 1
    // holds two nested steps and is tagged while they are not; 2 is the Cause step and 3 the
    // Video2 step. The step kinds come from the enum, so they follow it if its values change.
    return R"({"sequenceName": )" + std::to_string(static_cast<int>(SN::RemoveBattery)) +
           R"(, "isoptional": true, "procedureObj": {"$ref": "target"},
  "outerLineObj": {"$ref": "outline"}, "depthMaskObj": {"$ref": "mask"}, "isDepthMaskEnable": true,
  "contentList": [
    {"stepsInfo": 0, "contentObj": {"$ref": "s0"}, "extraContent": {"$ref": "x0"}, "isTag": true,
     "isOuterLineAvailable": true},
    {"stepsInfo": 0, "contentObj": {"$ref": "s1"}, "isNestedStepsAvailable": true, "isTag": true,
     "nestedContentList": [{"stepsInfo": 1, "contentObj": {"$ref": "n0"}}, {"stepsInfo": 2, "contentObj": {"$ref": "n1"}}]},
    {"stepsInfo": )" +
           std::to_string(static_cast<int>(SequenceSteps::Cause)) + R"(, "contentObj": {"$ref": "s2"}},
    {"stepsInfo": )" +
           std::to_string(static_cast<int>(SequenceSteps::Video2)) + R"(, "contentObj": {"$ref": "s3"}}]})";
}

// Each object has the same id and name and is a root, so a name is enough to find what a record
// refers to.
std::string ModuleScene() {
    std::string objects;
    // Each entry ends in a comma, which is right because the Data object always follows them in
    // the list.
    for (const char* id : {"s0", "x0", "s1", "n0", "n1", "s2", "s3", "target", "outline", "mask", "a", "b",
                           "c", "d", "e", "f"})
        objects += std::string(R"({"id": ")") + id + R"(", "name": ")" + id + R"("},)";
    // There is no record for the speaker although procedure 1 of the module data lists it; the
    // test on left-out flow members relies on that gap.
    std::vector<std::string> records = {
        BatteryRemoval(),
        Plain(SN::InstallBattery, "b"),
        Plain(SN::RemoveBaseCover, "a"),
        Plain(SN::InstallBaseCover, "a"),
        Plain(SN::RemoveHardDrive, "c"),
        Plain(SN::InstallHardDrive, "c"),
        Plain(SN::RemoveSSD, "d"),
        Plain(SN::InstallSSD, "d"),
        Plain(SN::RemovememoryModules, "e"),
        Plain(SN::InstallMemoryModules, "e"),
        Plain(SN::RemoveCoinCellBattery, "f"),
        Plain(SN::InstallCoinCellBattery, "f"),
    };
    std::string list;
    for (const std::string& r : records) list += (list.empty() ? "" : ",") + r;
    // The tilt angle of 30 comes back in the expected rotation of the tag. The two empty
    // procedureUI entries belong to the two procedures by position.
    return R"({"objects": [)" + objects + R"(
        {"name": "Data", "components": [
          {"type": "SequenceDataSource", "fields": {"sequenceList": [)" +
           list + R"(]}},
          {"type": "ProcedureDataSource", "fields": {"tiltAngle": 30, "procedureUI": {"procedureUIList": [{}, {}]}}}]}]})";
}

// Procedure 0: cover (1), battery (27) with two options (hard drive 3 | SSD 5 and memory 6), coin
// cell (17). Procedure 1: cover, speaker (9, which the scene lacks), coin cell.
const char* kModuleData = R"({"modelName": "AB 12", "languageList": [
  {"languageId": 0, "languageName": "English", "sequenceList": [
     {"sequneceName": "Battery", "sequenceId": 27, "tagName": "Battery tag", "removeVideoURl": "RemoveBattery",
      "removeStepList": [{"stepTxt": "Lift", "stepURl": "Lift"},
                         {"stepTxt": "Screws", "isNestedStep": true,
                          "nestedStepList": [{"stepTxt": "Screw 1", "stepURl": "Screw1"}, {"stepTxt": "Screw 2", "stepURl": "Screw2"}]},
                         {"stepTxt": "Careful", "stepInforTxt": "Mind the cable", "stepURl": "Cause"},
                         {"stepTxt": "Watch", "stepURl": "Watch"}]}],
   "procedureList": [
     {"procedureName": "Battery", "procedureId": 23, "sequnenceList": [
        {"sequenecName": "Cover", "sequenceId": 1},
        {"sequenecName": "Battery", "sequenceId": 27, "optionSeqList": [
           {"optionSeqList": [{"sequenceId": 3}]}, {"optionSeqList": [{"sequenceId": 5}, {"sequenceId": 6}]}]},
        {"sequenecName": "Coin cell", "sequenceId": 17}]},
     {"procedureName": "Speaker", "procedureId": 0, "sequnenceList": [
        {"sequenceId": 1}, {"sequenceId": 9}, {"sequenceId": 17}]}]}]})";

// Unlike a full player scene, the player here is created by hand and given just the objects these
// tests look at: a tag, a full-screen video and a sequence video.
class ControlFlow : public ::testing::Test {
protected:
    ControlFlow() {
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        AnalyticsEvents::ResetForTests();
        FileSystem::SetPersistentDataPath(dir.path());
        // The preferences live in the temporary directory, so no choice stored by another run can
        // reach a test. They are closed again in the destructor.
        PlayerPrefs::Open(dir.path() / "PlayerPrefs.json");
        RegisterEngineComponents(registry);
        RegisterPlayerComponents(registry);
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        Scene& managers = engine->CreateScene("Managers");
        app = GameObject::Create("AppManager", managers)->AddComponent<AppManager>();
        GameObject::Create("LanguageManager", managers)->AddComponent<LanguageManager>();
        GameObject::Create("AnalyticsEvents", managers)->AddComponent<AnalyticsEvents>();
        player = GameObject::Create("ControlFlowManager", managers)->AddComponent<ControlFlowManager>();
        // The module data gives only a name for a clip, such as Watch. The full address is this
        // prefix, the name and ".mp4".
        player->videoDirpath = "https://clips.example/AB/";
        tag = GameObject::Create("TagContentObj", managers);
        player->tagContentObj = tag;
        GameObject* video = GameObject::Create("FullScreenVideo", managers);
        // The right side of the assignment is evaluated first under C++17 rules, so the
        // MediaPlayer is added before the FullScreenVideoPlayer that is to use it.
        video->AddComponent<FullScreenVideoPlayer>()->videoPlayer = video->AddComponent<MediaPlayer>();
        player->videoContentObj = video;
        player->sequenceVideoObj = GameObject::Create("SequenceVideo", managers);
        Input::SetAcceleration({0, -1, 0});

        std::string error;
        // The scene with its data sources has to exist, and the module data must be in the app
        // manager, before SetDataSource joins them below.
        module = &engine->CreateScene("Module");
        EXPECT_TRUE(SceneFile::Build(ModuleScene(), *module, registry, nullptr, &error)) << error;
        auto parsed = ModelSourceData::Parse(kModuleData);
        EXPECT_TRUE(parsed) << parsed.ErrorText();
        if (parsed) app->modelSourceData = *parsed;
        // A failed join leaves its reason in lastMergeError. The check is not fatal, since a
        // constructor cannot use ASSERT.
        EXPECT_TRUE(player->SetDataSource()) << player->lastMergeError;
    }
    ~ControlFlow() override {
        Input::SetAcceleration({0, -1, 0});
        // Dropped before the shared state is reset and the preferences are closed, so no component
        // is left that could still use them.
        engine.reset();
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        AnalyticsEvents::ResetForTests();
        PlayerPrefs::Close();
    }

    // Turns the list of pointers into names, which can be compared with a flow and are readable
    // when a check fails. It expects no null entries.
    std::vector<SN> Listed() const {
        std::vector<SN> names;
        for (const SequenceData* d : player->currentSequenceList) names.push_back(d->sequenceName);
        return names;
    }
    // Looks at root objects only, first in the module scene and then among the managers, so a
    // child such as a label cannot be found this way.
    GameObject* Object(const std::string& name) {
        if (GameObject* o = module->FindRoot(name)) return o;
        GameObject* o = engine->GetSceneByName("Managers")->FindRoot(name);
        if (!o) ADD_FAILURE() << "no object " << name;
        return o;
    }
    // Opens the battery removal on its own (its position in the removal flow with option 0).
    void ShowBattery() {
        // With no option stored the removal flow is cover, battery, hard drive, coin cell, so the
        // battery is at index 1. The option must be applied before the list is built, as the list
        // is made from the resulting flow.
        player->SetCurrentProcedureData(0);
        player->Update_currentProcedureData_For_OptionalSelection();
        player->SetCurrentSequencList(true);
        player->SetCurrentSequenceData(1);
        // A fatal check inside a helper ends only the helper; the calling test goes on.
        ASSERT_EQ(player->currentSequenceData->sequenceName, SN::RemoveBattery);
    }
    // Moves the clock first and then runs the frame, so each frame already sees the new time. The
    // step is in seconds.
    void Frames(int count, double step) {
        for (int i = 0; i < count; ++i) {
            engine->manualClock()->Advance(step);
            engine->Frame();
        }
    }
    static int Count(const LogCapture& log, const std::string& fragment) {
        int n = 0;
        for (const Debug::Line& l : log.Lines()) n += l.text.find(fragment) != std::string::npos;
        return n;
    }

    // Declared first among the members and so destroyed last, after all that may have files in it.
    testsupport::TempDir dir;
    ComponentRegistry registry;
    std::unique_ptr<Engine> engine;
    AppManager* app = nullptr;
    ControlFlowManager* player = nullptr;
    GameObject* tag = nullptr;
    Scene* module = nullptr;
};

// The install flow is the removal flow turned round, with each Remove replaced by its Install.
// With option 1 the removal takes SSD and then memory after the battery, so the install puts
// memory back before SSD.
TEST_F(ControlFlow, FlowsFollowTheOptionChosenInBothDirections) {
    struct Case {
        const char* what;
        // Since -1 marks "nothing stored", the case of a negative stored value uses -7. That value
        // and 2, which is past the two options, both fall back to option 0.
        int choice;  // -1: none stored
        std::vector<SN> removal, install;
    } cases[] = {
        {"no choice",
         -1,
         {SN::RemoveBaseCover, SN::RemoveBattery, SN::RemoveHardDrive, SN::RemoveCoinCellBattery},
         {SN::InstallCoinCellBattery, SN::InstallHardDrive, SN::InstallBattery, SN::InstallBaseCover}},
        {"option 0",
         0,
         {SN::RemoveBaseCover, SN::RemoveBattery, SN::RemoveHardDrive, SN::RemoveCoinCellBattery},
         {SN::InstallCoinCellBattery, SN::InstallHardDrive, SN::InstallBattery, SN::InstallBaseCover}},
        {"option 1",
         1,
         {SN::RemoveBaseCover, SN::RemoveBattery, SN::RemoveSSD, SN::RemovememoryModules,
          SN::RemoveCoinCellBattery},
         {SN::InstallCoinCellBattery, SN::InstallMemoryModules, SN::InstallSSD, SN::InstallBattery,
          SN::InstallBaseCover}},
        {"beyond the options",
         2,
         {SN::RemoveBaseCover, SN::RemoveBattery, SN::RemoveHardDrive, SN::RemoveCoinCellBattery},
         {SN::InstallCoinCellBattery, SN::InstallHardDrive, SN::InstallBattery, SN::InstallBaseCover}},
        {"negative",
         -7,
         {SN::RemoveBaseCover, SN::RemoveBattery, SN::RemoveHardDrive, SN::RemoveCoinCellBattery},
         {SN::InstallCoinCellBattery, SN::InstallHardDrive, SN::InstallBattery, SN::InstallBaseCover}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Choices outlive a change of procedure, so the one from the case before has to be
        // removed.
        player->procedureOptionsChooseList.clear();
        // Battery is the name of both the procedure and its sequence with options in the module
        // data.
        if (c.choice != -1) player->procedureOptionsChooseList["Battery"] = c.choice;
        LogCapture log;
        player->SetCurrentProcedureData(0);
        ASSERT_NE(player->currentProcedureData, nullptr);
        EXPECT_EQ(player->currentProcedureUIData, &player->procedureSource->procedureUI.procedureUIList[0]);
        player->Update_currentProcedureData_For_OptionalSelection();
        EXPECT_EQ(player->currentProcedureData->sequenceFlowList, c.removal);
        EXPECT_EQ(player->currentProcedureData->installFlowList, c.install);
        // Only the sequence with id 27 has options, so it should be looked at once for each
        // update.
        EXPECT_EQ(Count(log, "Scan ID 27"), 1);
        player->SetCurrentSequencList(true);
        // Each member of these flows has a record in the scene, so the list matches the flow entry
        // for entry.
        EXPECT_EQ(Listed(), c.removal);
        player->SetCurrentSequencList(false);
        EXPECT_EQ(Listed(), c.install);
    }
}

// The flow keeps all three members, but the list built from it has only the two with a record.
// Code that walks the list can therefore rely on its pointers, while a position in the flow need
// not equal one in the list.
TEST_F(ControlFlow, FlowMembersWithoutRecordsAreLeftOutAndLoggedOnce) {
    LogCapture log;
    player->SetCurrentProcedureData(1);
    player->Update_currentProcedureData_For_OptionalSelection();
    ASSERT_EQ(player->currentProcedureData->sequenceFlowList.size(), 3u);
    player->SetCurrentSequencList(true);
    EXPECT_EQ(Listed(), (std::vector<SN>{SN::RemoveBaseCover, SN::RemoveCoinCellBattery}));
    player->SetCurrentSequencList(false);
    EXPECT_EQ(Listed(), (std::vector<SN>{SN::InstallCoinCellBattery, SN::InstallBaseCover}));
    // The removal list is built a second time so that the counts below can show that the missing
    // sequence is not reported again.
    player->SetCurrentSequencList(true);
    EXPECT_EQ(Count(log, "no sequence RemoveSpeaker"), 1);
    EXPECT_EQ(Count(log, "no sequence InstallSpeaker"), 1);
    for (const SequenceData* d : player->currentSequenceList) EXPECT_NE(d, nullptr);
}

// The index counts the entries of the procedure as written in the module data: cover, battery,
// coin cell. Options inserted into the flow do not shift it. Both 3, just past the end, and -1
// must give false.
TEST_F(ControlFlow, OptionListIsReportedByEntryPosition) {
    player->SetCurrentProcedureData(0);
    struct Case {
        int index;
        bool has;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(player->Check_CurrentSequenceHave_OptionList(c.index), c.has);
    }
}

// The rule is a static function of its arguments, so it is tried at every position without setting
// up a flow. With the third argument true the button is missing at the last position: of four, 0
// to 2 show it. With false it is missing at the first: 1 to 3 show it. A second argument other
// than 0, or a first of false, hides it.
TEST_F(ControlFlow, OptionalSequenceButtonRuleAcrossPositions) {
    const int length = 4;
    for (int position = 0; position < length; ++position) {
        SCOPED_TRACE(position);
        EXPECT_EQ(ControlFlowManager::OptionalSequenceButtonShown(true, 0, true, position, length),
                  position < length - 1);
        EXPECT_EQ(ControlFlowManager::OptionalSequenceButtonShown(true, 0, false, position, length),
                  position >= 1);
        EXPECT_FALSE(ControlFlowManager::OptionalSequenceButtonShown(true, 1, true, 0, length));
        EXPECT_FALSE(ControlFlowManager::OptionalSequenceButtonShown(true, 2, false, 2, length));
        EXPECT_FALSE(ControlFlowManager::OptionalSequenceButtonShown(false, 0, true, position, length));
        EXPECT_FALSE(ControlFlowManager::OptionalSequenceButtonShown(false, 0, false, position, length));
    }
}

TEST_F(ControlFlow, SequenceOnShowHidesThePreviousOneAndSetsItsDepthMask) {
    player->SetCurrentProcedureData(0);
    player->Update_currentProcedureData_For_OptionalSelection();
    player->SetCurrentSequencList(true);
    player->SetCurrentSequenceData(0);
    // Picking a sequence shows no content by itself, so a step is shown here to have something
    // that the next sequence must hide.
    player->EnableContent(0, 0);
    EXPECT_TRUE(Object("a")->activeSelf());
    // A made-up name, so that the check for an empty one below proves that the switch cleared it.
    player->currentTargetName = "BaseCover";
    player->SetCurrentSequenceData(1);
    EXPECT_FALSE(Object("a")->activeSelf()) << "the previous sequence's content is hidden";
    EXPECT_TRUE(Object("mask")->activeSelf());
    EXPECT_EQ(player->currentTargetName, "");
    EXPECT_EQ(player->currentContentList, &player->currentSequenceData->contentList);
    // No step has been shown yet, so everything that belongs to the new sequence's steps must
    // still be hidden, nested content and the video included.
    for (const char* id : {"s0", "x0", "s1", "n0", "n1", "s2", "s3", "FullScreenVideo"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Object(id)->activeSelf());
    }
    // Index 2 is the hard drive removal, whose record has no depth mask.
    player->SetCurrentSequenceData(2);
    EXPECT_FALSE(Object("mask")->activeSelf()) << "leaving a sequence with a depth mask hides it";
}

// Goes from a step with every extra to a nested step with none, and checks both what appears and
// what is taken away.
TEST_F(ControlFlow, StepsShowTheirContentTagOutlineAndSendTheirEvent) {
    ShowBattery();
    LogCapture log;
    player->EnableContent(0, 0);
    EXPECT_EQ(player->currentContent, &player->currentSequenceData->contentList[0]);
    EXPECT_EQ(player->currentObject.get(), Object("s0"));
    EXPECT_TRUE(Object("s0")->activeSelf());
    EXPECT_TRUE(Object("x0")->activeSelf());
    EXPECT_TRUE(Object("outline")->activeSelf());
    EXPECT_TRUE(tag->activeSelf());
    // There is one tag object for all steps, so it is moved below the content of the step that
    // shows it.
    EXPECT_EQ(tag->parent(), Object("s0"));
    // The first angle is the tilt of 30 from the module scene. Two parts of the quaternion are
    // compared with a small tolerance because it is computed in floating point.
    Quaternion want = Quaternion::Euler(30, 90, -90);
    Quaternion got = tag->transform().localRotation;
    EXPECT_NEAR(got.x, want.x, 1e-5);
    EXPECT_NEAR(got.w, want.w, 1e-5);
    EXPECT_EQ(Count(log, "event \"ProcedureSteps\""), 1);

    // Step 1, nested step 1: the current content becomes the nested entry itself, not the step
    // that holds it. Tag and outline therefore follow the flags of the nested entry, and it has
    // neither.
    player->EnableContent(1, 1);
    EXPECT_FALSE(Object("s0")->activeSelf());
    EXPECT_FALSE(Object("outline")->activeSelf());
    EXPECT_EQ(player->currentContent, &player->currentSequenceData->contentList[1].nestedContentList[1]);
    EXPECT_EQ(player->currentObject.get(), Object("n1"));
    EXPECT_TRUE(Object("n1")->activeSelf());
    EXPECT_FALSE(Object("n0")->activeSelf());
    EXPECT_FALSE(tag->activeSelf()) << "the nested step itself is not tagged";
    EXPECT_EQ(player->shownNestedIndex, 1);
    // The capture has run since before the first step, so this is the total of both: one event for
    // each step shown.
    EXPECT_EQ(Count(log, "event \"ProcedureSteps\""), 2);
}

// Content that brings its own tag text must not show the shared tag as well.
TEST_F(ControlFlow, ContentWithItsOwnTagTextsKeepsTheSharedTagHidden) {
    ShowBattery();
    GameObject* label = GameObject::Create("Label", Object("s0"));
    label->AddComponent<ContentTextTag>();
    // Inactive on purpose: the search for tag texts has to include objects that are not on show.
    label->SetActive(false);
    player->EnableContent(0, 0);
    EXPECT_FALSE(tag->activeSelf());
}

// The two widgets sit at different depths below the step's content and under an inactive parent,
// so the search has to cover the whole tree and the objects hidden in it.
TEST_F(ControlFlow, WidgetsOfTheStepGetTheCustomMaterials) {
    ShowBattery();
    player->customUIMatImg = std::make_shared<Material>("UI/Image");
    player->customUIMatTxt = std::make_shared<Material>("UI/Text");
    GameObject* child = GameObject::Create("Widget", Object("s0"));
    auto* image = child->AddComponent<Image>();
    auto* text = GameObject::Create("Caption", child)->AddComponent<Text>();
    child->SetActive(false);
    player->EnableContent(0, 0);
    EXPECT_EQ(image->material, player->customUIMatImg);
    EXPECT_EQ(text->material, player->customUIMatTxt);
}

TEST_F(ControlFlow, CauseAndVideoStepsShowTheirObjects) {
    ShowBattery();
    player->EnableContent(2, 0);
    EXPECT_EQ(player->currentContent->stepsInfo, SequenceSteps::Cause);
    EXPECT_TRUE(Object("s2")->activeSelf());
    EXPECT_FALSE(Object("FullScreenVideo")->activeSelf());
    // Without these frames, tasks left from the target switch would be counted in RunningTaskCount
    // below.
    Frames(2, 0.01);  // the model target's data-set tasks end
    player->EnableContent(3, 0);
    EXPECT_EQ(player->currentContent->stepsInfo, SequenceSteps::Video2);
    EXPECT_TRUE(Object("FullScreenVideo")->activeSelf());
    // Made from the player's video prefix, the step's name Watch and the ending.
    EXPECT_EQ(player->currentContent->contentClipURL, "https://clips.example/AB/Watch.mp4");
    EXPECT_EQ(player->RunningTaskCount(), 1u) << "the full-screen clip task runs on the player";
    // Moving to an ordinary step has to hide the video object again.
    player->EnableContent(0, 0);
    EXPECT_FALSE(Object("FullScreenVideo")->activeSelf());
}

// The device counts as flat only while x and y stay strictly within 0.1 of zero: 0.05 passes, and
// exactly 0.1 does not. The sequence also needs a model target, and that target must not be found
// before the wait is over.
TEST_F(ControlFlow, PhoneDownVideo) {
    struct Case {
        const char* what;
        Vector3 g;
        bool withTarget;
        bool foundDuringWait;
        bool plays;
    } cases[] = {
        {"flat for a second", {0.05f, -0.05f, -1}, true, false, true},
        {"x = 0.1 is tilted", {0.1f, 0, -1}, true, false, false},
        {"y = -0.1 is tilted", {0, -0.1f, -1}, true, false, false},
        {"no model target", {0, 0, -1}, false, false, false},
        {"target found during the wait", {0, 0, -1}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowBattery();
        SequenceData& record = *player->currentSequenceData;
        // The record belongs to the scene's data and is used again by the next case, so its target
        // is remembered here and put back at the end.
        Ref<GameObject> target = record.procedureObj;
        if (!c.withTarget) record.procedureObj = Ref<GameObject>();
        // Nothing else resets this flag between cases, as there is no tracker to do it.
        player->isTargetFound = false;
        player->EnableContent(1, 1);
        player->isVideoAllowedToPlay = true;
        Input::SetAcceleration(c.g);
        LogCapture log;
        // Two frames make half a second, which is still within the wait. The six that follow bring
        // the total to 2 seconds, long enough for the video to start.
        Frames(2, 0.25);
        if (c.foundDuringWait) player->isTargetFound = true;
        Frames(6, 0.25);
        EXPECT_EQ(Count(log, "event \"PhoneDown\""), c.plays ? 1 : 0);
        EXPECT_EQ(player->sequenceVideoObj->activeSelf(), c.plays);
        // Lying flat over many frames must start the routine once, not once per frame.
        EXPECT_LE(Count(log, "Video Routine Started"), 1);
        if (c.foundDuringWait) {
            EXPECT_EQ(Count(log, "Video Routine Stopped"), 1);
        }
        if (c.plays) {
            EXPECT_NEAR(player->xacc, 0.05f, 1e-6);
            // Tilting stops it; laying it down again plays it once more.
            Input::SetAcceleration({0.1f, 0, -1});
            // One frame is enough to stop it: the tilt is noticed at the next update, with no wait
            // of its own.
            Frames(1, 0.25);
            EXPECT_FALSE(player->sequenceVideoObj->activeSelf());
            EXPECT_FALSE(player->isSequeceVideoPlaying);
            EXPECT_EQ(Count(log, "Video Routine Stopped"), 1);
        }
        // Stops the video and lets a frame pass before the target is put back, so the next case
        // does not begin with a routine still running.
        player->isVideoAllowedToPlay = false;
        Input::SetAcceleration({0, -1, 0});
        Frames(1, 0.25);
        record.procedureObj = target;
        EXPECT_FALSE(player->isSequeceVideoPlaying);
    }
}

TEST_F(ControlFlow, PhoneDownWaitsForStepsOnShowAndAStepChangeStopsIt) {
    ShowBattery();
    player->EnableContent(0, 0);
    Input::SetAcceleration({0, 0, -1});
    LogCapture log;
    // Two seconds of lying flat would be enough to play the video if steps were on show.
    Frames(8, 0.25);
    EXPECT_EQ(Count(log, "Video Routine Started"), 0) << "steps are not on show";
    player->isVideoAllowedToPlay = true;
    // Half a second after steps are allowed the routine is only waiting, yet the flag is already
    // true. It covers the wait as well as the playback.
    Frames(2, 0.25);
    EXPECT_TRUE(player->isSequeceVideoPlaying);
    // The stop takes effect within the call, so no frame is needed before the checks. Since it
    // comes during the wait, the PhoneDown event is not sent.
    player->EnableContent(1, 0);
    EXPECT_FALSE(player->isSequeceVideoPlaying);
    EXPECT_EQ(Count(log, "Video Routine Stopped"), 1);
    EXPECT_EQ(Count(log, "event \"PhoneDown\""), 0);
}

}  // namespace
