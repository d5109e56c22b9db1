// The sample packages the packer makes, opened the way the player opens them: the bundle's module
// scene built by the real scene loader, the module data merged in each of the model's languages,
// and every procedure run through in both directions with every option, checking what is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/AppManager.h"
#include "ar/ModelTargetBehaviour.h"
#include "codec/Json.h"
#include "codec/Zip.h"
#include "engine/AssetBundle.h"
#include "engine/Camera.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MeshRenderer.h"
#include "formats/ModelSourceData.h"
#include "formats/ProductModule.h"
#include "formats/SequenceIds.h"
#include "kit/Extensions.h"
#include "kit/FullScreenVideoPlayer.h"
#include "localisation/LanguageManager.h"
#include "platform/device/Device.h"
#include "player/flow/ControlFlowManager.h"
#include "player/flow/StepViewCamera.h"
#include "player/panels/PanelManager.h"
#include "player/scene/BundleUISceneBuilder.h"
#include "player/scene/PlayerComponents.h"
#include "player/steps/ControlFlowUI.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "support/AnalyticsEvents.h"
#include "support/AppClassState.h"
#include "support/SamplePackages.h"
#include "support/TestSupport.h"
#include "ui/UILayout.h"
#include "video/MediaPlayer.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

using samplepackages::SampleModel;
using samplepackages::Samples;

// Every step of a list with its nested steps, in order.
void EachStep(std::vector<Content>& list, const std::function<void(Content&)>& visit) {
    // Depth first: for a step A with nested steps a1 and a2, followed by a step B, the visits are
    // A, a1, a2, B.
    for (Content& c : list) {
        visit(c);
        EachStep(c.nestedContentList, visit);
    }
}

// Shared ground for the tests below: SetUp stops a test before its body when the samples could not
// be packed, and Opened gives a test one model loaded into an engine of its own.
class SampleModuleScenes : public ::testing::Test {
protected:
    void SetUp() override {
        // The packing error is asserted before the count, so that a failed run is reported with
        // its own message and not as a wrong number of models.
        ASSERT_TRUE(Samples().error.empty()) << Samples().error;
        ASSERT_EQ(Samples().models.size(), 11u) << "every downloadable model of the catalogue";
    }

    // A player as the procedure scene has it, with the model's module scene built from its bundle
    // and its module data merged in `language`.
    struct Opened {
        TempDir dir;
        // Bundle loading receives this registry's address. It is declared ahead of the engine and
        // the bundle and so is destroyed after both.
        ComponentRegistry registry;
        std::unique_ptr<Engine> engine;
        std::unique_ptr<AssetBundle> bundle;
        // This pointer and the four after the next lines' `player`, `tag`, `video` and `module`
        // refer to objects inside the engine's scenes. They are not owned here and must not be
        // used once the engine is gone.
        AppManager* app = nullptr;
        ControlFlowManager* player = nullptr;
        GameObject* tag = nullptr;
        GameObject* video = nullptr;
        Scene* module = nullptr;
        // Empty when everything loaded. The constructor has no return value, so each test asserts
        // on this first; after a failure `module` may still be null and the data sources unfilled.
        std::string error;

