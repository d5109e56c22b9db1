/*
 * Builds a small engine world on a manual clock and checks how step content gets its tags, flags,
 * shared plate, glow and outline. The fixture creates the managers and templates, then most marker
 * tests load a JSON scene that refers to an object called part and merge a one-step data file into
 * it. Tags appear when their content becomes active and a frame runs, while flags appear during
 * the merge itself, without a frame. Both are copies of templates held by the tag manager, so
 * tests compare the copies with what its lookups return. Singletons and preferences outlive a
 * test, so the fixture resets them on both sides.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/AppManager.h"
#include "core/Debug.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/Outline.h"
#include "engine/SceneFile.h"
#include "localisation/LanguageManager.h"
#include "player/flow/ContentFlag.h"
#include "player/flow/ContentTag.h"
#include "player/flow/ControlFlowManager.h"
#include "player/marks/ContentTextTag.h"
#include "player/marks/GlowModel.h"
#include "player/marks/OutLineTrigger.h"
#include "player/marks/TagArt.h"
#include "player/marks/TagManager.h"
#include "player/marks/TagTemplates.h"
#include "player/scene/BundleUISceneBuilder.h"
#include "player/scene/PlayerComponents.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "support/AppClassState.h"
#include "support/TestSupport.h"
#include "ui/Text.h"
#include "ui/UIComponents.h"

// Step markers: template choice, tags built when their content first shows, flags built from the
// merged module data, the shared tag, the glow's pulse and the outline's walk.
namespace {

// Counts log lines that contain the fragment, not occurrences: a line holding it twice still adds
// one. The tests use it to prove that a message was written exactly once.
int Count(const LogCapture& log, const std::string& fragment) {
    return static_cast<int>(std::count_if(log.Lines().begin(), log.Lines().end(), [&](const Debug::Line& l) {
        return l.text.find(fragment) != std::string::npos;
    }));
}

bool SameRotation(Quaternion a, Quaternion b) {
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::abs(std::abs(dot) - 1.0f) < 1e-4f;
}

// The module scene, the player and the real procedure scene's markers (TagManager with its
// templates), on a manual clock.
class Markers : public ::testing::Test {
protected:
    // The order matters here: state left by an earlier test is cleared before new managers exist,
    // the preferences are opened inside this test's own temporary directory, and the component
    // types are registered before LoadModule hands the registry to the scene file.
    Markers() {
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        TagManager::Instance.reset();
        FileSystem::SetPersistentDataPath(dir.path());
        PlayerPrefs::Open(dir.path() / "PlayerPrefs.json");
        RegisterEngineComponents(registry);
        RegisterUIComponents(registry);
        RegisterPlayerComponents(registry);
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        Scene& managers = engine->CreateScene("Managers");
        app = GameObject::Create("AppManager", managers)->AddComponent<AppManager>();
        // Only its module data is used here: it does not start the catalogue fetch.
        app->SetEnabled(false);
        GameObject::Create("LanguageManager", managers)->AddComponent<LanguageManager>();
        player = GameObject::Create("ControlFlowManager", managers)->AddComponent<ControlFlowManager>();
        sharedTag = GameObject::Create("TagContentObj", managers);
        // The plate starts hidden, so a test that later finds it active knows that showing a step
        // switched it on. It also has to exist before the templates are built, because Build
        // receives it.
        sharedTag->SetActive(false);
        player->tagContentObj = sharedTag;
        manager = TagTemplates::Build(managers, sharedTag);
    }
    // The engine goes first, taking its scenes with it, and the static state is cleared
    // afterwards. The preferences are closed in the body because the temporary directory holding
    // their file is a member, and members are destroyed only after the body has finished.
    ~Markers() override {
        engine.reset();
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        TagManager::Instance.reset();
        PlayerPrefs::Close();
    }

    // Wraps the caller's objects, a comma-separated list of JSON objects, in a module scene and
    // appends a Data object with the step and tilt sources. One of the caller's objects must have
    // the id "part", since the single step refers to it. The tilt is an angle in degrees that
    // reappears as the x angle of the markers.
    void LoadModule(const std::string& objects, float tilt = 0) {
        const std::string file = R"({"objects": [)" + objects +
                                 R"(, {"name": "Data", "components": [
              {"type": "SequenceDataSource", "fields": {"sequenceList": [
                {"sequenceName": )" +
                                 std::to_string(static_cast<int>(SequenceNames::RemoveBattery)) +
                                 R"(, "contentList": [{"contentObj": {"$ref": "part"}, "isTag": true}]}]}},
              {"type": "ProcedureDataSource", "fields": {"tiltAngle": )" +
                                 std::to_string(tilt) + "}}]}]}";
        std::string error;
        // The helper returns void because ASSERT macros leave the function with a plain return.
        // The error text is streamed so that a mistake in a test's JSON explains itself.
        ASSERT_TRUE(SceneFile::Build(file, engine->CreateScene("Module"), registry, nullptr, &error))
            << error;
    }
    // Parses a data file with one sequence and one step, stores it in the app and merges it with
    // the loaded scene, so LoadModule has to come first. The text is pasted into a JSON string
    // unescaped, so it must not contain quotes or backslashes. Calling it again replaces the
    // earlier data and repeats the merge.
    void Merge(const std::string& flagTxt) {
        auto parsed = ModelSourceData::Parse(
            R"({"languageList": [{"languageId": 0, "sequenceList": [
                {"sequneceName": "Battery", "sequenceId": 27, "tagName": "Battery tag",
                 "removeStepList": [{"stepTxt": "Lift", "flagTxt": ")" +
            flagTxt + R"("}]}]}]})");
        ASSERT_TRUE(parsed) << parsed.ErrorText();
        // The parsed data is copied into the app before SetDataSource runs, because the merge has
        // to see the new text and not that of an earlier call.
        app->modelSourceData = *parsed;
        ASSERT_TRUE(player->SetDataSource()) << player->lastMergeError;
    }
    // Looks through the roots of the loaded scenes, so inactive objects are found as well. For
    // "Cover/Screw1" the root Cover matches the prefix "Cover/" and the remaining "Screw1" is
    // looked up below it. An unknown path records a failure and yields null, which the caller must
    // not dereference.
    GameObject* Find(const std::string& path) {
        for (Scene* s : engine->LoadedScenes())
            for (const auto& root : s->rootObjects()) {
                if (root->name == path) return root.get();
                // The slash belongs to the prefix, so a root called Cover does not claim a path
                // that starts with "Cover2/".
                if (path.rfind(root->name + "/", 0) == 0)
                    if (GameObject* g = root->Find(path.substr(root->name.size() + 1))) return g;
            }
        ADD_FAILURE() << "no object " << path;
        return nullptr;
    }
    // Collects texts from inactive children too, which is needed because templates and flags under
    // hidden content are not active in the hierarchy.
    static std::vector<std::string> Texts(GameObject* obj) {
        std::vector<std::string> out;
        for (Text* t : obj->GetComponentsInChildren<Text>(true)) out.push_back(t->text);
        return out;
    }

    testsupport::TempDir dir;
    ComponentRegistry registry;
    std::unique_ptr<Engine> engine;
    AppManager* app = nullptr;
    ControlFlowManager* player = nullptr;
    GameObject* sharedTag = nullptr;
    TagManager* manager = nullptr;
};

// Replaces the scene's templates with a small table whose duplicates reveal the search order.
// Small appears twice in the first Screw entry and must give the earlier object. Medium exists
// only in the second Screw entry and must give null, so the search neither merges entries of a
// kind nor falls back to another size.
TEST_F(Markers, TemplatesAreChosenByKindThenSize) {
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    GameObject* later = GameObject::Create("Later");
    TagManager& m = *manager;
    m.tagHandlerDataSet = {
        {StepType::Screw, {{TagType::Small, a}, {TagType::Larger, b}, {TagType::Small, later}}},
        {StepType::Latch, {{TagType::Medium, b}}},
        // A second entry of a kind is never reached: the first one of the kind answers.
        {StepType::Screw, {{TagType::Medium, later}}},
    };
    // Flags have a table of their own: Screw has tags here but no flag entry, so asking for a
    // Screw flag gives null.
    m.flagHandlerDataSet = {{StepType::Tape, {{TagType::Larger, a}}}};
    struct Case {
        bool flag;
        StepType kind;
        TagType size;
        GameObject* expected;
    } cases[] = {
        {false, StepType::Screw, TagType::Small, a},        {false, StepType::Screw, TagType::Larger, b},
        {false, StepType::Screw, TagType::Medium, nullptr}, {false, StepType::Latch, TagType::Medium, b},
        {false, StepType::Latch, TagType::Small, nullptr},  {false, StepType::Cable, TagType::Small, nullptr},
        {true, StepType::Tape, TagType::Larger, a},         {true, StepType::Tape, TagType::Small, nullptr},
        {true, StepType::Screw, TagType::Small, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.flag ? "flag " : "tag ") + std::string(EnumName(c.kind)) + " " +
                     std::string(EnumName(c.size)));
        GameObject* got = c.flag ? m.GenerateFlag(c.kind, c.size) : m.GenerateTag(c.kind, c.size);
        EXPECT_EQ(got, c.expected);
    }
    // The two switches are turned off one after the other, which shows that each lookup obeys its
    // own and that a template present in the table is still withheld.
    m.isTagGeneationEnable = false;
    EXPECT_EQ(m.GenerateTag(StepType::Screw, TagType::Small), nullptr) << "tags are off";
    EXPECT_EQ(m.GenerateFlag(StepType::Tape, TagType::Larger), a) << "turning tags off leaves flags on";
    m.isFlagGeneationEnable = false;
    EXPECT_EQ(m.GenerateFlag(StepType::Tape, TagType::Larger), nullptr);
    // A template that has been destroyed reads as none.
    m.isTagGeneationEnable = true;
    // Tags are switched on again first, so the null below comes from the destroyed object and not
    // from the switch. The immediate form is used because no frame runs between the destruction
    // and the lookup.
    DestroyImmediate(b);
    EXPECT_EQ(m.GenerateTag(StepType::Latch, TagType::Medium), nullptr);
}

// Covers 5 kinds times 3 sizes, 15 combinations. One set compares texture addresses and the other
// compares pixel contents: the first shows that no two templates share a texture, the second that
// separate textures do not hold identical images.
TEST_F(Markers, TheProcedureSceneHoldsADistinctPictureForEveryKindAndSize) {
    std::set<const Texture2D*> pictures;
    std::set<std::vector<std::uint8_t>> looks;
    for (int k = 0; k < 5; ++k)
        for (int s = 0; s < 3; ++s) {
            const auto kind = static_cast<StepType>(k);
            const auto size = static_cast<TagType>(s);
            SCOPED_TRACE(std::string(EnumName(kind)) + " " + std::string(EnumName(size)));
            GameObject* tag = manager->GenerateTag(kind, size);
            GameObject* flag = manager->GenerateFlag(kind, size);
            ASSERT_TRUE(tag && flag);
            EXPECT_FALSE(tag->activeInHierarchy()) << "a template never draws";
            auto* renderer = tag->GetComponentInChildren<MeshRenderer>(true);
            ASSERT_TRUE(renderer);
            EXPECT_EQ(renderer->sharedMaterial()->shaderName, TagTemplates::kBillboardShader);
            std::shared_ptr<Texture2D> picture = renderer->sharedMaterial()->mainTexture();
            ASSERT_TRUE(picture);
            pictures.insert(picture.get());
            looks.insert(picture->pixels());
            // The pin: transparent corners, its kind's colour in the middle of the disc's ring.
            EXPECT_EQ(picture->pixels()[3], 0) << "the corner is not transparent";
            const int w = picture->width();
            // Byte offset of a pixel in the middle row, 0.34 of the width right of the centre, at
            // four bytes per pixel. For a width of 100 that is row 50 and column 84, so (50 * 100
            // + 84) * 4 = 20336. The row is taken from the width, which relies on the picture
            // being square.
            const std::size_t ring = (static_cast<std::size_t>(w / 2) * static_cast<std::size_t>(w) +
                                      static_cast<std::size_t>(w / 2 + w * 0.34)) *
                                     4;
            const Color expected = TagArt::KindColor(kind);
            // Colour components run from 0 to 1 and pixels from 0 to 255. The tolerance of 3
            // leaves room for rounding and edge smoothing, while alpha at offset 3 must be
            // practically opaque.
            EXPECT_NEAR(picture->pixels()[ring], expected.r * 255, 3);
            EXPECT_NEAR(picture->pixels()[ring + 1], expected.g * 255, 3);
            EXPECT_NEAR(picture->pixels()[ring + 3], 255, 1);
            // The smallest size just needs some width, while the other two must both be wider than
            // 96 pixels.
            EXPECT_GT(picture->width(), s == 0 ? 0 : 96) << "a larger size is drawn at more pixels";
            ASSERT_EQ(flag->GetComponentsInChildren<Text>(true).size(), 1u) << "a flag carries one text";
        }
    EXPECT_EQ(pictures.size(), 15u);
    EXPECT_EQ(looks.size(), 15u) << "two kinds or sizes look the same";
}

// Step type 0 with tag type 1 selects the medium Screw template; the hand-placed object leaves out
// the tag type and gets Small. The null between the two anchors must be skipped without losing the
// anchor after it. Both contents start inactive, so the moment of building can be observed.
TEST_F(Markers, TagsAreBuiltUnderEachAnchorWhenTheirContentFirstShows) {
    LoadModule(R"({"id": "part", "name": "Cover", "active": false, "children": [
        {"id": "a1", "name": "Screw1"}, {"id": "a2", "name": "Screw2"}],
        "components": [{"type": "ContentTag", "fields": {"stepType": 0, "tagType": 1,
           "tagContentObjList": [{"$ref": "a1"}, null, {"$ref": "a2"}]}}]},
      {"id": "hand", "name": "HandPlaced", "active": false, "children": [{"id": "h1", "name": "Mine"}],
        "components": [{"type": "ContentTag", "fields": {"stepType": 0, "tagContentObjList": [{"$ref": "h1"}],
           "isManualGenerate": true}}]})",
               25);
    Merge("");
    GameObject* part = Find("Cover");
    GameObject* a1 = Find("Cover/Screw1");
    // A whole frame runs with the content hidden, so the missing child shows that building waits
    // for activation and not merely for a frame.
    engine->Step();
    EXPECT_EQ(a1->childCount(), 0) << "built before its content was shown";

    part->SetActive(true);
    engine->Step();
    // Fetched through the same lookup that the marker uses, so the comparisons below hold whatever
    // the template looks like.
    GameObject* prefab = manager->GenerateTag(StepType::Screw, TagType::Medium);
    for (GameObject* anchor : {a1, Find("Cover/Screw2")}) {
        SCOPED_TRACE(anchor->name);
        ASSERT_EQ(anchor->childCount(), 1);
        GameObject* tag = anchor->GetChild(0);
        // The anchor must hold a copy: the template itself stays inactive in the managers scene,
        // whereas the copy has to be active to be seen.
        EXPECT_NE(tag, prefab);
        EXPECT_TRUE(tag->activeInHierarchy());
        EXPECT_EQ(tag->transform().localPosition, (Vector3{0, 0, 0}));
        // The x angle is the 25 passed to LoadModule, so this also shows that the module's tilt
        // reaches the tags. The two right angles are fixed.
        EXPECT_TRUE(SameRotation(tag->transform().localRotation, Quaternion::Euler(25, 90, 90)));
        auto* renderer = tag->GetComponentInChildren<MeshRenderer>();
        ASSERT_TRUE(renderer);
        EXPECT_EQ(renderer->sharedMaterial()->mainTexture(),
                  prefab->GetComponentInChildren<MeshRenderer>(true)->sharedMaterial()->mainTexture());
    }
    EXPECT_EQ(part->GetComponent<ContentTag>()->tagPrefab.get(), prefab);
    // Shown again later: nothing more is built.
    part->SetActive(false);
    // Running a frame while the content is hidden makes the next activation a separate showing,
    // which would add a second child if tags were built per showing.
    engine->Step();
    part->SetActive(true);
    engine->Step();
    EXPECT_EQ(a1->childCount(), 1);

    GameObject* hand = Find("HandPlaced");
    hand->SetActive(true);
    engine->Step();
    EXPECT_EQ(Find("HandPlaced/Mine")->childCount(), 0) << "hand-placed tags get no copies";
    EXPECT_EQ(hand->GetComponent<ContentTag>()->tagPrefab.get(),
              manager->GenerateTag(StepType::Screw, TagType::Small))
        << "the template is still taken";
}

TEST_F(Markers, AKindWithoutATemplateBuildsNoMarkerAndSaysSoOnce) {
    // The entry is removed before the scene loads, since the content is active from the start and
    // its markers look for their template without any further trigger. Index 2 matches step type 2
    // in the JSON below.
    manager->tagHandlerDataSet.erase(manager->tagHandlerDataSet.begin() + 2);  // no cable tags
    LogCapture log;
    // Two components on one object ask for the same missing template, which is what tells one
    // message per kind and size apart from one message per marker.
    LoadModule(
        R"({"id": "part", "name": "Cables", "children": [{"id": "a1", "name": "Plug1"}, {"id": "a2", "name": "Plug2"}],
        "components": [
          {"type": "ContentTag", "fields": {"stepType": 2, "tagContentObjList": [{"$ref": "a1"}]}},
          {"type": "ContentTag", "fields": {"stepType": 2, "tagContentObjList": [{"$ref": "a2"}]}}]})");
    engine->Step();
    EXPECT_EQ(Find("Cables/Plug1")->childCount(), 0);
    EXPECT_EQ(Find("Cables/Plug2")->childCount(), 0);
    EXPECT_EQ(Count(log, "No tag template for Cable in size Small"), 1) << "logged once, not per marker";
    for (ContentTag* t : Find("Cables")->GetComponents<ContentTag>()) EXPECT_FALSE(t->tagPrefab);
    // With tags off nothing is missing: nothing is logged.
    manager->isTagGeneationEnable = false;
    // The scene does have a small Latch template, so the null here comes from the switch. The
    // count of 1 is still the earlier Cable message.
    EXPECT_EQ(manager->GenerateTag(StepType::Latch, TagType::Small), nullptr);
    EXPECT_EQ(Count(log, "No tag template"), 1);
}

// Content shared by the flag tests: two anchors with an empty entry between them, and step type 2
// with tag type 2, the larger Cable flag. The board is inactive, so flags found under it cannot
// depend on the content being shown.
const char* kFlagged = R"({"id": "part", "name": "Board", "active": false,
    "children": [{"id": "a1", "name": "Jack1"}, {"id": "a2", "name": "Jack2"}],
    "components": [{"type": "ContentFlag", "fields": {"stepType": 2, "tagType": 2,
       "flagContentObjList": [{"$ref": "a1"}, null, {"$ref": "a2"}]}}]})";

// No frame is stepped in this test: the flags must be in place as soon as the merge returns,
// unlike tags, which wait for their content to be shown.
TEST_F(Markers, TheMergeBuildsAFlagUnderEachAnchorWithTheFileText) {
    LoadModule(kFlagged, 10);
    Merge("SATA 0");
    GameObject* prefab = manager->GenerateFlag(StepType::Cable, TagType::Larger);
    for (const char* path : {"Board/Jack1", "Board/Jack2"}) {
        SCOPED_TRACE(path);
        GameObject* anchor = Find(path);
        ASSERT_EQ(anchor->childCount(), 1) << "the empty entry is skipped, the others get flags";
        GameObject* flag = anchor->GetChild(0);
        // Checks the flag's own switch, because its board is inactive and the flag is therefore
        // not active in the hierarchy.
        EXPECT_TRUE(flag->activeSelf());
        EXPECT_TRUE(SameRotation(flag->transform().localRotation, Quaternion::Euler(10, 90, 90)));
        EXPECT_EQ(Texts(flag), std::vector<std::string>{"SATA 0"});
    }
    // The text has to be written to the copy. Written to the template, it would turn up in flags
    // built later for other steps.
    EXPECT_EQ(Texts(prefab), std::vector<std::string>{""}) << "the template's text is left alone";
    auto* flag = Find("Board")->GetComponent<ContentFlag>();
    EXPECT_EQ(flag->flagObj.get(), Find("Board/Jack2")->GetChild(0)) << "flagObj is the last one built";
    EXPECT_EQ(flag->flagPrefab.get(), prefab);

    // Merged again (the scene's records reach it twice, or another language): the text changes,
    // no second flag is stacked on the first.
    Merge("SATA 1");
    EXPECT_EQ(Find("Board/Jack1")->childCount(), 1);
    EXPECT_EQ(Texts(Find("Board/Jack1")), std::vector<std::string>{"SATA 1"});
}

// The two reasons for building nothing are tested apart: first an empty text with flags on, then a
// real text with flags off. In the second case the text must still reach the step's data, because
// the switch governs the objects and not the merge.
TEST_F(Markers, FlagsOffOrAnEmptyTextBuildNothingAndTheTextStaysInTheStep) {
    LoadModule(kFlagged);
    Merge("");
    EXPECT_EQ(Find("Board/Jack1")->childCount(), 0) << "no text, no flag";
    manager->isFlagGeneationEnable = false;
    Merge("SATA 0");
    EXPECT_EQ(Find("Board/Jack1")->childCount(), 0);
    EXPECT_EQ(Find("Board/Jack2")->childCount(), 0);
    EXPECT_EQ(player->sequenceSource->GetSequenceData("RemoveBattery")->contentList[0].flagTxt, "SATA 0");
}

// With manual generation the first child of each anchor counts as the flag, and all texts below it
// are filled, here Label and Shadow. The second child, Other, must stay empty. Jack1 keeps its two
// children, and the anchor without a child yields one log line and does not disturb the flag
// already found.
TEST_F(Markers, HandPlacedFlagsTakeTheTextInTheirAnchorsFirstChild) {
    LoadModule(R"({"id": "part", "name": "Board", "children": [
        {"id": "a1", "name": "Jack1", "children": [{"name": "MyFlag", "children": [{"name": "Label",
           "components": [{"type": "Text"}]}, {"name": "Shadow", "components": [{"type": "Text"}]}]},
                                                     {"name": "Other", "components": [{"type": "Text"}]}]},
        {"id": "a2", "name": "Empty"}],
        "components": [{"type": "ContentFlag", "fields": {"isManualGenerate": true,
           "flagContentObjList": [{"$ref": "a1"}, {"$ref": "a2"}]}}]})");
    LogCapture log;
    Merge("USB");
    GameObject* anchor = Find("Board/Jack1");
    EXPECT_EQ(anchor->childCount(), 2) << "no copy is made";
    EXPECT_EQ(Texts(anchor->GetChild(0)), (std::vector<std::string>{"USB", "USB"}));
    EXPECT_EQ(Texts(anchor->GetChild(1)), std::vector<std::string>{""}) << "only the first child is the flag";
    EXPECT_EQ(Find("Board")->GetComponent<ContentFlag>()->flagObj.get(), anchor->GetChild(0));
    EXPECT_EQ(Count(log, "holds no flag"), 1) << "an anchor without a child is reported";
}

// The procedure, the sequence list and the current sequence are selected before EnableContent(0,
// 0), which shows the first step. LoadModule marks that step as a tag, and that is why the shared
// plate comes up.
TEST_F(Markers, TaggedStepsCarryTheSharedPlateUnlessTheirContentBringsItsOwnTexts) {
    LoadModule(R"({"id": "part", "name": "Cover", "active": false})", 15);
    Merge("");
    player->SetCurrentProcedureData(0);
    player->currentSequenceList = {player->sequenceSource->GetSequenceData("RemoveBattery")};
    player->SetCurrentSequenceData(0);
    player->EnableContent(0, 0);
    EXPECT_TRUE(sharedTag->activeSelf());
    EXPECT_EQ(sharedTag->parent(), Find("Cover"));
    // The tilt of 15 is applied as for built tags, but the last angle is -90 here and 90 there, so
    // the two rotations are not interchangeable.
    EXPECT_TRUE(SameRotation(sharedTag->transform().localRotation, Quaternion::Euler(15, 90, -90)));
    ASSERT_EQ(sharedTag->GetComponentsInChildren<Text>(true).size(), 1u)
        << "the plate has one text for the tag";
    EXPECT_TRUE(sharedTag->GetComponentInChildren<MeshRenderer>(true));

    // The label is added after the first showing and the same step is enabled again, so the choice
    // between plate and own texts must be made anew on each call.
    GameObject* own = GameObject::Create("OwnLabel", Find("Cover"));
    own->AddComponent<ContentTextTag>();
    player->EnableContent(0, 0);
    EXPECT_FALSE(sharedTag->activeSelf()) << "the content's own texts replace the shared plate";
}

// Two objects share one material on purpose. If the glow wrote to the shared one, its shader name
// would change and the sibling would glow along with the part.
TEST_F(Markers, TheGlowPulsesOnThePartsOwnMaterialWithTheRunningTime) {
    Scene& s = engine->CreateScene("Glow");
    auto shared = std::make_shared<Material>("Standard");
    GameObject* part = GameObject::Create("Part", s);
    part->AddComponent<MeshRenderer>()->SetSharedMaterial(shared);
    GameObject* sibling = GameObject::Create("Sibling", s);
    sibling->AddComponent<MeshRenderer>()->SetSharedMaterial(shared);
    auto* glow = part->AddComponent<GlowModel>();
    // The component needs a frame before its material exists. This one ends at 0.25 s, ahead of
    // the first time in the table, so the clock runs forward throughout.
    engine->Step(0.25);
    ASSERT_TRUE(glow->mat);
    EXPECT_NE(glow->mat, shared) << "the glow changes its own instance, not the shared material";
    EXPECT_EQ(glow->mat->shaderName, "PwhSoft/Glow");
    EXPECT_EQ(shared->shaderName, "Standard");
    EXPECT_EQ(glow->renderer.get(), part->GetComponent<MeshRenderer>());
    EXPECT_EQ(part->GetComponent<MeshRenderer>()->sharedMaterial(), glow->mat);

    // The expected values form a triangle wave between 1 and 4 with a period of 2 s: up for one
    // second, down for the next. At 2.25 s the wave is 0.25 s into a rise, so 1 + 3 * 0.25 = 1.75;
    // at 10.5 s five periods have passed and 0.5 s remains, giving 2.5.
    struct Case {
        double time;
        float glow;
    } cases[] = {{0.5, 2.5f}, {1.0, 4}, {1.5, 2.5f}, {2.0, 1}, {2.25, 1.75f}, {3.0, 4}, {10.5, 2.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // Sets an absolute time and then runs a frame, so rounding does not build up across the
        // table as it would with added steps.
        engine->manualClock()->Set(c.time);
        engine->Frame();
        EXPECT_NEAR(Time::time(), c.time, 1e-9);
        EXPECT_NEAR(glow->mat->GetFloat("_OuterGlow"), c.glow, 1e-4);
        EXPECT_NEAR(GlowModel::OuterGlowAt(c.time), c.glow, 1e-4);
    }
    // Without a renderer there is nothing to glow, and nothing fails.
    auto* bare = GameObject::Create("Bare", s)->AddComponent<GlowModel>();
    engine->Step();
    EXPECT_FALSE(bare->mat);
}

// The list holds A, an empty entry, B and C. The second call takes the outline off A and adds
// none, because its entry is empty. The fifth call is past the end and clears C, after which
// further calls change nothing and write nothing. No frame runs between calls, so a removed
// outline must be gone at once.
TEST_F(Markers, TheOutlineWalksAlongItsObjectsAndLeavesTheLastOne) {
    Scene& s = engine->CreateScene("Walk");
    std::vector<GameObject*> parts;
    for (const char* name : {"A", "B", "C"}) parts.push_back(GameObject::Create(name, s));
    auto* trigger = GameObject::Create("Trigger", s)->AddComponent<OutLineTrigger>();
    trigger->gm = {parts[0], nullptr, parts[1], parts[2]};
    // Joins the names of the objects that carry an outline at this moment, so a leftover outline
    // would show up as "AB" instead of "B".
    auto outlined = [&] {
        std::string out;
        for (GameObject* p : parts)
            if (p->GetComponent<Outline>()) out += p->name;
        return out;
    };
    LogCapture log;
    EXPECT_EQ(trigger->id, 0);
    // Each call: which objects carry an outline, the id after it, and the line it wrote.
    struct Case {
        std::string outlined;
        int id;
        std::string line;
    } cases[] = {{"A", 1, ""}, {"", 2, "1"}, {"B", 3, "2"}, {"C", 4, "3"},
                 {"", 5, "4"}, {"", 5, ""},  {"", 5, ""}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("call " + std::to_string(i + 1));
        // Cleared before each call, so the check covers what this one call wrote. Calls two to
        // five write the id they started with, one less than the id they leave behind.
        log.Clear();
        trigger->HighLightModel();
        EXPECT_EQ(outlined(), cases[i].outlined);
        EXPECT_EQ(trigger->id, cases[i].id);
        if (cases[i].line.empty())
            EXPECT_TRUE(log.Lines().empty());
        else
            EXPECT_TRUE(log.Lines().size() == 1 && log.Lines()[0].text == cases[i].line);
    }
    // The outline added has its default look: the accent, a few pixels wide.
    trigger->id = 2;
    // Position 2 of the list is B because of the empty entry before it, hence parts[1] below.
    trigger->HighLightModel();
    Outline* o = parts[1]->GetComponent<Outline>();
    ASSERT_TRUE(o);
    EXPECT_GT(o->outlineWidth, 0);
    EXPECT_EQ(o->outlineColor, Color::FromHex(0xF2A900));
}

}  // namespace
