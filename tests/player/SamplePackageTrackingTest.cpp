/*
 * Runs the whole app against a local service and checks that packed sample modules track their
 * model targets. The fixture brings the app to its home screen, and Open then installs one
 * package's files by hand, extracts its archive and waits until the module scene has replaced the
 * main scene. From there EveryTargetHasItsDataSet compares the scene's targets with the data set
 * files, and Walk steps through a sequence and records which data set the simulated tracker has
 * active. Each test must call Open first, because the player pointer is null until Open succeeds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ar/ArDataSetFile.h"
#include "ar/ArSimulator.h"
#include "ar/ModelTargetBehaviour.h"
#include "ar/SimulatedArTracker.h"
#include "codec/Json.h"
#include "content/AssertBundleManager.h"
#include "engine/Scene.h"
#include "kit/ConstantVariable.h"
#include "player/data/SequenceDataSource.h"
#include "player/flow/ControlFlowManager.h"
#include "storage/PlayerPrefs.h"
#include "support/MainSceneEnv.h"
#include "support/TestSupport.h"

// The sample packages as fixlane-pack makes them: every model target of their module scenes has a
// data set in the archive that the tracker loads, and the player switches between them.
namespace {

namespace fs = std::filesystem;
using namespace scenetest;

// Absence is used as well as presence: Open waits for the module scene to exist and for MainScene
// to be gone.
bool Loaded(const std::string& scene) {
    return SceneManager::GetSceneByName(scene) != nullptr;
}

class SamplePackageTracking : public ::testing::Test {
protected:
    // The order matters: the service must be up before its address goes into the settings, and
    // both the address and the accepted terms must be in place before Start runs the app.
    void SetUp() override {
        service = std::make_unique<testsupport::ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->error();
        run = std::make_unique<AppRun>();
        PointSettingsAt(service->BaseUrl());
        PlayerPrefs::SetString(ConstantVariable::TermsConditionViewedStatus, "Done");
        ASSERT_NE(run->Start(), nullptr);
        ASSERT_TRUE(run->RunUntil([] { return PanelShown(MainPanelEnum::HomeScreenPanel); }));
    }
    // The app goes first, so it is no longer running when the service it talks to is taken down.
    void TearDown() override {
        run.reset();
        service.reset();
    }

    // Puts the packed package of `key` where the store keeps the current model's, unpacks its
    // archive and opens it; the module scene is `scene`.
    void Open(const ModelType& entry, const std::string& key, const std::string& scene) {
        AssertBundleManager* store = AssertBundleManager::Instance();
        Download_Ref ref = store->GetModelDownloadRef(entry);
        // An ASSERT in a helper only returns from that helper. The tests therefore check player
        // again after Open, since it is still null if a step here failed.
        ASSERT_FALSE(ref.directory.empty());
        fs::create_directories(ref.directory);
        // The service's version record decides which numbered files are copied, so the test
        // follows the pack when its versions change.
        auto version = nlohmann::json::parse(
            testsupport::ReadFile(service->root() / "bucket/BundleVersion" / (key + ".json")));
        // Turns an integer field into the text used in file names: with key CS220, a
        // databaseVersion of 3 would give CS220_3.zip.
        auto number = [&](const char* field) { return std::to_string(version[field].get<int>()); };
        const fs::path content = service->root() / "content";
        fs::copy_file(content / (key + "_" + number("databaseVersion") + ".zip"),
                      fs::path(ref.directory) / ref.File(Download_Ref::kArchive));
        fs::copy_file(content / ("A-" + key + "_" + number("androidBundleVersion") + ".corvex"),
                      fs::path(ref.directory) / ref.File(Download_Ref::kBundle));
        fs::copy_file(content / (key + "_" + number("jsonVersion") + ".json"),
                      fs::path(ref.directory) / ref.File(Download_Ref::kModuleData));
        // Takes no reference, so it works from the store's own idea of the current model. The
        // archive must already be copied, and the data sets must be unpacked before the package is
        // opened.
        Result<void> extracted = store->ExtractDataBase();
        ASSERT_TRUE(extracted) << extracted.ErrorText();
        store->OpenPackage(ref);
        // Both conditions are needed, because the module scene can exist while MainScene is still
        // loaded.
        ASSERT_TRUE(run->RunUntil([&] { return Loaded(scene) && !Loaded("MainScene"); }, 300));
        player = ControlFlowManager::Instance.get();
        ASSERT_NE(player, nullptr);
    }
    // Gives one name per target, not per data set, and an empty list when the tracker has no
    // object tracker.
    std::vector<std::string> ActiveTargets() {
        std::vector<std::string> names;
        if (ObjectTracker* t = tracker.GetObjectTracker())
            for (ArDataSet* s : t->GetActiveDataSets())
                for (const std::string& n : s->TargetNames()) names.push_back(n);
        return names;
    }
    // Every model target of the module scene has a readable data set naming it, and every
    // sequence and step names a model target.
    void EveryTargetHasItsDataSet(const std::string& scene) {
        std::vector<ModelTargetBehaviour*> targets = FindObjectsOfType<ModelTargetBehaviour>(true);
        ASSERT_FALSE(targets.empty());
        for (ModelTargetBehaviour* t : targets) {
            SCOPED_TRACE(t->TargetName());
            // A target left over from another scene would fail here instead of being counted as
            // the module's.
            EXPECT_EQ(t->gameObject()->scene(), SceneManager::GetSceneByName(scene));
            auto path = player->TargetDataSetPath(t->TargetName());
            ASSERT_TRUE(path);
            std::string error;
            auto content = ArDataSetFile::Read(*path, &error);
            ASSERT_TRUE(content) << error;
            // The whole list is compared, so a data set that holds a second target besides its own
            // fails too.
            EXPECT_EQ(content->targets, std::vector<std::string>{t->TargetName()});
        }
        auto isTarget = [](GameObject* o) { return o && o->GetComponent<ModelTargetBehaviour>(); };
        for (SequenceData& d : player->sequenceSource->sequenceList) {
            SCOPED_TRACE(EnumName(d.sequenceName));
            // A sequence without a target object is allowed; only an object that is set must carry
            // the behaviour.
            if (GameObject* o = d.procedureObj.get()) {
                EXPECT_TRUE(isTarget(o)) << o->name;
            }
            // The step objects are checked only for sequences with this flag set; for the others
            // the sequence's own object is enough.
            if (!d.isDifferentDatabaseAvailable) continue;
            for (const Content& c : d.contentList)
                if (GameObject* o = c.procedureObj.get()) {
                    EXPECT_TRUE(isTarget(o)) << o->name;
                }
        }
    }
    // Shows the steps of one sequence and returns the data set active after each.
    std::vector<std::string> Walk(const std::string& sequence) {
        std::vector<std::string> active;
        SequenceData* record = player->sequenceSource->GetSequenceData(sequence);
        if (!record) {
            ADD_FAILURE() << "no sequence " << sequence;
            return active;
        }
        // The list is cut down to this one record so that index 0 selects it, wherever it stands
        // in the module.
        player->currentSequenceList = {record};
        player->SetCurrentSequenceData(0);
        for (std::size_t k = 0; k < record->contentList.size(); ++k) {
            player->EnableContent(static_cast<int>(k), 0);
            // The frames give the player and tracker time to act on the step before the active
            // data sets are read.
            run->Frames(2);
            std::vector<std::string> now = ActiveTargets();
            // Exactly one name is expected. With none or several, a text such as "(2 data sets)"
            // takes its place, so the comparison in the test fails and shows the count.
            active.push_back(now.size() == 1 ? now.front()
                                             : "(" + std::to_string(now.size()) + " data sets)");
        }
        return active;
    }

    // Declared before tracker, which is constructed from it and so must also be destroyed before
    // it.
    ArSimulator view;
    SimulatedArTracker tracker{view};
    std::unique_ptr<testsupport::ServiceFixture> service;
    std::unique_ptr<AppRun> run;
    // Borrowed from ControlFlowManager::Instance in Open; the fixture does not own it.
    ControlFlowManager* player = nullptr;
};

// The first sequence stays on the chassis for all three steps, and the second moves to the board
// on its second step. The found signal is sent once, before any step is shown, so the later switch
// must pick the board up without another signal.
TEST_F(SamplePackageTracking, AServerSwitchesBetweenItsChassisAndBoardTargets) {
    ModelType model;
    model.ModelName = "CS 220";
    Open(model, "CS220", "CS220");
    ASSERT_NE(player, nullptr);
    EveryTargetHasItsDataSet("CS220");

    player->ActivateCurrentViewCamera(true);
    view.FireFound();  // the device points at the server throughout
    EXPECT_EQ(Walk("RemoveBaseCover"), (std::vector<std::string>(3, "CS220_Chassis")));
    EXPECT_TRUE(player->isTargetFound);
    EXPECT_EQ(player->currentTargetObj->name, "CS220_Chassis");
    EXPECT_EQ(Walk("RemoveRiser01"), (std::vector<std::string>{"CS220_Chassis", "CS220_Board"}));
    EXPECT_TRUE(player->isTargetFound) << "the board is found in turn";
    // Compared as a full list, so the chassis must have dropped out once the board took over.
    EXPECT_EQ(tracker.TrackedTargets(), std::vector<std::string>{"CS220_Board"});
    EXPECT_TRUE(player->currentContent->contentObj->activeInHierarchy());
}

TEST_F(SamplePackageTracking, ALaptopTypeReadsItsDataSetsFromTheTypesFolder) {
    ModelType model;
    model.ModelName = "BL 14";
    model.IsTypeAvaiable = true;
    ModelType touch, nonTouch;
    touch.ModelName = "Touch";
    nonTouch.ModelName = "Non Touch";
    model.ModelTypeList = {touch, nonTouch};
    JsonManager::Instance()->currentModelType = model;
    // Index 1 is the second entry of the list above, Non Touch, the same type that Open receives
    // next.
    JsonManager::Instance()->UpdateModelTypeIndex(1);
    Open(nonTouch, "BL14_NonTouch", "NonTouch");
    ASSERT_NE(player, nullptr);
    EveryTargetHasItsDataSet("NonTouch");

    player->ActivateCurrentViewCamera(true);
    EXPECT_EQ(Walk("RemoveBaseCover"), (std::vector<std::string>(3, "NonTouch_Base")));
    // No found signal has been sent yet, so showing steps alone must not count as finding the
    // target.
    EXPECT_FALSE(player->isTargetFound);
    view.FireFound("NonTouch_Base");
    EXPECT_TRUE(player->isTargetFound);
    // Only the base was reported as found. The walk leaves it for the board and comes back, and
    // the last check needs no new signal for the base.
    EXPECT_EQ(Walk("RemoveWirelessCard"),
              (std::vector<std::string>{"NonTouch_Board", "NonTouch_Board", "NonTouch_Base"}));
    EXPECT_TRUE(player->isTargetFound) << "the base is in view again on the last step";
}

}  // namespace