        // Sets up in a fixed order: static state cleared, storage opened, components registered,
        // managers created, then the bundle's scene built and the data merged. Each loading step
        // returns at the first failure and leaves its reason in `error`.
        Opened(const SampleModel& m, int language) {
            testsupport::ResetAppClassState();
            ControlFlowManager::Instance.reset();
            AnalyticsEvents::ResetForTests();
            FileSystem::SetPersistentDataPath(dir.path());
            PlayerPrefs::Open(dir.path() / "PlayerPrefs.json");
            RegisterEngineComponents(registry);
            RegisterPlayerComponents(registry);
            engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
            Scene& managers = engine->CreateScene("Managers");
            app = GameObject::Create("AppManager", managers)->AddComponent<AppManager>();
            // The language is set before the merge at the end of the constructor, which has to
            // pick the block for it.
            GameObject::Create("LanguageManager", managers)
                ->AddComponent<LanguageManager>()
                ->Set_LanguageID(language);
            player = GameObject::Create("ControlFlowManager", managers)->AddComponent<ControlFlowManager>();
            // Has to be set before the data is merged, because the merged clip URLs are expected
            // to begin with this path. The closing slash lets a file name follow directly.
            player->videoDirpath = (Samples().root / "clips" / m.folder).string() + "/";
            tag = GameObject::Create("TagContentObj", managers);
            player->tagContentObj = tag;
            video = GameObject::Create("FullScreenVideo", managers);
            // Both components sit on the same object. In C++17 the right side of an assignment is
            // evaluated first, so the MediaPlayer is added before the FullScreenVideoPlayer that
            // refers to it.
            video->AddComponent<FullScreenVideoPlayer>()->videoPlayer = video->AddComponent<MediaPlayer>();
            player->videoContentObj = video;
            Input::SetAcceleration({0, -1, 0});

            bundle = AssetBundle::LoadFromMemory(ReadFile(m.bundle), &error, &registry);
            if (!bundle) return;
            // The module gets a scene apart from the managers, which lets a test tell whether a
            // reference points inside the module.
            module = &engine->CreateScene(m.base);
            if (!bundle->TryBuildScene(m.base, *module, &error)) return;
            auto parsed = ModelSourceData::Parse(ReadFile(m.data));
            if (!parsed) {
                error = parsed.ErrorText();
                return;
            }
            // The merge reads the model data from the app manager, so the assignment must come
            // before SetDataSource.
            app->modelSourceData = *parsed;
            if (!player->SetDataSource()) error = player->lastMergeError;
        }
        // The bundle goes first, then the engine with its scenes, and only then the static state
        // they used. Members are destroyed after this body, so the preferences are closed before
        // `dir` goes.
        ~Opened() {
            bundle.reset();
            engine.reset();
            testsupport::ResetAppClassState();
            ControlFlowManager::Instance.reset();
            AnalyticsEvents::ResetForTests();
            PlayerPrefs::Close();
        }
    };
};

// The module data's block for `language` (English when the file has none), by sequence id.
std::map<int, const ProcedureSequenceData*> BlockSequences(const ModelSourceData& data, int language) {
    // The values point into `data`, so the map is good only while `data` lives unchanged. With no
    // block for `language` the map is empty and the caller turns to the English one itself. If a
    // sequence id occurs twice, the later record wins.
    std::map<int, const ProcedureSequenceData*> out;
    for (const LanguageSelectionData& block : data.languageList)
        if (block.languageId == language)
            for (const ProcedureSequenceData& s : block.sequenceList) out[s.sequenceId] = &s;
    return out;
}

