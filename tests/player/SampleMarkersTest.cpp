// The markers the packer puts into the sample module scenes, seen through the player: each sample
// model's bundle is built by the real scene loader beside the procedure scene's marker templates,
// its module data merged, and every step's tags, flags, glows and outlines checked as they show.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/AppManager.h"
#include "engine/AssetBundle.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MeshRenderer.h"
#include "engine/Outline.h"
#include "localisation/LanguageManager.h"
#include "player/flow/ContentFlag.h"
#include "player/flow/ContentTag.h"
#include "player/flow/ControlFlowManager.h"
#include "player/marks/GlowModel.h"
#include "player/marks/TagManager.h"
#include "player/marks/TagTemplates.h"
#include "player/scene/PlayerComponents.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "support/AppClassState.h"
#include "support/TestSupport.h"
#include "ui/Text.h"
#include "ui/UIComponents.h"

namespace {

namespace fs = std::filesystem;

// One packed model: its key is the file name, without extension, of its version record, and both
// paths are put together from that key and the version numbers in the record.
struct Model {
    std::string key;
    fs::path bundle, data;
};

// The sample content packed once for the program: every model's bundle and module data.
struct Packed {
    testsupport::TempDir dir;
    std::string error;
    std::vector<Model> models;
};

// The packer runs on the first call only, inside the initialiser of the static pointer, and every
// later call gets the same result. A failed run is kept in `error` for the test to assert, since a
// gtest ASSERT cannot be used in a function that returns a value.
Packed& Samples() {
    static Packed* packed = [] {
        auto* p = new Packed();
        const fs::path root = p->dir / "root";
        std::string output;
        if (testsupport::Run({(testsupport::BinaryDir() / "tools" / "fixlane-pack").string(),
                              (testsupport::SourceDir() / "samples").string(), root.string()},
                             &output) != 0) {
            p->error = "fixlane-pack failed: " + output;
            return p;
        }
        // Each version record yields the names of two content files. A record `x.json` with
        // jsonVersion 3 and androidBundleVersion 2 leads to `x_3.json` for the data and
        // `A-x_2.corvex` for the bundle.
        for (const auto& entry : fs::directory_iterator(root / "bucket" / "BundleVersion")) {
            Model m;
            m.key = entry.path().stem().string();
            auto version = nlohmann::json::parse(testsupport::ReadFile(entry.path()));
            const fs::path content = root / "content";
            m.data = content / (m.key + "_" + std::to_string(version["jsonVersion"].get<int>()) + ".json");
            m.bundle = content / ("A-" + m.key + "_" +
                                  std::to_string(version["androidBundleVersion"].get<int>()) + ".corvex");
            // A record whose bundle is not on disk is passed over. The data file is not checked
            // here, so its absence would only show when the test reads it.
            if (fs::exists(m.bundle)) p->models.push_back(std::move(m));
        }
        return p;
    }();
    return *packed;
}

// A step kind's marker kind, by family, or -1 for steps that carry no tag.
int MarkerKind(SequenceSteps s) {
    // Comparing `rfind(family, 0)` with 0 tests for a prefix, so a name that merely contains
    // "Lock" further on does not match. Names starting with "Latch" and with "Lock" share one
    // marker kind.
    const std::string name(EnumName(s));
    for (auto [family, kind] : {std::pair{"Screw", StepType::Screw},
                                {"Latch", StepType::Latch},
                                {"Lock", StepType::Latch},
                                {"Cable", StepType::Cable},
                                {"Tape", StepType::Tape}})
        if (name.rfind(family, 0) == 0) return static_cast<int>(kind);
    return -1;
}

// The visitor gets the step itself, not a copy, and a parent is visited before its nested steps at
// whatever depth they lie.
void EachStep(std::vector<Content>& list, const std::function<void(Content&)>& visit) {
    for (Content& c : list) {
        visit(c);
        EachStep(c.nestedContentList, visit);
    }
}

TEST(SampleMarkers, EveryTaggedFlaggedAndOutlinedPartOfTheSamplesShowsItsMarkers) {
    ASSERT_EQ(Samples().error, "");
    ASSERT_FALSE(Samples().models.empty());
    // Totals over all models. They are compared with minimums at the end, because the loops below
    // would also pass if they found no markers to check.
    int tags = 0, flags = 0, outlines = 0, glows = 0;
    for (const Model& m : Samples().models) {
        SCOPED_TRACE(m.key);
        // The static instances outlive an engine, so they are cleared before each model as well as
        // after it.
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        TagManager::Instance.reset();
        testsupport::TempDir dir;
        FileSystem::SetPersistentDataPath(dir.path());
        PlayerPrefs::Open(dir.path() / "PlayerPrefs.json");
        ComponentRegistry registry;
        RegisterEngineComponents(registry);
        RegisterUIComponents(registry);
        RegisterPlayerComponents(registry);
        {
            // The engine lives in its own block so that it and its scenes are destroyed before the
            // static state is reset further down.
            Engine engine(std::make_unique<ManualClock>());
            Scene& managers = engine.CreateScene("Managers");
            auto* app = GameObject::Create("AppManager", managers)->AddComponent<AppManager>();
            app->SetEnabled(false);
            GameObject::Create("LanguageManager", managers)->AddComponent<LanguageManager>();
            auto* player =
                GameObject::Create("ControlFlowManager", managers)->AddComponent<ControlFlowManager>();
            // The templates must exist before a step's content is first switched on, since its
            // tags are built at that moment.
            TagTemplates::Build(managers, nullptr);
            std::string error;
            auto bundle = AssetBundle::LoadFromMemory(testsupport::ReadFile(m.bundle), &error, &registry);
            ASSERT_TRUE(bundle) << error;
            ASSERT_EQ(bundle->GetAllSceneNames().size(), 1u);
            Scene& module = engine.CreateScene("Module");
            ASSERT_TRUE(bundle->TryBuildScene(bundle->GetAllSceneNames()[0], module, &error)) << error;
            auto parsed = ModelSourceData::Parse(testsupport::ReadFile(m.data));
            ASSERT_TRUE(parsed) << parsed.ErrorText();
            // SetDataSource takes no argument, so the parsed data has to be in the app manager
            // before it is called.
            app->modelSourceData = *parsed;
            ASSERT_TRUE(player->SetDataSource()) << player->lastMergeError;

            for (SequenceData& d : player->sequenceSource->sequenceList) {
                SCOPED_TRACE(std::string(EnumName(d.sequenceName)));
                // An outline is optional. Its renderers are checked without showing it: each needs
                // an Outline on itself or on an object above it.
                if (GameObject* outline = d.outerLineObj.get())
                    for (MeshRenderer* r : outline->GetComponentsInChildren<MeshRenderer>(true)) {
                        EXPECT_TRUE(r->GetComponentInParent<Outline>()) << r->gameObject()->Path();
                        ++outlines;
                    }
                EachStep(d.contentList, [&](Content& c) {
                    GameObject* content = c.contentObj.get();
                    // A step without a content object of its own has nothing to show here; its
                    // nested steps still get their own visit from EachStep.
                    if (!content) return;
                    SCOPED_TRACE(content->name);
                    const int kind = MarkerKind(c.stepsInfo);
                    auto* tag = content->GetComponent<ContentTag>();
                    // Checked both ways: a kind of 0 or more needs a tag, and -1 must have none.
                    EXPECT_EQ(tag != nullptr, kind >= 0) << "a tag on a step that points at nothing, or none";
                    // Shown, its tags are built: one on each anchor.
                    content->SetActive(true);
                    engine.Step();
                    if (tag) {
                        EXPECT_EQ(static_cast<int>(tag->stepType), kind);
                        ASSERT_FALSE(tag->tagContentObjList.empty());
                        for (const Ref<GameObject>& anchor : tag->tagContentObjList) {
                            ASSERT_TRUE(anchor);
                            // Exactly one child: none would mean that no tag was built, two that
                            // it was built twice.
                            ASSERT_EQ(anchor->childCount(), 1);
                            EXPECT_TRUE(anchor->GetChild(0)->activeInHierarchy());
                            ++tags;
                        }
                    }
                    auto* flag = content->GetComponent<ContentFlag>();
                    // The flag component and the flag text must come together; either one without
                    // the other fails.
                    EXPECT_EQ(flag != nullptr, !c.flagTxt.empty());
                    if (flag) {
                        ASSERT_TRUE(flag->flagObj);
                        for (Text* t : flag->flagObj->GetComponentsInChildren<Text>(true))
                            EXPECT_EQ(t->text, c.flagTxt);
                        EXPECT_TRUE(flag->flagObj->activeInHierarchy());
                        ++flags;
                    }
                    // The step's own content goes off first, so the extra content is looked at by
                    // itself and the next step starts with this one hidden.
                    content->SetActive(false);
                    if (GameObject* extra = c.extraContent.get()) {
                        extra->SetActive(true);
                        engine.Step();
                        for (GlowModel* g : extra->GetComponentsInChildren<GlowModel>()) {
                            EXPECT_TRUE(g->mat && g->mat->shaderName == "PwhSoft/Glow");
                            ++glows;
                        }
                        extra->SetActive(false);
                    }
                });
            }
            // The bundle is released while the engine and the scene built from it still exist.
            bundle.reset();
        }
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        TagManager::Instance.reset();
        PlayerPrefs::Close();
    }
    // These minimums hold for the sum of all models, so a single model may well have no glow or
    // outline.
    EXPECT_GT(tags, 20);
    EXPECT_GT(flags, 5);
    EXPECT_GT(outlines, 2);
    EXPECT_GT(glows, 2);
}

}  // namespace
