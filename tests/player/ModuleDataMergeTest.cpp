/*
 * Checks how SetDataSource merges the module data held by AppManager into the sequence and
 * procedure records of a loaded module scene, and how Assign_SequenceData then swaps variants. A
 * typical test builds scene JSON with Sequence and ModuleScene, loads it, parses a model file into
 * the app, may store a language choice, runs the merge, and reads the records back through Record.
 * The scene, the file and the language must all be in place before SetDataSource runs, since the
 * merge reads them during that call. Scene texts start with "scene", so a kept value can be told
 * from a merged one. The first two tests need no fixture and pin the enumerations and the id
 * mapping that the merge relies on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppManager.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SceneFile.h"
#include "formats/ProcedureNames.h"
#include "formats/SequenceSteps.h"
#include "kit/ConstantVariable.h"
#include "localisation/LanguageManager.h"
#include "player/flow/ControlFlowManager.h"
#include "player/scene/PlayerComponents.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "support/AppClassState.h"
#include "support/TestSupport.h"

namespace {

// Scene files store members as numbers (Sequence writes the integer value), so inserting or
// reordering a member would silently point existing scene data at another sequence. The first,
// last and a few middle values are pinned to catch that, and the odd spellings are part of the
// names looked up by text.
TEST(PlayerEnumerations, HaveTheirMembersInOrder) {
    EXPECT_EQ(kSequenceNamesCount, 182);
    EXPECT_EQ(static_cast<int>(SequenceNames::InstallBaseCover), 0);
    EXPECT_EQ(static_cast<int>(SequenceNames::LockTarget), 25);
    EXPECT_EQ(static_cast<int>(SequenceNames::InstallSystemBoardWithHeatsink), 181);
    EXPECT_EQ(EnumName(SequenceNames::IntallPBWithFingerPrint), "IntallPBWithFingerPrint");
    EXPECT_EQ(kProcedureNamesCount, 67);
    EXPECT_EQ(static_cast<int>(ProcedureNames::RemoveMotherBoard), 2);
    EXPECT_EQ(EnumName(ProcedureNames::LEDBoard), "LEDBoard");
    EXPECT_EQ(static_cast<int>(SequenceSteps::Cause), 8);
    EXPECT_EQ(static_cast<int>(SequenceSteps::Tape3), 23);
    // Valid values run from 0 to 181, so 182 is the first one out of range and must give an empty
    // name.
    EXPECT_EQ(EnumName(static_cast<SequenceNames>(182)), "");
    // The round trip from member to name and back would break if two members shared a name or one
    // had no name. It stops at the first mismatch and prints its index.
    for (int i = 0; i < kSequenceNamesCount; ++i) {
        auto member = static_cast<SequenceNames>(i);
        ASSERT_EQ(SequenceNamesFromName(EnumName(member)), member) << i;
    }
}

// Each file id stands for a removal and an installation member. Several ids may share one pair, as
// 10, 20 and 25 do for the left fan, while 0, negative ids and 90 have no pair of their own and
// give LockTarget in both directions.
TEST(SequenceIds, MapToTheirRemovalAndInstallationMembers) {
    struct Case {
        int id;
        SequenceNames removal, install;
    } cases[] = {
        {1, SequenceNames::RemoveBaseCover, SequenceNames::InstallBaseCover},
        {10, SequenceNames::RemoveLeftFan, SequenceNames::InstallLeftFan},
        {20, SequenceNames::RemoveLeftFan, SequenceNames::InstallLeftFan},
        {25, SequenceNames::RemoveLeftFan, SequenceNames::InstallLeftFan},
        {5, SequenceNames::RemoveSSD, SequenceNames::InstallSSD},
        {28, SequenceNames::RemoveSSD, SequenceNames::InstallSSD},
        {18, SequenceNames::RemoveMotherboard, SequenceNames::InstallMotherBoard},
        {35, SequenceNames::RemovePBWithFingerPrint, SequenceNames::IntallPBWithFingerPrint},
        {65, SequenceNames::RemoveIOPanel, SequenceNames::InstallIOPanel},
        {66, SequenceNames::RemoveIOPanel, SequenceNames::InstallIOPanel},
        {89, SequenceNames::RemoveOptionHardDrive, SequenceNames::InstallOptionHardDrive},
        {0, SequenceNames::LockTarget, SequenceNames::LockTarget},
        {-3, SequenceNames::LockTarget, SequenceNames::LockTarget},
        {90, SequenceNames::LockTarget, SequenceNames::LockTarget},
    };
    // The flag picks the half of the pair: false gives the removal member, true the installation
    // member.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ControlFlowManager::GetSequenceEnumType(c.id, false), c.removal);
        EXPECT_EQ(ControlFlowManager::GetSequenceEnumType(c.id, true), c.install);
    }
}

// A module scene built from a scene file, the module data of the test, a language manager and
// the player, as opening a model sets them up.
class Merge : public ::testing::Test {
protected:
    // Static state left by an earlier test is cleared before any component exists, and the data
    // path and preferences are set up before the managers are added. Both registrations must come
    // before LoadModule, which resolves the component types named in the scene JSON through this
    // registry.
    Merge() {
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        FileSystem::SetPersistentDataPath(dir.path());
        PlayerPrefs::Open(dir.path() / "PlayerPrefs.json");
        RegisterEngineComponents(registry);
        RegisterPlayerComponents(registry);
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        Scene& managers = engine->CreateScene("Managers");
        app = GameObject::Create("AppManager", managers)->AddComponent<AppManager>();
        GameObject::Create("LanguageManager", managers)->AddComponent<LanguageManager>();
        player = GameObject::Create("ControlFlowManager", managers)->AddComponent<ControlFlowManager>();
        // Clip addresses are this prefix, the clip name and ".mp4", so the trailing slash is
        // needed.
        player->videoDirpath = "https://clips.example/Ardrel/";
    }
    // The engine goes first, so its scenes and components are torn down while the static state and
    // preferences still exist. From then on app and player no longer point to live components.
    ~Merge() override {
        engine.reset();
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        PlayerPrefs::Close();
    }

    // A failed assertion leaves only this helper, not the calling test, which then carries on with
    // whatever was built.
    void LoadModule(const std::string& sceneFile) {
        std::string error;
        ASSERT_TRUE(SceneFile::Build(sceneFile, engine->CreateScene("Module"), registry, nullptr, &error))
            << error;
    }
    // The parsed data is stored in the app, where the merge reads it and also writes back the clip
    // names it settled on. It must be called before SetDataSource.
    void UseFile(const std::string& json) {
        auto parsed = ModelSourceData::Parse(json);
        ASSERT_TRUE(parsed) << parsed.ErrorText();
        app->modelSourceData = *parsed;
    }
    // Takes effect at the next SetDataSource. Tests that skip it start from an empty preferences
    // directory and expect the English texts.
    void ChooseLanguage(int id) { PlayerPrefs::SetInt(ConstantVariable::LanguageSelectionKey, id); }
    // Looks a record up by the member's name, not its number. A missing record is reported as a
    // failure, but the caller still gets a valid reference and can run on to its remaining checks.
    SequenceData& Record(SequenceNames name) {
        SequenceData* d = player->sequenceSource->GetSequenceData(EnumName(name));
        if (!d) ADD_FAILURE() << "no record " << EnumName(name);
        // Static, so the reference returned for a missing record stays valid after the call.
        static SequenceData none;
        return d ? *d : none;
    }

    // Declared first and so destroyed last: the directory outlives everything that may have files
    // in it.
    testsupport::TempDir dir;
    ComponentRegistry registry;
    std::unique_ptr<Engine> engine;
    AppManager* app = nullptr;
    ControlFlowManager* player = nullptr;
};

// Gives a record with two steps, the first holding two nested steps; these counts decide how much
// of a file's step lists can be used. The text in extra goes in just before the closing brace, so
// it has to begin with a comma. The "part" reference resolves only inside ModuleScene, which
// defines that id.
std::string Sequence(SequenceNames name, const std::string& extra = "") {
    return R"({"sequenceName": )" + std::to_string(static_cast<int>(name)) +
           R"(, "sequenceNameVal": "scene name",
        "tagVal": "scene tag", "contentList": [
          {"stepTxt": "scene step 1", "contentObj": {"$ref": "part"}, "isNestedStepsAvailable": true,
           "nestedContentList": [{"stepTxt": "scene nested 1"}, {"stepTxt": "scene nested 2"}]},
          {"stepTxt": "scene step 2"}])" +
           extra + "}";
}

// The scene: the part object and both data sources with the given sequence records.
std::string ModuleScene(const std::vector<std::string>& sequences, const std::string& procedureSource = "") {
    std::string list;
    // The comma goes before each record but the first, so an empty vector leaves a valid empty
    // array.
    for (const std::string& s : sequences) list += (list.empty() ? "" : ",") + s;
    // Without a procedureSource the scene has three blank cards, enough for both procedures of
    // kTwoLanguages. A given procedureSource replaces the whole fields object, so it must bring
    // its own cards.
    return R"({"objects": [
        {"id": "part", "name": "Battery"},
        {"name": "Data", "components": [
          {"type": "SequenceDataSource", "fields": {"sequenceList": [)" +
           list + R"(]}},
          {"type": "ProcedureDataSource", "fields": )" +
           (procedureSource.empty() ? R"({"procedureUI": {"procedureUIList": [{}, {}, {}]}})"
                                    : procedureSource) +
           "}]}]}";
}

// The key spellings are those the parser reads and differ by place: "sequneceName" in a sequence
// list, "sequenecName" inside a procedure. The two blocks differ on purpose. German has its own
// clip names, lacks sequence 3 and has one nested step; English leaves some clip names empty and
// has three nested steps where the scene has two.
const char* kTwoLanguages = R"({"modelName": "AB 12", "languageList": [
  {"languageId": 0, "languageName": "English", "sequenceList": [
     {"sequneceName": "Battery", "sequenceId": 27, "tagName": "Battery tag",
      "removeVideoURl": "RemoveBattery", "installVideoURl": "",
      "removeStepList": [
        {"stepTxt": "Lift", "stepInforTxt": "Lift the battery", "caustionTxt": "Unplug first", "flagTxt": "M2",
         "stepURl": "", "isNestedStep": true,
         "nestedStepList": [{"stepTxt": "Screw 1", "stepURl": "Nested1"}, {"stepTxt": "Screw 2", "stepURl": "Nested2"},
                            {"stepTxt": "Screw 3", "stepURl": "Nested3"}]}],
      "installStepList": [{"stepTxt": "Place", "stepURl": "PlaceBattery"}]},
     {"sequneceName": "Hard drive", "sequenceId": 3, "removeVideoURl": "RemoveHDD", "installVideoURl": "InstallHDD",
      "removeStepList": [{"stepTxt": "Slide", "stepURl": "SlideHDD"}]}],
   "procedureList": [
     {"procedureName": "Battery", "procedureId": 23,
      "sequnenceList": [{"sequenecName": "Battery", "sequenceId": 27,
                         "optionSeqList": [{"optionSeqList": [{"sequenceId": 3}, {"sequenceId": 5}]}]},
                        {"sequenecName": "Cover", "sequenceId": 1}]},
     {"procedureName": "Drive", "procedureId": 0, "sequnenceList": [{"sequenceId": 3}]}]},
  {"languageId": 1, "languageName": "Deutsch", "sequenceList": [
     {"sequneceName": "Akku", "sequenceId": 27, "tagName": "Akku-Tag",
      "removeVideoURl": "DeutschesVideo", "installVideoURl": "DeutschesVideo",
      "removeStepList": [{"stepTxt": "Anheben", "stepURl": "DeutscherClip", "isNestedStep": true,
                          "nestedStepList": [{"stepTxt": "Schraube 1", "stepURl": "x"}]}]}],
   "procedureList": [{"procedureName": "Akku", "procedureId": 23, "sequnenceList": [{"sequenceId": 27}]}]}]})";

// Texts and clips come from different blocks: for sequence 27 the name is the German "Akku", while
// the clip is the English "RemoveBattery" and not "DeutschesVideo".
TEST_F(Merge, TextsComeFromTheChosenLanguageAndClipsFromEnglish) {
    LoadModule(ModuleScene({Sequence(SequenceNames::RemoveBattery), Sequence(SequenceNames::InstallBattery),
                            Sequence(SequenceNames::RemoveHardDrive)}));
    UseFile(kTwoLanguages);
    ChooseLanguage(1);
    ASSERT_TRUE(player->SetDataSource()) << player->lastMergeError;

    SequenceData& removal = Record(SequenceNames::RemoveBattery);
    EXPECT_EQ(removal.sequenceNameVal, "Akku");
    EXPECT_EQ(removal.tagVal, "Akku-Tag");
    EXPECT_EQ(removal.sequenceID, 27);
    EXPECT_EQ(removal.sequenceClipUrl, "https://clips.example/Ardrel/RemoveBattery.mp4");
    Content& step = removal.contentList[0];
    EXPECT_EQ(step.stepTxt, "Anheben");
    // The German step does name a clip, "DeutscherClip", yet it is not used as a substitute: an
    // empty English name leads to "vorn" whatever the chosen language holds.
    EXPECT_EQ(step.contentClipURL, "https://clips.example/Ardrel/vorn.mp4")
        << "the English clip name is empty";
    // Steps are matched by position. The German list has one nested step, so index 0 is
    // overwritten and index 1 is left as the scene had it.
    EXPECT_EQ(step.nestedContentList[0].stepTxt, "Schraube 1");
    EXPECT_EQ(step.nestedContentList[0].contentClipURL, "https://clips.example/Ardrel/Nested1.mp4");
    EXPECT_EQ(step.nestedContentList[1].stepTxt, "scene nested 2")
        << "nested steps beyond the file keep the scene's";
    EXPECT_EQ(removal.contentList[1].stepTxt, "scene step 2") << "steps beyond the file keep the scene's";
    EXPECT_EQ(step.contentObj->name, "Battery") << "references of the scene file are resolved";

    // The same rule for a whole sequence: the English installVideoURl is empty, so the German
    // "DeutschesVideo" is passed over for "vorn".
    EXPECT_EQ(Record(SequenceNames::InstallBattery).sequenceClipUrl, "https://clips.example/Ardrel/vorn.mp4");
    SequenceData& drive = Record(SequenceNames::RemoveHardDrive);
    // Sequence 3 exists in English only. The fallback to English works for a whole missing
    // language, not for one sequence missing from a language that is present.
    EXPECT_EQ(drive.sequenceNameVal, "scene name") << "a sequence the language lacks keeps the scene's texts";
    EXPECT_EQ(drive.contentList[0].stepTxt, "scene step 1");

    // The merge changes the app's copy of the file too: the German record now carries the English
    // clip name, or "vorn" where that was empty.
    auto& german = app->modelSourceData.languageList[1].sequenceList[0];
    EXPECT_EQ(german.removeVideoURl, "RemoveBattery")
        << "the file's records keep the clip names the merge used";
    EXPECT_EQ(german.installVideoURl, "vorn");
}

// Language 7 has no block, so all texts come from the English one and the merge still succeeds.
TEST_F(Merge, EnglishFillsTextsCautionsAndNestedStepsAndTheLanguageFallsBackToIt) {
    LoadModule(ModuleScene({Sequence(SequenceNames::RemoveBattery)}));
    UseFile(kTwoLanguages);
    ChooseLanguage(7);  // no such block in the file
    ASSERT_TRUE(player->SetDataSource()) << player->lastMergeError;
    SequenceData& removal = Record(SequenceNames::RemoveBattery);
    EXPECT_EQ(removal.sequenceNameVal, "Battery");
    Content& step = removal.contentList[0];
    EXPECT_EQ(step.stepInfoVal, "Lift the battery");
    // Sequence never sets this flag, so it is the merge that turns it on when the file has a
    // caution text.
    EXPECT_TRUE(step.isCaustionAvailable);
    EXPECT_EQ(step.caustionTxt, "Unplug first");
    EXPECT_EQ(step.flagTxt, "M2");
    // The scene decides the number of nested steps: of the file's three, "Screw 1" and "Screw 2"
    // are placed and "Screw 3" is dropped.
    ASSERT_EQ(step.nestedContentList.size(), 2u) << "surplus nested steps of the file are not used";
    EXPECT_EQ(step.nestedContentList[1].stepTxt, "Screw 2");
    EXPECT_EQ(removal.contentList[1].stepTxt, "scene step 2");
}

// Ids 10 and 20 both map to the left fan members, and sequences are applied in file order, so 20
// overwrites what 10 wrote.
TEST_F(Merge, LaterIdsSharingMembersWinAndUnknownIdsFillLockTarget) {
    LoadModule(ModuleScene({Sequence(SequenceNames::RemoveLeftFan), Sequence(SequenceNames::InstallLeftFan),
                            Sequence(SequenceNames::LockTarget)}));
    UseFile(R"({"languageList": [{"languageId": 0, "sequenceList": [
        {"sequneceName": "Fan ten", "sequenceId": 10, "removeStepList": [{"stepTxt": "ten"}]},
        {"sequneceName": "Fan twenty", "sequenceId": 20, "removeStepList": [{"stepTxt": "twenty"}]},
        {"sequneceName": "Zero", "sequenceId": 0, "removeStepList": [{"stepTxt": "remove half"}],
         "installStepList": [{"stepTxt": "install half"}]}]}]})");
    ASSERT_TRUE(player->SetDataSource()) << player->lastMergeError;
    EXPECT_EQ(Record(SequenceNames::RemoveLeftFan).sequenceNameVal, "Fan twenty");
    // The name reaches the installation record as well, although the file gives this sequence no
    // installation steps.
    EXPECT_EQ(Record(SequenceNames::InstallLeftFan).sequenceNameVal, "Fan twenty");
    EXPECT_EQ(Record(SequenceNames::RemoveLeftFan).contentList[0].stepTxt, "twenty");
    // Id 0 maps to LockTarget for both halves, so both write to one record. The installation half
    // is written second and its step remains.
    EXPECT_EQ(Record(SequenceNames::LockTarget).contentList[0].stepTxt, "install half");
}

// The scene has a single card and the file two procedures, so only the first procedure, id 23, is
// taken.
TEST_F(Merge, ProceduresGetProvisionalFlowsAndCardCaptions) {
    LoadModule(
        ModuleScene({Sequence(SequenceNames::RemoveBattery)},
                    R"({"procedureUI": {"procedureUIList": [{"procedureName": "old"}]}, "tiltAngle": 30})"));
    UseFile(kTwoLanguages);
    ASSERT_TRUE(player->SetDataSource()) << player->lastMergeError;
    auto& procedures = player->procedureSource->procedureList;
    ASSERT_EQ(procedures.size(), 1u) << "only as many procedures as the scene has cards";
    EXPECT_EQ(procedures[0].procedureName, ProcedureNames::Battery);
    EXPECT_EQ(procedures[0].procedureNameVal, "Battery");
    EXPECT_EQ(procedures[0].procedureUIText, "Battery");
    // The flow follows the file's order, with options placed right after their sequence. Id 27
    // gives RemoveBattery, its option group of 3 and 5 adds only its first member,
    // RemoveHardDrive, and id 1 gives RemoveBaseCover.
    EXPECT_EQ(procedures[0].sequenceFlowList,
              (std::vector<SequenceNames>{SequenceNames::RemoveBattery, SequenceNames::RemoveHardDrive,
                                          SequenceNames::RemoveBaseCover}));
    // Installation undoes the removal: the same three ids in reverse order, each as its
    // installation member.
    EXPECT_EQ(procedures[0].installFlowList,
              (std::vector<SequenceNames>{SequenceNames::InstallBaseCover, SequenceNames::InstallHardDrive,
                                          SequenceNames::InstallBattery}));
    // The file's own list is kept unflattened, so it has two entries although the flow built from
    // it has three.
    EXPECT_EQ(procedures[0].procedureModuleData.sequnenceList.size(), 2u);
    // The card caption "old" from the scene is replaced by the procedure's name, while fields the
    // file knows nothing of, such as tiltAngle below, keep the scene's value.
    EXPECT_EQ(player->GetCurrentProcedureUI()->procedureUIList[0].procedureName, "Battery");
    EXPECT_FLOAT_EQ(player->procedureSource->tiltAngle, 30);
}

// One step's texts are bounded, cut at a character boundary with a log line; texts within the
// bound are kept whole.
TEST_F(Merge, AStepsTextsAreBoundedAndCutBetweenCharacters) {
    LoadModule(ModuleScene({Sequence(SequenceNames::RemoveBattery)}));
    // With one byte in front, the two-byte characters start at odd offsets. The bound is 16384, so
    // a plain cut would end on offset 16383, the first byte of a character; the cut has to step
    // back to 16383 bytes.
    std::string huge = "x";  // one byte first, so the bound falls inside a two-byte character
    while (huge.size() < (10u << 20)) huge += "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
    // Exactly as long as the bound, to show that the bound itself is still allowed.
    const std::string fits(ControlFlowManager::kMaxStepTextBytes, 'y');
    UseFile(
        R"({"languageList": [{"languageId": 0, "sequenceList": [{"sequneceName": "Battery", "sequenceId": 27,
        "removeStepList": [{"stepTxt": "Lift", "stepInforTxt": ")" +
        huge + R"(", "caustionTxt": ")" + huge + R"(", "flagTxt": ")" + fits + R"("}]}]}]})");
    // Has to exist before the merge runs, or the lines logged by it would be missed.
    LogCapture log;
    ASSERT_TRUE(player->SetDataSource()) << player->lastMergeError;
    const Content& step = Record(SequenceNames::RemoveBattery).contentList.at(0);
    struct Case {
        const char* what;
        const std::string& text;
        std::size_t size;
    } cases[] = {{"instruction", step.stepInfoVal, ControlFlowManager::kMaxStepTextBytes - 1},
                 {"caution", step.caustionTxt, ControlFlowManager::kMaxStepTextBytes - 1},
                 {"flag", step.flagTxt, ControlFlowManager::kMaxStepTextBytes},
                 {"title", step.stepTxt, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text.size(), c.size);
        // In UTF-8 a byte whose two top bits are both set starts a multi-byte character, so a text
        // ending in one has lost the rest. The two-byte character used here ends in 0xA9, which
        // masks to 0x80 and passes; its first byte, 0xC3, would fail.
        EXPECT_NE((static_cast<unsigned char>(c.text.back()) & 0xC0), 0xC0u) << "no character is split";
    }
    EXPECT_TRUE(step.isCaustionAvailable);
    // The log gives the original size, here 10485761 bytes, next to the size kept.
    EXPECT_TRUE(log.Contains("the instruction of step \"Lift\" holds " + std::to_string(huge.size()) +
                             " bytes; it is cut to 16383"))
        << "the log names the step and the sizes";
    EXPECT_FALSE(log.Contains("the flag of step")) << "a text within the bound is not reported";
}

// A list that is present but empty counts as nothing to merge, not as an order to clear: the
// scene's procedure, its flow and its card caption all stay.
TEST_F(Merge, AnEmptyProcedureListKeepsTheSceneProcedures) {
    LoadModule(ModuleScene(
        {},
        R"({"procedureList": [{"procedureName": 0, "procedureNameVal": "Scene procedure", "sequenceFlowList": [2]}],
                                   "procedureUI": {"procedureUIList": [{"procedureName": "scene card"}]}})"));
    UseFile(R"({"languageList": [{"languageId": 0, "procedureList": []}]})");
    ASSERT_TRUE(player->SetDataSource()) << player->lastMergeError;
    ASSERT_EQ(player->procedureSource->procedureList.size(), 1u);
    EXPECT_EQ(player->procedureSource->procedureList[0].procedureName, ProcedureNames::RemoveHardDrive);
    EXPECT_EQ(player->procedureSource->procedureList[0].sequenceFlowList,
              std::vector<SequenceNames>{SequenceNames::RemoveBattery});
    EXPECT_EQ(player->GetCurrentProcedureUI()->procedureUIList[0].procedureName, "scene card");
}

// Variant names are filled in by position, so the scene's two entries take the first two names and
// "surplus" is dropped.
TEST_F(Merge, VariantsTakeTheirNamesAndPlayInPlaceOfTheSequenceOnShow) {
    LoadModule(ModuleScene(
        {Sequence(SequenceNames::RemoveSSD, R"(, "isOptionsSequenceAvailable": true, "optionsequenceList": [
                     {"sequenceName": 78, "sequenceNameVal": "a"}, {"sequenceName": 64, "sequenceNameVal": "b"}])"),
         Sequence(SequenceNames::RemoveSSDOption, R"(, "outerLineObj": {"$ref": "part"})")}));
    UseFile(R"({"languageList": [{"languageId": 0, "sequenceList": [
        {"sequneceName": "SSD", "sequenceId": 5, "isOptional_Sequence": true,
         "optionSequenceList": ["Short SSD", "Long SSD", "surplus"]},
        {"sequneceName": "SSD option", "sequenceId": 78, "tagName": "option tag", "isOptional": true,
         "removeStepList": [{"stepTxt": "option step"}]}]}]})");
    ASSERT_TRUE(player->SetDataSource()) << player->lastMergeError;
    SequenceData& shown = Record(SequenceNames::RemoveSSD);
    EXPECT_EQ(shown.optionsequenceList[0].sequenceNameVal, "Short SSD");
    EXPECT_EQ(shown.optionsequenceList[1].sequenceNameVal, "Long SSD");

    // Assign_SequenceData writes into the record set here, so this has to be done before a variant
    // is chosen.
    player->currentSequenceData = &shown;
    // The variant's content is copied into the record on show and the same address is returned, so
    // pointers and references to that record remain valid. Tag, steps, the optional flag and the
    // outer line object come from the variant.
    EXPECT_EQ(player->Assign_SequenceData(SequenceNames::RemoveSSDOption), &shown);
    EXPECT_EQ(shown.sequenceNameVal, "SSD") << "the record on show keeps its own name";
    EXPECT_EQ(shown.tagVal, "option tag");
    EXPECT_EQ(shown.contentList[0].stepTxt, "option step");
    EXPECT_TRUE(shown.isoptional);
    EXPECT_EQ(shown.outerLineObj->name, "Battery");
    // The RemoveSSDOption record does not set this flag, so the record on show must keep its own;
    // it is still the one that offers the variants.
    EXPECT_TRUE(shown.isOptionsSequenceAvailable);
    // The scene has no RemoveFan record. The call still returns the record on show, so the
    // returned pointer alone does not tell whether a swap took place.
    EXPECT_EQ(player->Assign_SequenceData(SequenceNames::RemoveFan), &shown)
        << "a variant with no record changes nothing";
    EXPECT_EQ(shown.tagVal, "option tag");
}

// The record on show is itself the first variant: after another variant played in its place, it
// and every other variant can be chosen again, in any order.
TEST_F(Merge, EveryVariantCanBeChosenAgainAfterAnother) {
    LoadModule(ModuleScene(
        {Sequence(SequenceNames::RemoveSSD, R"(, "isOptionsSequenceAvailable": true, "optionsequenceList": [
                     {"sequenceName": 5, "sequenceNameVal": "a"}, {"sequenceName": 78, "sequenceNameVal": "b"}])"),
         Sequence(SequenceNames::RemoveSSDOption)}));
    UseFile(R"({"languageList": [{"languageId": 0, "sequenceList": [
        {"sequneceName": "SSD", "sequenceId": 5, "tagName": "own tag", "isOptional_Sequence": true,
         "optionSequenceList": ["Own", "Adapter"], "removeStepList": [{"stepTxt": "own step"}]},
        {"sequneceName": "SSD option", "sequenceId": 78, "tagName": "adapter tag",
         "removeStepList": [{"stepTxt": "adapter step"}]}]}]})");
    ASSERT_TRUE(player->SetDataSource()) << player->lastMergeError;
    SequenceData& shown = Record(SequenceNames::RemoveSSD);
    player->currentSequenceData = &shown;
    struct Case {
        SequenceNames chosen;
        const char *tag, *step;
    };
    // The sequence goes away and back twice, which shows that restoring the record's own content
    // does not use it up and that the other variant is not altered by it either.
    for (const Case& c : {Case{SequenceNames::RemoveSSDOption, "adapter tag", "adapter step"},
                          Case{SequenceNames::RemoveSSD, "own tag", "own step"},
                          Case{SequenceNames::RemoveSSDOption, "adapter tag", "adapter step"},
                          Case{SequenceNames::RemoveSSD, "own tag", "own step"}}) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(player->Assign_SequenceData(c.chosen), &shown);
        EXPECT_EQ(shown.tagVal, c.tag);
        // Stops before index 0 is read should a swap have left no steps.
        ASSERT_FALSE(shown.contentList.empty());
        EXPECT_EQ(shown.contentList[0].stepTxt, c.step);
    }
}

// Each case breaks one rule of unique lookup: an English block must exist, since clip names come
// from it, and languages, English sequence ids and scene records may each occur only once.
TEST_F(Merge, FilesAndScenesThatCannotBeIndexedAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::vector<std::string> sequences;
        const char* file;
        const char* reason;
    } cases[] = {
        {"no English block",
         {Sequence(SequenceNames::RemoveBattery)},
         R"({"languageList": [{"languageId": 1, "sequenceList": [{"sequenceId": 27, "sequneceName": "x"}]}]})",
         "no English block"},
        {"two blocks of one language",
         {Sequence(SequenceNames::RemoveBattery)},
         R"({"languageList": [{"languageId": 0}, {"languageId": 0}]})",
         "two blocks of language 0"},
        {"two English sequences of one id",
         {Sequence(SequenceNames::RemoveBattery)},
         R"({"languageList": [{"languageId": 0, "sequenceList": [{"sequenceId": 27, "sequneceName": "x"},
                                                                 {"sequenceId": 27}]}]})",
         "sequence id 27 twice"},
        {"a sequence listed twice in the scene",
         {Sequence(SequenceNames::RemoveBattery), Sequence(SequenceNames::RemoveBattery)},
         R"({"languageList": [{"languageId": 0, "sequenceList": [{"sequenceId": 27, "sequneceName": "x"}]}]})",
         "RemoveBattery twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one engine, so the previous module scene has to go first; otherwise the
        // merge would meet the data sources of two modules. The first round finds none to unload.
        if (Scene* old = SceneManager::GetSceneByName("Module")) engine->UnloadSceneImmediate(old);
        LoadModule(ModuleScene(c.sequences));
        UseFile(c.file);
        EXPECT_FALSE(player->SetDataSource());
        // Only part of the message is compared, enough to prove that the refusal came from the
        // rule under test and not from another one.
        EXPECT_NE(player->lastMergeError.find(c.reason), std::string::npos) << player->lastMergeError;
        // Where the file names sequence 27 in English, a merge that wrote before checking would
        // have left "x" here.
        EXPECT_EQ(Record(SequenceNames::RemoveBattery).sequenceNameVal, "scene name");
    }
}

// Built by hand because ModuleScene writes both sources. The message counts each kind found, so it
// shows which one is absent.
TEST_F(Merge, AModuleSceneWithoutBothDataSourcesIsRefused) {
    std::string error;
    ASSERT_TRUE(SceneFile::Build(R"({"objects": [{"components": [{"type": "SequenceDataSource"}]}]})",
                                 engine->CreateScene("Module"), registry, nullptr, &error))
        << error;
    UseFile(R"({"languageList": [{"languageId": 0}]})");
    EXPECT_FALSE(player->SetDataSource());
    EXPECT_NE(player->lastMergeError.find("0 procedure and 1 sequence data sources"), std::string::npos)
        << player->lastMergeError;
}

}  // namespace