TEST_F(SampleModuleScenes, EveryModelLoadsAndMergesInEachLanguageWithEveryReferenceInPlace) {
    for (const SampleModel& m : Samples().models) {
        std::string error;
        // The model's archive is opened beside the bundle because the data-set files that the
        // targets are named after are looked up in it.
        auto archive = ZipReader::Open(ReadFile(m.archive), &error);
        ASSERT_TRUE(archive) << m.key << ": " << error;
        // The texts every language shows of the model: each language's own.
        std::set<std::string> captions, instructions;
        // Each of the three languages; a model whose file has no block for one plays English.
        for (int language : {0, 1, 2}) {
            SCOPED_TRACE(m.key + " in language " + std::to_string(language));
            Opened o(m, language);
            ASSERT_EQ(o.error, "");
            // A model with languages 0 and 2 must report 0, 2 and 2's absence properly: opened in
            // 0 it gives 0, in 1 it falls back to 0, in 2 it gives 2.
            ASSERT_EQ(o.player->currentBundleData->languageId, m.languages.count(language) ? language : 0);
            SequenceDataSource& sequences = *o.player->sequenceSource;
            ProcedureDataSource& procedures = *o.player->procedureSource;
            ASSERT_GE(procedures.procedureList.size(), 3u);
            // The two lists are read with the same index further down, so their lengths must
            // agree.
            ASSERT_EQ(procedures.procedureList.size(), procedures.procedureUI.procedureUIList.size());
            const auto texts = BlockSequences(o.app->modelSourceData, language);
            const auto english = BlockSequences(o.app->modelSourceData, 0);
            // One caption and one instruction are taken per pass. The sets drop repeats, so a pass
            // that falls back to English adds nothing new.
            captions.insert(procedures.procedureUI.procedureUIList[0].procedureName);
            instructions.insert(sequences.sequenceList[0].contentList.back().stepInfoVal);

            // An ASSERT in a lambda leaves only the lambda, so the caller carries on after a null
            // reference.
            auto inModule = [&](const Ref<GameObject>& ref, const std::string& what) {
                ASSERT_TRUE(ref) << what;
                EXPECT_EQ(ref->scene(), o.module) << what << " lies outside the module scene";
            };
            auto target = [&](const Ref<GameObject>& ref, const std::string& what) {
                inModule(ref, what);
                // Needed because inModule may have failed on a null reference and returned; the
                // lines below would follow it.
                if (!ref) return;
                EXPECT_TRUE(ref->GetComponent<ModelTargetBehaviour>()) << what << ": " << ref->name;
                // A model-target object is named as its data set's files.
                EXPECT_TRUE(archive->Find(m.base + "/" + ref->name + ".xml")) << what << ": " << ref->name;
                EXPECT_TRUE(archive->Find(m.base + "/" + ref->name + ".dat")) << what << ": " << ref->name;
            };
            // A clip URL must start with the model's clip folder and name a regular file on disk,
            // so a URL still pointing elsewhere fails even if it is well formed.
            auto clip = [&](const std::string& url, const std::string& what) {
                EXPECT_EQ(url.rfind(o.player->videoDirpath, 0), 0u) << what << ": " << url;
                EXPECT_TRUE(fs::is_regular_file(url)) << what << ": no clip " << url;
            };

            for (SequenceData& d : sequences.sequenceList) {
                const std::string name(EnumName(d.sequenceName));
                SCOPED_TRACE(name);
                // The direction is read from the name: a name that starts with "Install" passes
                // true, any other false. The id together with that flag must lead back to the same
                // sequence.
                EXPECT_EQ(d.sequenceName, SequenceForId(d.sequenceID, name.rfind("Install", 0) == 0));
                // A fatal check, since `english.at` below would throw for an id that the data does
                // not describe.
                ASSERT_TRUE(english.count(d.sequenceID)) << "a record the module data does not describe";
                // The language's texts, or the scene's English where the language leaves the
                // sequence out.
                const ProcedureSequenceData& shown =
                    texts.count(d.sequenceID) ? *texts.at(d.sequenceID) : *english.at(d.sequenceID);
                EXPECT_EQ(d.sequenceNameVal, shown.sequneceName);
                EXPECT_EQ(d.tagVal, shown.tagName);
                EXPECT_FALSE(d.sequenceNameVal.empty());
                clip(d.sequenceClipUrl, "sequence clip");
                // Target, outline and depth mask are optional for a sequence and are checked only
                // where they are set.
                if (d.procedureObj) target(d.procedureObj, "sequence target");
                if (d.outerLineObj) {
                    inModule(d.outerLineObj, "outline");
                    for (MeshRenderer* r : d.outerLineObj->GetComponentsInChildren<MeshRenderer>(true))
                        for (const auto& mat : r->sharedMaterials) {
                            // The width is asked for only when the material has that property, as
                            // && stops at the first false. A width of 0 fails too, since such an
                            // outline would not be seen.
                            EXPECT_TRUE(mat->HasProperty("_OutlineWidth") &&
                                        mat->GetFloat("_OutlineWidth") > 0);
                            EXPECT_TRUE(mat->HasProperty("_OutlineColor"));
                        }
                }
                if (d.depthMaskObj) {
                    inModule(d.depthMaskObj, "depth mask");
                    auto renderers = d.depthMaskObj->GetComponentsInChildren<MeshRenderer>(true);
                    // Without this check a depth mask with no renderers would pass, because the
                    // loop after it would have nothing to look at.
                    EXPECT_FALSE(renderers.empty());
                    for (MeshRenderer* r : renderers)
                        for (const auto& mat : r->sharedMaterials)
                            EXPECT_NE(mat->shaderName.find("DepthMask"), std::string::npos)
                                << mat->shaderName;
                }
                EXPECT_EQ(d.isOptionsSequenceAvailable, !d.optionsequenceList.empty());
                for (std::size_t v = 0; v < d.optionsequenceList.size(); ++v) {
                    const OptionsSequenceData& variant = d.optionsequenceList[v];
                    // A variant names another sequence, which must be a record of its own in the
                    // same source.
                    EXPECT_TRUE(sequences.GetSequenceData(EnumName(variant.sequenceName)))
                        << "variant " << EnumName(variant.sequenceName);
                    // Variants and their names are matched by position. `at` throws if the data
                    // has fewer names than the scene has variants, instead of reading past the
                    // end.
                    EXPECT_EQ(variant.sequenceNameVal, shown.optionSequenceList.at(v));
                }
                EachStep(d.contentList, [&](Content& c) {
                    SCOPED_TRACE(c.stepTxt);
                    EXPECT_FALSE(c.stepTxt.empty());
                    EXPECT_FALSE(c.stepInfoVal.empty());
                    EXPECT_EQ(c.isCaustionAvailable, !c.caustionTxt.empty());
                    EXPECT_EQ(c.isNestedStepsAvailable, !c.nestedContentList.empty());
                    // A step that only groups nested steps may lack content of its own; the nested
                    // steps are visited as well and must each have theirs.
                    if (!c.isNestedStepsAvailable) inModule(c.contentObj, "step content");
                    if (c.extraContent) inModule(c.extraContent, "extra content");
                    if (c.procedureObj) target(c.procedureObj, "step target");
                    // With this flag set, a target is no longer optional: each step without nested
                    // steps must have one, and a null reference fails inside `target`.
                    if (d.isDifferentDatabaseAvailable && !c.isNestedStepsAvailable)
                        target(c.procedureObj, "step target of a sequence with a target per step");
                    clip(c.contentClipURL, "step clip");
                });
            }

            // Every flow, with every choice of every option entry, lists records that exist.
            for (std::size_t p = 0; p < procedures.procedureList.size(); ++p) {
                // Held by reference, so the flow lists read below show whatever the update calls
                // have changed in this procedure.
                ProcedureData& procedure = procedures.procedureList[p];
                SCOPED_TRACE(procedure.procedureNameVal);
                EXPECT_EQ(procedures.procedureUI.procedureUIList[p].procedureName,
                          procedure.procedureNameVal);
                for (const ProcedureSequenceValData& entry : procedure.procedureModuleData.sequnenceList) {
                    // The maximum with 1 gives an entry without options a single pass with choice
                    // 0, while an entry with three options gets 0, 1 and 2.
                    for (std::size_t choice = 0;
                         choice < std::max<std::size_t>(1, entry.optionSeqList.size()); ++choice) {
                        // The choice must be in place before the update that works out the flow
                        // from it.
                        o.player->procedureOptionsChooseList[entry.sequenecName] = static_cast<int>(choice);
                        o.player->SetCurrentProcedureData(static_cast<int>(p));
                        o.player->Update_currentProcedureData_For_OptionalSelection();
                        for (bool removal : {true, false}) {
                            const auto& flow =
                                removal ? procedure.sequenceFlowList : procedure.installFlowList;
                            for (SequenceNames n : flow)
                                EXPECT_TRUE(sequences.GetSequenceData(EnumName(n))) << EnumName(n);
                            o.player->SetCurrentSequencList(removal);
                            // Equal sizes show that no sequence named in the flow was dropped from
                            // the list that will be played.
                            EXPECT_EQ(o.player->currentSequenceList.size(), flow.size());
                        }
                    }
                    // Cleared after each entry, so options are varied one entry at a time and not
                    // in combination: entries with 2 and 3 options make 5 passes, not 6.
                    o.player->procedureOptionsChooseList.clear();
                }
            }
        }
        // With languages 0 and 2 the three passes collect the English caption twice and one other,
        // which makes 2, the number of languages. A translation that repeats the English text
        // would make the set too small.
        EXPECT_EQ(captions.size(), m.languages.size()) << m.key << ": a caption per language";
        EXPECT_EQ(instructions.size(), m.languages.size()) << m.key << ": an instruction per language";
    }
}

// Walks each flow by calling the player directly, with the English texts, and checks after each
// step that its own objects are on and the other objects of the sequence are off.
TEST_F(SampleModuleScenes, EveryProcedureRunsThroughEveryStepShowingItsContent) {
    for (const SampleModel& m : Samples().models) {
        SCOPED_TRACE(m.key);
        Opened o(m, 0);
        ASSERT_EQ(o.error, "");
        ControlFlowManager& player = *o.player;
        std::vector<ProcedureData>& procedures = player.procedureSource->procedureList;
        for (std::size_t p = 0; p < procedures.size(); ++p) {
            // Each option of the procedure's option entries (a procedure without one runs once).
            std::size_t choices = 1;
            // The number of rounds is the largest option count among the entries, so each option
            // of each entry is used at least once.
            for (const auto& entry : procedures[p].procedureModuleData.sequnenceList)
                choices = std::max(choices, entry.optionSeqList.size());
            for (std::size_t choice = 0; choice < choices; ++choice) {
                for (bool removal : {true, false}) {
                    SCOPED_TRACE(procedures[p].procedureNameVal + (removal ? " removal" : " installation") +
                                 ", option " + std::to_string(choice));
                    player.procedureOptionsChooseList.clear();
                    // Entries with fewer options stay on their last one. With 2 and 3 options, the
                    // third round gives the first entry min(2, 1) = 1 and the second entry 2.
                    // Entries without options are left out, which also keeps `size() - 1` from
                    // wrapping round at zero.
                    for (const auto& entry : procedures[p].procedureModuleData.sequnenceList)
                        if (!entry.optionSeqList.empty())
                            player.procedureOptionsChooseList[entry.sequenecName] =
                                static_cast<int>(std::min(choice, entry.optionSeqList.size() - 1));
                    player.SetCurrentProcedureData(static_cast<int>(p));
                    player.Update_currentProcedureData_For_OptionalSelection();
                    player.isRemovalEnabled = removal;
                    // Comes last: the procedure, the options and the direction decide which
                    // sequences go into the list.
                    player.SetCurrentSequencList(removal);
                    // A copy of the pointers, so the loop keeps its own order and can compare each
                    // current sequence with the one expected at that place.
                    const std::vector<SequenceData*> list = player.currentSequenceList;
                    ASSERT_FALSE(list.empty());
                    // One flow runs in one direction only: each name in it must start with
                    // "Remove" or "Install" to match.
                    for (const SequenceData* d : list)
                        EXPECT_EQ(
                            std::string(EnumName(d->sequenceName)).rfind(removal ? "Remove" : "Install", 0),
                            0u)
                            << EnumName(d->sequenceName);

                    for (std::size_t s = 0; s < list.size(); ++s) {
                        player.SetCurrentSequenceData(static_cast<int>(s));
                        SequenceData& d = *player.currentSequenceData;
                        ASSERT_EQ(&d, list[s]);
                        SCOPED_TRACE(EnumName(d.sequenceName));
                        if (d.depthMaskObj) {
                            EXPECT_EQ(d.depthMaskObj->activeSelf(), d.isDepthMaskEnable);
                        }
                        // Every object any step of the sequence shows; only the current one's are on.
                        std::vector<GameObject*> all;
                        // Collects the objects of parent steps and nested steps alike, since a
                        // wrongly shown one could belong to either.
                        EachStep(d.contentList, [&](Content& c) {
                            if (c.contentObj) all.push_back(c.contentObj.get());
                            if (c.extraContent) all.push_back(c.extraContent.get());
                        });
                        // Choosing a sequence must not show any step yet; that is left to
                        // EnableContent.
                        for (GameObject* g : all) EXPECT_FALSE(g->activeInHierarchy()) << g->name;

                        // Shows step `k`, or its nested step `n`, and checks the result. The
                        // expected content is compared by address, so the player must point at the
                        // very record in the list and not at an equal one.
                        auto show = [&](int k, int n, Content& c) {
                            player.EnableContent(k, n);
                            ASSERT_EQ(player.currentContent, &c);
                            ASSERT_TRUE(c.contentObj);
                            EXPECT_EQ(player.currentObject.get(), c.contentObj.get());
                            // Looks at every collected object, not just the new one, so a previous
                            // step left on is caught. A step without extra content compares with
                            // null, which matches nothing because only objects that exist were
                            // collected.
                            for (GameObject* g : all)
                                EXPECT_EQ(g->activeInHierarchy(),
                                          g == c.contentObj.get() || g == c.extraContent.get())
                                    << g->name << " on step " << c.stepTxt;
                            EXPECT_GT(c.contentObj->GetComponentsInChildren<MeshRenderer>(true).size(), 0u);
                            // There is one tag object for all steps. It is on only for steps that
                            // ask for it, and must then hang under the content of the step being
                            // shown.
                            EXPECT_EQ(o.tag->activeSelf(), c.isTag) << c.stepTxt;
                            if (c.isTag) {
                                EXPECT_EQ(o.tag->parent(), c.contentObj.get());
                            }
                            if (d.outerLineObj) {
                                EXPECT_EQ(d.outerLineObj->activeSelf(), c.isOuterLineAvailable);
                            }
                            // Any of the three video kinds must switch the full-screen video
                            // object on, and every other kind must leave it off.
                            const bool video = c.stepsInfo == SequenceSteps::Video ||
                                               c.stepsInfo == SequenceSteps::Video2 ||
                                               c.stepsInfo == SequenceSteps::Video3;
                            EXPECT_EQ(o.video->activeSelf(), video) << c.stepTxt;
                        };
                        for (std::size_t k = 0; k < d.contentList.size(); ++k) {
                            Content& step = d.contentList[k];
                            if (!step.isNestedStepsAvailable) {
                                // A step without nested steps is addressed with nested index 0.
                                // One that has them is not shown itself; its nested steps are
                                // shown one after the other.
                                show(static_cast<int>(k), 0, step);
                                continue;
                            }
                            for (std::size_t n = 0; n < step.nestedContentList.size(); ++n)
                                show(static_cast<int>(k), static_cast<int>(n), step.nestedContentList[n]);
                        }
                    }
                    // Switches off the last sequence of the flow, so that the next direction or
                    // option does not begin with its objects still showing.
                    player.Disable_PreviousSequence();
                }
            }
        }
    }
}

// A record pointing at an object the scene does not have refuses the whole module scene, naming
// the record's field and the missing id, and builds nothing.
TEST_F(SampleModuleScenes, AReferenceToAMissingObjectRefusesTheModuleScene) {
    // One model is enough here. The fixed indexes in the cases depend on its layout: at least
    // three sequences, the first of them with two steps or more.
    const SampleModel& m = Samples().models.front();
    std::string error;
    auto zip = ZipReader::Open(ReadFile(m.bundle), &error);
    ASSERT_TRUE(zip) << error;
    const std::string scenePath = "scenes/" + m.base + ".scene.json";
    // The second argument caps the size read: 64 << 20 is 67,108,864 bytes, or 64 MiB. `value()`
    // throws if the entry could not be read.
    const auto scene = nlohmann::json::parse(zip->Read(scenePath, 64 << 20).value());
    // Each case changes one reference in the scene's JSON and names the text that the refusal must
    // contain.
    struct Case {
        const char* what;
        std::function<void(nlohmann::json& records)> edit;
        const char* field;
    } cases[] = {
        {"a step's content object",
         [](nlohmann::json& r) {
             // The nested braces make a JSON object with the single key "$ref", the form in which
             // the scene refers to an object by id.
             r[0]["contentList"][1]["contentObj"] = {{"$ref", "step:Gone:1"}};
         },
         ".sequenceList[0].contentList[1].contentObj: unknown id 'step:Gone:1'"},
        {"a nested step's content object",
         [](nlohmann::json& r) {
             // Changes the first nested step found, wherever it is, and returns so that only one
             // reference is broken. The expected text therefore starts at the nested list and
             // leaves out the sequence and step numbers.
             for (auto& record : r)
                 for (auto& step : record["contentList"])
                     if (!step["nestedContentList"].empty()) {
                         step["nestedContentList"][0]["contentObj"] = {{"$ref", "nested:Gone"}};
                         return;
                     }
         },
         ".nestedContentList[0].contentObj: unknown id 'nested:Gone'"},
        {"a sequence's model target",
         [](nlohmann::json& r) {
             r[2]["procedureObj"] = {{"$ref", "target:Gone"}};
         },
         ".sequenceList[2].procedureObj: unknown id 'target:Gone'"},
        {"a sequence's outline",
         [](nlohmann::json& r) {
             r[0]["outerLineObj"] = {{"$ref", "outline:Gone"}};
         },
         ".sequenceList[0].outerLineObj: unknown id 'outline:Gone'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so the changes do not add up and the message can only come
        // from this one.
        nlohmann::json edited = scene;
        auto& components = edited["objects"][0]["components"];
        // The edit below addresses the component by position, so its type is confirmed first.
        ASSERT_EQ(components[0]["type"], "SequenceDataSource");
        c.edit(components[0]["fields"]["sequenceList"]);
        ZipWriter out;
        // Rebuilds the bundle with all its entries under their old names; only the scene entry
        // gets new bytes.
        for (const auto& e : zip->entries())
            out.Add(e.name, e.name == scenePath ? edited.dump() : zip->Read(e.name, 64 << 20).value());
        const std::string bytes = out.Finish().value();

        // Does two jobs: it shows that the same model loads unedited, so a refusal must come from
        // the edit, and it lends its engine and registry to the edited bundle.
        Opened o(m, 0);
        ASSERT_EQ(o.error, "") << "the packed scene itself loads";
        auto bundle = AssetBundle::LoadFromMemory(bytes, &error, &o.registry);
        ASSERT_TRUE(bundle) << error;
        // The edited bundle is built into an empty scene of its own, so that anything left behind
        // by the refused build would show in the root count.
        Scene& into = o.engine->CreateScene("Edited");
        std::string why;
        EXPECT_FALSE(bundle->TryBuildScene(m.base, into, &why));
        // Searched for as part of the message, so the text around the field and the id is free to
        // vary.
        EXPECT_NE(why.find(c.field), std::string::npos) << why;
        EXPECT_EQ(into.rootCount(), 0) << "nothing of a refused scene is built";
    }
}

// The step view without a tracked machine, over the real step screen: for every step of every
// procedure, in both directions and both orientations, the step's parts are framed inside the free
// area beside the step card and the step buttons, and fill at least a tenth of it. Sequences
// without a model target are framed like the rest.
TEST_F(SampleModuleScenes, EveryStepsPartsAreFramedInTheFreeAreaInBothOrientations) {
    // Added up over all models and both orientations, and checked once at the end, since a single
    // model may have a target for each of its steps.
    int untargetedSteps = 0;
    for (const SampleModel& m : Samples().models) {
        for (bool portrait : {false, true}) {
            SCOPED_TRACE(m.key + (portrait ? " portrait" : " landscape"));
            // This test uses the real step screen, so the instances of the panel manager and the
            // step UI are cleared along with the player's.
            testsupport::ResetAppClassState();
            ControlFlowManager::Instance.reset();
            ControlFlowUI::Instance.reset();
            PanelManager::Instance.reset();
            AnalyticsEvents::ResetForTests();
            TempDir dir;
            FileSystem::SetPersistentDataPath(dir.path());
            PlayerPrefs::Open(dir.path() / "PlayerPrefs.json");
            // The step screen is laid out on the screen as turned: a portrait screen gets it tall.
            if (portrait)
                Screen::SetSize(1080, 1920);
            else
                Screen::SetSize(1920, 1080);
            {
                // As in the marker test, the block ends the engine's life before the screen and
                // the static state are put back.
                ComponentRegistry registry;
                RegisterEngineComponents(registry);
                RegisterPlayerComponents(registry);
                Engine engine(std::make_unique<ManualClock>());
                Scene& managers = engine.CreateScene("Managers");
                auto* app = GameObject::Create("AppManager", managers)->AddComponent<AppManager>();
                GameObject::Create("LanguageManager", managers)->AddComponent<LanguageManager>();
                // Creates the player, the step UI and the view camera. Their instances are used
                // right after it, so nothing may read them earlier.
                BuildBundleUIScene(engine.CreateScene("BundleUIScene"));
                ControlFlowManager& player = *ControlFlowManager::Instance;
                ControlFlowUI& ui = *ControlFlowUI::Instance;
                StepViewCamera* view = StepViewCamera::Instance.get();
                ASSERT_NE(view, nullptr);
                std::string error;
                auto bundle = AssetBundle::LoadFromMemory(ReadFile(m.bundle), &error, &registry);
                ASSERT_TRUE(bundle) << error;
                Scene& module = engine.CreateScene(m.base);
                ASSERT_TRUE(bundle->TryBuildScene(m.base, module, &error)) << error;
                auto parsed = ModelSourceData::Parse(ReadFile(m.data));
                ASSERT_TRUE(parsed) << parsed.ErrorText();
                app->modelSourceData = *parsed;
                ASSERT_TRUE(player.SetDataSource()) << player.lastMergeError;

                int framed = 0, untargeted = 0;
                // Measures the step now on show. A failed ASSERT leaves only this lambda, so the
                // loops go on to the next step, and `framed` counts only steps that reached the
                // end.
                auto check = [&](const Content& c, const SequenceData& d) {
                    SCOPED_TRACE(std::string(EnumName(d.sequenceName)) + ": " + c.stepTxt);
                    // A new model target comes on show a frame after the step asks for it.
                    for (int f = 0; f < 3; ++f) {
                        // The layout is computed before each frame, so that the frame works with
                        // current widget positions. The clock moves by hand: three frames make
                        // 3/60, or 0.05 seconds.
                        UILayout::Compute();
                        engine.manualClock()->Advance(1.0 / 60);
                        engine.Frame();
                    }
                    // So short a time may not be enough for a moving camera, so Settle is called
                    // before anything is measured.
                    view->Settle();
                    Camera* camera = view->ViewCamera();
                    ASSERT_NE(camera, nullptr) << "the step screen shows the 3D view";
                    // A step without visible parts has no bounds and would leave nothing to frame,
                    // which counts as a failure.
                    std::optional<Bounds> parts = view->ActiveBounds();
                    ASSERT_TRUE(parts) << "the step shows parts";
                    // The area framed in is one of the free areas (clear of every widget).
                    const Rect free = view->FramedArea();
                    // The framed area must equal one of the listed areas exactly; one that merely
                    // lies inside a free area is not accepted.
                    const std::vector<Rect> areas = view->FreeAreas();
                    ASSERT_NE(std::find(areas.begin(), areas.end(), free), areas.end());
                    ASSERT_GT(free.width * free.height, 0.1f) << "a free area of some size";
                    // The last argument is width divided by height and must match the screen size
                    // set above: 0.5625 for portrait, about 1.78 for landscape.
                    const Rect seen =
                        ProjectedRect(*camera, *parts, portrait ? 1080.0f / 1920 : 1920.0f / 1080);
                    // A tolerance for rounding on each edge: with a free area starting at 0.4,
                    // parts starting at 0.399 still pass.
                    constexpr float e = 1e-3f;
                    EXPECT_GE(seen.xMin(), free.xMin() - e);
                    EXPECT_LE(seen.xMax(), free.xMax() + e);
                    EXPECT_GE(seen.yMin(), free.yMin() - e);
                    EXPECT_LE(seen.yMax(), free.yMax() + e);
                    // Keeps the parts from being framed correctly but far too small. For a free
                    // area of 0.5 by 0.6, which is 0.3, the parts must cover at least 0.03.
                    EXPECT_GE(seen.width * seen.height, free.width * free.height / 10)
                        << "seen " << seen.width << " x " << seen.height << " of " << free.width << " x "
                        << free.height;
                    ++framed;
                    // Counts a step only when neither the sequence nor the step itself has a model
                    // target.
                    if (!d.procedureObj && !c.procedureObj) ++untargeted;
                };
                std::vector<ProcedureData>& procedures = player.procedureSource->procedureList;
                for (std::size_t p = 0; p < procedures.size(); ++p) {
                    for (bool removal : {true, false}) {
                        SCOPED_TRACE(procedures[p].procedureNameVal +
                                     (removal ? " removal" : " installation"));
                        player.SetCurrentProcedureData(static_cast<int>(p));
                        // No options are chosen in this test, so each procedure is walked with the
                        // flow it has without a choice.
                        player.Update_currentProcedureData_For_OptionalSelection();
                        player.isRemovalEnabled = removal;
                        // Clears the step screen's progress before each flow, since the same UI
                        // object serves all procedures and both directions.
                        ui.ResetAll();
                        // As the navigation panel leaves it: the landscape canvas shown.
                        PanelManager::Instance->SwitchPanels(PanelNameEnum::NavigationPanel);
                        engine.Frame();
                        PanelManager::Instance->SwitchPanels(PanelNameEnum::SequenceContentPanel);
                        ui.Load_SequenceContentPanel();
                        // Read only after the panel has loaded, because this test does not build
                        // the sequence list itself.
                        const std::vector<SequenceData*> list = player.currentSequenceList;
                        for (std::size_t s = 0; s < list.size(); ++s) {
                            player.SetCurrentSequenceData(static_cast<int>(s));
                            SequenceData& d = *player.currentSequenceData;
                            for (std::size_t k = 0; k < d.contentList.size(); ++k) {
                                Content& step = d.contentList[k];
                                if (!step.isNestedStepsAvailable) {
                                    player.EnableContent(static_cast<int>(k), 0);
                                    check(step, d);
                                    continue;
                                }
                                for (std::size_t n = 0; n < step.nestedContentList.size(); ++n) {
                                    player.EnableContent(static_cast<int>(k), static_cast<int>(n));
                                    check(step.nestedContentList[n], d);
                                }
                            }
                        }
                        // The flow's last sequence is switched off, so its parts cannot widen the
                        // bounds measured for the next flow.
                        player.Disable_PreviousSequence();
                    }
                }
                // Checked for each model and orientation, as an empty procedure or sequence list
                // would otherwise pass without one measurement.
                EXPECT_GT(framed, 0);
                untargetedSteps += untargeted;
            }
            // Screen size and orientation are shared by the whole program, so they are put back
            // for the tests that run later.
            Screen::ResetSize();
            Screen::SetOrientation(ScreenOrientation::Portrait);
            testsupport::ResetAppClassState();
            ControlFlowManager::Instance.reset();
            ControlFlowUI::Instance.reset();
            PanelManager::Instance.reset();
            AnalyticsEvents::ResetForTests();
            PlayerPrefs::Close();
        }
    }
    EXPECT_GT(untargetedSteps, 0) << "steps of sequences without a model target were among them";
}

}  // namespace
