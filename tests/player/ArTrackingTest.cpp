/*
 * Checks how the player picks, loads and drops the data set behind a step's model target, and what
 * that does to tracking, cameras, focus and the phone-down video. The fixture builds a module
 * scene from JSON text, writes data sets into a temporary directory and fills the player's
 * sequence list straight from the scene. A test then starts a sequence, shows a step and runs
 * frames so that the loading tasks can end. Results are read from the simulated tracker, from the
 * player's fields and from captured log lines. Data sets load only once the AR view has been
 * turned on, so tests about loading begin with ActivateCurrentViewCamera(true).
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ar/ArCameraBehaviour.h"
#include "ar/ArSimulator.h"
#include "ar/ModelTargetBehaviour.h"
#include "ar/SimulatedArTracker.h"
#include "catalogue/JsonManager.h"
#include "content/AssertBundleManager.h"
#include "core/Debug.h"
#include "engine/Camera.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/SceneFile.h"
#include "platform/device/Device.h"
#include "player/data/SequenceDataSource.h"
#include "player/flow/ControlFlowManager.h"
#include "player/scene/BundleUISceneBuilder.h"
#include "player/scene/PlayerComponents.h"
#include "storage/FileSystem.h"
#include "support/AnalyticsEvents.h"
#include "support/AppClassState.h"
#include "support/TestSupport.h"
#include "ui/Button.h"

namespace {

namespace fs = std::filesystem;
using SN = SequenceNames;

// The id goes into the JSON as it stands, so it must hold no quote or backslash. It has to match
// the "id" of an object in the scene, not its "name".
std::string RefTo(const std::string& id) {
    return R"({"$ref": ")" + id + R"("})";
}

// With no target the procedureObj key is left out altogether, which gives a step without a target
// of its own. Battery step b2 depends on this.
std::string Step(const std::string& content, const std::string& target = "") {
    return R"({"contentObj": )" + RefTo(content) +
           (target.empty() ? "" : R"(, "procedureObj": )" + RefTo(target)) + "}";
}

// The steps are finished JSON objects as made by Step(). The enum value is written as its number,
// and perStep adds the flag for a sequence whose steps name their own targets; the battery
// sequence is the one that sets it.
std::string Record(SN name, const std::string& target, const std::vector<std::string>& steps,
                   bool perStep = false) {
    std::string list;
    // The list is empty only before the first element, so a comma goes in front of each later one
    // and none trails.
    for (const std::string& s : steps) list += (list.empty() ? "" : ",") + s;
    return R"({"sequenceName": )" + std::to_string(static_cast<int>(name)) +
           (target.empty() ? "" : R"(, "procedureObj": )" + RefTo(target)) +
           (perStep ? R"(, "isDifferentDatabaseAvailable": true)" : "") +
           R"(, "sequenceClipUrl": "https://clips.example/AB/Flat.mp4", "contentList": [)" + list + "]}";
}

// Builds a target that starts inactive, with one child per content id. Each child's id and name
// are equal, so Object("b1") finds the same object that a "$ref" to b1 points at. Content below an
// inactive target cannot be seen, so showing a step also means activating the target above it.
std::string Target(const std::string& id, const std::string& name, const std::vector<std::string>& content,
                   const std::string& position) {
    std::string children;
    for (const std::string& c : content)
        children +=
            std::string(children.empty() ? "" : ",") + R"({"id": ")" + c + R"(", "name": ")" + c + R"("})";
    // The target's id and name differ on purpose: steps refer to "chassis", while the data set
    // file is named after "AB12_Chassis".
    return R"({"id": ")" + id + R"(", "name": ")" + name +
           R"(", "active": false, "transform": {"position": )" + position +
           R"(}, "components": [{"type": "ModelTargetBehaviour"}], "children": [)" + children + "]}";
}

// The module scene: model targets with their step content below them, and one sequence per case.
//   0 cover:     every step on the chassis target
//   1 battery:   a target per step (chassis, board, none of its own, chassis)
//   2 SSD:       a target without a data set
//   3 drive:     a target whose name climbs out of the model directory
//   4 memory:    a target whose data set is a link leading outside
//   5 coin cell: no model target at all
std::string ModuleScene() {
    // The targets stand 3 units apart. Content b2 sits below the board although its step names no
    // target, so it is visible only while the board stays active from the step before. k0 is a
    // root object with no target above it.
    std::string objects = Target("chassis", "AB12_Chassis", {"c0", "c1", "c2", "b0", "b3"}, "[0, 0, 0]") +
                          "," + Target("board", "AB12_Board", {"b1", "b2"}, "[3, 0, 0]") + "," +
                          Target("missing", "AB12_Missing", {"m0"}, "[0, 0, 3]") + "," +
                          Target("outside", "../outside", {"o0"}, "[0, 0, 6]") + "," +
                          Target("linked", "AB12_Linked", {"l0"}, "[0, 0, 9]") +
                          R"(, {"id": "k0", "name": "k0"})";
    // The order of these records is the index given to SetCurrentSequenceData and must agree with
    // the Seq enum.
    std::vector<std::string> records = {
        Record(SN::RemoveBaseCover, "chassis", {Step("c0"), Step("c1"), Step("c2")}),
        Record(SN::RemoveBattery, "chassis",
               {Step("b0", "chassis"), Step("b1", "board"), Step("b2"), Step("b3", "chassis")}, true),
        Record(SN::RemoveSSD, "missing", {Step("m0")}),
        Record(SN::RemoveHardDrive, "outside", {Step("o0")}),
        Record(SN::RemovememoryModules, "linked", {Step("l0")}),
        Record(SN::RemoveCoinCellBattery, "", {Step("k0")}),
    };
    std::string list;
    for (const std::string& r : records) list += (list.empty() ? "" : ",") + r;
    return R"({"objects": [)" + objects + R"(, {"name": "Data", "components": [
        {"type": "SequenceDataSource", "fields": {"sequenceList": [)" +
           list + R"(]}}, {"type": "ProcedureDataSource"}]}]})";
}

// A data set as the packer writes it: the description and the target data of a 2 x 1 x 1 box.
void WriteDataSet(const fs::path& folder, const std::string& name) {
    // Missing parent folders are created too, and an existing folder is no error, so two data sets
    // can go into one folder.
    fs::create_directories(folder);
    // The target inside the description carries the same name as the file. That is why
    // ActiveTargets(), which lists target names, can be compared with the names of the scene
    // objects.
    testsupport::WriteFile(folder / (name + ".xml"),
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QCARConfig>\n  <Tracking>\n    "
                           "<ModelTarget name=\"" +
                               name + "\" />\n  </Tracking>\n</QCARConfig>\n");
    testsupport::WriteFile(
        folder / (name + ".dat"),
        R"({"target": ")" + name +
            R"(", "parts": [{"name": "Box", "position": [0, 0.5, 0], "size": [2, 1, 1]}]})");
}

// Stands for the step screen, which starts the removal on its own component when content closes.
class StepScreen : public Behaviour {
    FX_COMPONENT(StepScreen)
public:
    // The component has no stored fields, so there is nothing for the visitor to see.
    template <class V>
    void Fields(V&) {}
};

// Positions in currentSequenceList, which the fixture fills in the order of the records in
// ModuleScene(). A record inserted there needs an entry at the same place here.
enum Seq { kCover, kBattery, kSsd, kDrive, kMemory, kCoinCell };

// Sets up a whole player for each test: managers, the UI scene, the module scene and data sets on
// disk. The raw pointers refer to components and scenes held by the engine, so they are valid only
// while it exists.
class ArTracking : public ::testing::Test {
protected:
    ArTracking() {
        // This state is shared by the whole process, so it is cleared here and again in the
        // destructor to keep tests independent of their order.
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        AnalyticsEvents::ResetForTests();
        // Data goes into a sub-folder, which leaves room beside it for "elsewhere", a place
        // outside the data path but still within the temporary directory.
        FileSystem::SetPersistentDataPath(dir.path() / "data");
        RegisterEngineComponents(registry);
        RegisterPlayerComponents(registry);
        // Time moves only when a test steps the engine, so waits of seconds pass in a few calls
        // and give the same result on each run.
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        Scene& managers = engine->CreateScene("Managers");
        json = GameObject::Create("JsonManager", managers)->AddComponent<JsonManager>();
        store = GameObject::Create("AssertBundleManager", managers)->AddComponent<AssertBundleManager>();
        GameObject::Create("AnalyticsEvents", managers)->AddComponent<AnalyticsEvents>();
        procedure = &engine->CreateScene("BundleUIScene");
        BuildBundleUIScene(*procedure);
        player = procedure->FindRoot("ControlFlowManager")->GetComponent<ControlFlowManager>();
        // Gravity along -y means the device is held upright. The phone-down video needs it lying
        // flat, so it cannot start until a test changes this.
        Input::SetAcceleration({0, -1, 0});

        std::string error;
        module = &engine->CreateScene("Module");
        // A fatal ASSERT cannot be used in a constructor, so a failed build is recorded with its
        // error text and construction goes on.
        EXPECT_TRUE(SceneFile::Build(ModuleScene(), *module, registry, nullptr, &error)) << error;
        auto* source = FindObjectOfType<SequenceDataSource>(true);
        EXPECT_NE(source, nullptr);
        player->sequenceSource = source;
        // The list holds pointers into the source's own sequenceList, so that vector must not grow
        // or be replaced while the player uses them. Filling it here bypasses the procedure flow:
        // the index of a sequence is simply its position in the source.
        for (SequenceData& d : source->sequenceList) player->currentSequenceList.push_back(&d);

        ModelType model;
        // The space is deliberate: the folder on disk is AB12, so the player has to drop the space
        // to find the data sets.
        model.ModelName = "AB 12";
        json->currentModelType = model;
        // The same reference tells where the player looks for data sets, so the files below are
        // written where it will search. Its directory ends in a separator, since the expected
        // paths are made by plain joining.
        ref = store->GetModelDownloadRef(model);
        const fs::path folder = fs::path(ref.directory) / "AB12";
        // AB12_Missing gets no files; its sequence covers the case of a data set that is not
        // there.
        for (const char* name : {"AB12_Chassis", "AB12_Board"}) WriteDataSet(folder, name);
        // Real data sets, but outside the model directory: reachable only through the bad names.
        WriteDataSet(fs::path(ref.directory) / "AB12" / "..", "outside");
        // The links carry a harmless name inside the model folder while the files lie elsewhere,
        // so the name alone does not give this case away; the link has to be followed to see where
        // it leads.
        WriteDataSet(dir.path() / "elsewhere", "AB12_Linked");
        fs::create_symlink(dir.path() / "elsewhere" / "AB12_Linked.xml", folder / "AB12_Linked.xml");
        fs::create_symlink(dir.path() / "elsewhere" / "AB12_Linked.dat", folder / "AB12_Linked.dat");
    }
    // Members are destroyed only after this body ends, so the engine is dropped by hand first. The
    // resets that follow then run with no scene object left.
    ~ArTracking() override {
        Input::SetAcceleration({0, -1, 0});
        engine.reset();
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        AnalyticsEvents::ResetForTests();
    }

    // Searches the module scene before the UI scene, and in each root first the root's own name
    // and then the path below it. The first match wins, so names should be unique. On a miss it
    // records a failure and returns null without ending the test.
    GameObject* Object(const std::string& path) {
        for (Scene* s : {module, procedure})
            for (const auto& root : s->rootObjects()) {
                if (root->name == path) return root.get();
                if (GameObject* o = root->Find(path)) return o;
            }
        ADD_FAILURE() << "no object " << path;
        return nullptr;
    }
    // The step is in seconds: Frames(10, 0.1) lets one second pass in ten frames.
    void Frames(int count, double step = 1.0 / 60.0) {
        for (int i = 0; i < count; ++i) engine->Step(step);
    }
    // Puts a sequence on show (as its start does) and shows one of its steps; two frames let the
    // data-set tasks finish.
    void StartSequence(int sequence) { player->SetCurrentSequenceData(sequence); }
    void ShowStep(int step) {
        // The second argument is the index of a nested step; the steps of this scene have none, so
        // it is 0.
        player->EnableContent(step, 0);
        Frames(2);
    }
    // Returns an empty list both when no data set is active and when there is no object tracker at
    // all. Tests that care about the difference also ask the tracker itself.
    std::vector<std::string> ActiveTargets() {
        std::vector<std::string> names;
        if (ObjectTracker* t = tracker.GetObjectTracker())
            for (ArDataSet* s : t->GetActiveDataSets())
                for (const std::string& n : s->TargetNames()) names.push_back(n);
        return names;
    }
    // Counts lines, not occurrences: a line holding the fragment twice adds one.
    static int Count(const LogCapture& log, const std::string& fragment) {
        int n = 0;
        for (const Debug::Line& l : log.Lines()) n += l.text.find(fragment) != std::string::npos;
        return n;
    }

    ArSimulator view;
    // Keeps a reference to view, which is declared first and is therefore destroyed after the
    // tracker.
    SimulatedArTracker tracker{view};
    testsupport::TempDir dir;
    ComponentRegistry registry;
    std::unique_ptr<Engine> engine;
    JsonManager* json = nullptr;
    AssertBundleManager* store = nullptr;
    ControlFlowManager* player = nullptr;
    Scene* procedure = nullptr;
    Scene* module = nullptr;
    Download_Ref ref;
};

// The cases run one after another on the same player. Each begins with a sequence start, which
// loads its target afresh, so nothing left by the case before changes the count.
TEST_F(ArTracking, TargetsSwitchOnlyWhenTheStepNeedsAnotherOne) {
    struct Move {
        int sequence;  // -1: the next step of the sequence on show
        int step;
    };
    struct Case {
        const char* what;
        std::vector<Move> moves;
        // For battery steps 0, 1, 2, 3 the targets are chassis, board, none and chassis. Step 2
        // keeps the board, so loads happen at 0, 1 and 3, which makes 3.
        int loads;  // data sets loaded, one per switch
        std::string active, shown;
    } cases[] = {
        {"consecutive steps with the same target",
         {{kCover, 0}, {-1, 1}, {-1, 2}, {-1, 1}},
         1,
         "AB12_Chassis",
         "AB12_Chassis"},
        {"a target per step", {{kBattery, 0}, {-1, 1}}, 2, "AB12_Board", "AB12_Board"},
        {"a step without its own target keeps the previous one",
         {{kBattery, 0}, {-1, 1}, {-1, 2}},
         2,
         "AB12_Board",
         "AB12_Board"},
        {"back to the first target",
         {{kBattery, 0}, {-1, 1}, {-1, 2}, {-1, 3}},
         3,
         "AB12_Chassis",
         "AB12_Chassis"},
        {"a sequence start loads its target again",
         {{kCover, 0}, {-1, 1}, {kCover, 0}, {-1, 1}},
         2,
         "AB12_Chassis",
         "AB12_Chassis"},
        {"into another sequence with the same target",
         {{kCover, 0}, {kBattery, 0}},
         2,
         "AB12_Chassis",
         "AB12_Chassis"},
    };
    player->ActivateCurrentViewCamera(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case starts the counts from zero.
        LogCapture log;
        for (const Move& m : c.moves) {
            if (m.sequence >= 0) StartSequence(m.sequence);
            ShowStep(m.step);
        }
        EXPECT_EQ(Count(log, "New Database Activated"), c.loads);
        EXPECT_EQ(ActiveTargets(), std::vector<std::string>{c.active})
            << "only the step's data set is active";
        // Fatal, because the next lines dereference the target.
        ASSERT_NE(player->currentTargetObj.get(), nullptr);
        EXPECT_EQ(player->currentTargetObj->name, c.shown);
        EXPECT_EQ(player->currentTargetName, c.shown);
        EXPECT_TRUE(Object(c.shown)->activeSelf());
        // The target that is not on show must have been hidden, otherwise two models would appear
        // at once.
        for (const char* other : {"AB12_Chassis", "AB12_Board"})
            if (c.shown != other) {
                EXPECT_FALSE(Object(other)->activeSelf()) << other << " is still shown";
            }
        EXPECT_TRUE(tracker.GetObjectTracker()->IsActive());
        // Checks the whole chain of parents: the content counts as shown only if its target is
        // active as well.
        EXPECT_TRUE(player->currentContent->contentObj->activeInHierarchy())
            << "the step's content is on show";
    }
}

// Each case first gets the chassis loaded and tracked. Without that, an empty list of data sets
// and a false isTargetFound would prove nothing, since both also hold before anything has loaded.
TEST_F(ArTracking, AMissingOrRefusedDataSetShowsTheContentUnanchored) {
    struct Case {
        const char* what;
        int sequence;
        const char* target;
        // A fragment of the expected log line. A file that does not exist is reported with its
        // path, while a bad name and a link leading outside are both reported as refused.
        const char* logged;
    } cases[] = {
        {"no data set file", kSsd, "AB12_Missing", "No target data set at "},
        {"a name climbing out of the model directory", kDrive, "../outside", "refused"},
        {"a data set linked from outside", kMemory, "AB12_Linked", "refused"},
    };
    player->ActivateCurrentViewCamera(true);
    view.FireFound();  // the device points at the machine throughout
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartSequence(kCover);
        ShowStep(0);
        ASSERT_EQ(ActiveTargets(), std::vector<std::string>{"AB12_Chassis"});
        ASSERT_TRUE(player->isTargetFound);
        // Created after the chassis step, so only the messages of the failing sequence are
        // counted.
        LogCapture log;
        StartSequence(c.sequence);
        ShowStep(0);
        EXPECT_EQ(Count(log, c.logged), 1);
        EXPECT_TRUE(ActiveTargets().empty()) << "nothing is loaded in place of the previous data set";
        EXPECT_TRUE(tracker.GetObjectTracker()->IsActive()) << "the tracker runs with no data set";
        GameObject* target = Object(c.target);
        EXPECT_EQ(player->currentTargetObj.get(), target);
        EXPECT_TRUE(target->activeSelf());
        EXPECT_TRUE(player->currentContent->contentObj->activeInHierarchy());
        EXPECT_FALSE(player->isTargetFound) << "nothing can be tracked";
        EXPECT_FALSE(target->GetComponent<ModelTargetBehaviour>()->isTracked());
        EXPECT_TRUE(tracker.TrackedTargets().empty());
    }
}

// Asks for the path alone, with no step shown and no AR view. The path as built is returned
// through the second argument even when the result is refused, so that it can be named in a
// message.
TEST_F(ArTracking, DataSetPathFollowsTheModelOrItsType) {
    struct Case {
        const char* what;
        bool withTypes;
        const char* target;
        std::string folder;  // "" when refused
    } cases[] = {
        {"a model without types", false, "AB12_Chassis", "AB12"},
        {"a model with types", true, "AB12_Chassis", "AirCooled"},
        {"a parent step", false, "..", ""},
        {"a separator", false, "sub/AB12_Chassis", ""},
        {"an empty name", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelType model;
        model.ModelName = "AB 12";
        if (c.withTypes) {
            model.IsTypeAvaiable = true;
            ModelType type;
            // The tab and the trailing space are both dropped, which turns the name into the
            // folder AirCooled. With a type chosen, its folder takes the place of the model's.
            type.ModelName = "Air\tCooled ";
            model.ModelTypeList = {type};
            json->UpdateModelTypeIndex(0);
        }
        json->currentModelType = model;
        std::string built;
        auto path = player->TargetDataSetPath(c.target, &built);
        // For the target ".." the built path ends in "AB12/...xml". It is handed out unchanged,
        // while the returned optional is empty.
        EXPECT_EQ(built, ref.directory + (c.withTypes ? "AirCooled" : "AB12") + "/" + c.target + ".xml");
        EXPECT_EQ(path.has_value(), !c.folder.empty());
        if (path) {
            EXPECT_EQ(*path, ref.directory + c.folder + "/" + c.target + ".xml");
        }
    }
}

// Follows one target through found, anchored, lost and found again. Found and lost events take
// effect at once; a frame is needed only for the content to follow a moved camera.
TEST_F(ArTracking, FoundAndLostReachThePlayerAndAnchorTheContent) {
    GameObject* chassis = Object("AB12_Chassis");
    GameObject* arCamera = Object("ARCamera");
    arCamera->transform().localPosition = {0, 1, -10};
    player->ActivateCurrentViewCamera(true);
    StartSequence(kCover);
    ShowStep(0);
    // Taken before the target is found, while the chassis still stands where the scene put it;
    // later positions are compared with this one.
    const Vector3 scenePosition = chassis->transform().position();

    EXPECT_FALSE(player->isTargetFound);
    view.FireFound("AB12_Board");  // not the target being looked for
    EXPECT_FALSE(player->isTargetFound);
    // Without a name the event applies to whatever target is being looked for, here the chassis.
    view.FireFound();
    EXPECT_TRUE(player->isTargetFound);
    // Anchored: straight ahead of the AR camera, wherever the scene had put it.
    Vector3 seen = arCamera->GetComponent<Camera>()->WorldToViewportPoint(chassis->transform().position(), 1);
    EXPECT_GT(seen.z, 0) << "in front of the camera";
    EXPECT_NEAR(seen.x, 0.5f, 0.2f);
    EXPECT_NEAR(seen.y, 0.5f, 0.2f);
    // Moving the camera 5 units along x should carry the anchored chassis by about the same
    // amount.
    arCamera->transform().localPosition = {5, 1, -10};
    Frames(1);
    Vector3 moved = chassis->transform().position();
    EXPECT_NEAR(moved.x - scenePosition.x, 5, 0.5f) << "the anchored content follows the camera's view";

    view.FireLost();
    EXPECT_FALSE(player->isTargetFound);
    // Read without a frame in between: losing the target puts the content back immediately.
    Vector3 back = chassis->transform().position();
    EXPECT_NEAR(back.x, scenePosition.x, 1e-5);
    EXPECT_NEAR(back.z, scenePosition.z, 1e-5) << "unanchored content is where the scene put it";

    view.FireFound("AB12_Chassis");
    EXPECT_TRUE(player->isTargetFound) << "the target named by its own name";
    view.FireLost("AB12_Chassis");
    EXPECT_FALSE(player->isTargetFound);
}

// Walks one player through a chain of states, each step starting from the last, so the order of
// the blocks matters.
TEST_F(ArTracking, TrackingFollowsTheCameraTheTrackerAndTheTargetSwitch) {
    // The view remembers what it sees even before the SDK is initialised, which is why the target
    // is found as soon as a data set loads below.
    view.FireFound();
    StartSequence(kBattery);
    ShowStep(0);
    EXPECT_FALSE(player->isTargetFound) << "no AR view: the SDK is not initialised";
    EXPECT_TRUE(player->currentTargetObj.get() == Object("AB12_Chassis"))
        << "the target object still switches";

    player->ActivateCurrentViewCamera(true);
    // Started again because the first start came before the AR view and loaded no data set.
    StartSequence(kBattery);
    ShowStep(0);
    EXPECT_TRUE(player->isTargetFound) << "the machine was in view all along";
    ShowStep(1);
    EXPECT_TRUE(player->isTargetFound) << "the next target is found as well";
    EXPECT_EQ(tracker.TrackedTargets(), std::vector<std::string>{"AB12_Board"});

    // The loss clears the general "in view" state; naming the board then leaves it as the only
    // target in sight, so the switch to the chassis in step 3 finds nothing.
    view.FireLost();
    view.FireFound("AB12_Board");
    ShowStep(3);
    EXPECT_FALSE(player->isTargetFound) << "the chassis is not in view";

    ShowStep(1);
    EXPECT_TRUE(player->isTargetFound);
    player->ActivateCurrentViewCamera(false);
    EXPECT_FALSE(player->isTargetFound) << "the camera stopped";
    player->ActivateCurrentViewCamera(true);
    EXPECT_TRUE(player->isTargetFound);

    player->StopTracking();
    // Ten frames make 1 second, short of the 2 second delay; the 15 that follow bring the total to
    // 2.5 seconds, past it.
    Frames(10, 0.1);
    EXPECT_TRUE(player->isTargetFound) << "the tracker stops only after 2 seconds";
    Frames(15, 0.1);
    EXPECT_FALSE(tracker.GetObjectTracker()->IsActive());
    EXPECT_FALSE(player->isTargetFound);
}

// Exactly one of the two cameras is active at any time, and the camera behaviour and the tracker's
// camera follow the AR one.
TEST_F(ArTracking, CamerasSwitchWithTheArView) {
    GameObject* arCamera = Object("ARCamera");
    GameObject* uiCamera = Object("UICamera");
    auto* behaviour = arCamera->GetComponent<ArCameraBehaviour>();
    ASSERT_NE(behaviour, nullptr);
    EXPECT_FALSE(arCamera->activeSelf());
    EXPECT_TRUE(uiCamera->activeSelf());
    EXPECT_FALSE(tracker.IsInitialized());

    // The second round matters: the SDK is already initialised by then, so it shows that the view
    // can be reopened without a first start.
    for (bool on : {true, false, true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        player->ActivateCurrentViewCamera(on);
        EXPECT_EQ(arCamera->activeSelf(), on);
        EXPECT_EQ(behaviour->enabled(), on);
        EXPECT_EQ(uiCamera->activeSelf(), !on);
        EXPECT_EQ(tracker.IsCameraRunning(), on);
        EXPECT_EQ(tracker.delayedInitialization(), on);
        EXPECT_TRUE(tracker.IsInitialized()) << "initialised by the first AR view and kept";
        // The controller sets continuous focus whenever the SDK starts; a stopped camera loses it.
        EXPECT_EQ(tracker.GetFocusMode(), on ? FocusMode::ContinuousAuto : FocusMode::Normal);
    }
}

TEST_F(ArTracking, ContinuousFocusAtEverySequenceStartAndAfterAPause) {
    player->ActivateCurrentViewCamera(true);
    // Macro is set first because the mode is already continuous here; otherwise the sequence start
    // would have no visible effect.
    ASSERT_TRUE(tracker.SetFocusMode(FocusMode::Macro));
    StartSequence(kCover);
    EXPECT_EQ(tracker.GetFocusMode(), FocusMode::ContinuousAuto);
    tracker.SetPaused(true);
    EXPECT_EQ(tracker.GetFocusMode(), FocusMode::Normal);
    tracker.SetPaused(false);
    EXPECT_EQ(tracker.GetFocusMode(), FocusMode::ContinuousAuto);
}

// Covers closing the step screen: the data set goes first, then the callback runs and may turn the
// AR view off.
TEST_F(ArTracking, ClosingRemovesEveryDataSetThenRunsItsCallback) {
    player->ActivateCurrentViewCamera(true);
    StartSequence(kCover);
    ShowStep(0);
    ASSERT_EQ(ActiveTargets().size(), 1u);
    // The step screen's close starts the removal on its own component and turns the AR view off.
    auto* closer = GameObject::Create("Closer", *procedure)->AddComponent<StepScreen>();
    bool called = false;
    // Captures called by reference. Both are locals that live until the test ends, so they are
    // still there when the callback runs a frame later.
    std::function<void()> off = [&] {
        called = true;
        player->ActivateCurrentViewCamera(false);
    };
    LogCapture log;
    // Runs on another component than the player, so the removal must not depend on who started it.
    closer->StartCoroutine(player->DeactivateTargetDataSet(off));
    EXPECT_FALSE(called) << "the removal waits one frame";
    Frames(1);
    EXPECT_TRUE(called);
    EXPECT_TRUE(ActiveTargets().empty());
    EXPECT_EQ(Count(log, "Stop " + ref.directory + "AB12/AB12_Chassis.xml"), 1);
    // The fragment must be spelled exactly as the player logs it.
    EXPECT_EQ(Count(log, "Deactivate Suceess"), 1);
    EXPECT_FALSE(Object("ARCamera")->activeSelf());
    EXPECT_TRUE(Object("UICamera")->activeSelf());
    EXPECT_EQ(player->currentTargetObj.get(), Object("AB12_Chassis")) << "the target object stays";
    EXPECT_TRUE(Object("AB12_Chassis")->activeSelf());
}

// No frame runs between the two EnableContent calls, so the second request arrives before the
// first has finished loading. The chassis must not come up afterwards beside the board.
TEST_F(ArTracking, SwitchesInOneFrameLeaveOnlyTheLastRequest) {
    player->ActivateCurrentViewCamera(true);
    StartSequence(kBattery);
    player->EnableContent(0, 0);
    player->EnableContent(1, 0);
    Frames(2);
    EXPECT_EQ(ActiveTargets(), std::vector<std::string>{"AB12_Board"});
    EXPECT_EQ(player->currentTargetObj.get(), Object("AB12_Board"));

    // A close in the frame of a switch removes the data set the switch loads.
    player->EnableContent(3, 0);
    // Kept in a named variable so that the function outlives the frames in which the coroutine
    // uses it.
    std::function<void()> none = [] {};
    player->StartCoroutine(player->DeactivateTargetDataSet(none));
    Frames(2);
    EXPECT_TRUE(ActiveTargets().empty());
    // Only the data set is taken away; the target object has still moved on to that of step 3.
    EXPECT_EQ(player->currentTargetObj.get(), Object("AB12_Chassis"));
}

// Showing a step again with the same target loads nothing, so the button has to force it: one stop
// and one load are expected.
TEST_F(ArTracking, ArButReloadsTheCurrentTarget) {
    player->ActivateCurrentViewCamera(true);
    StartSequence(kCover);
    ShowStep(0);
    LogCapture log;
    player->ARBut();
    Frames(2);
    EXPECT_EQ(Count(log, "New Database Activated"), 1);
    EXPECT_EQ(Count(log, "Stop "), 1);
    EXPECT_EQ(ActiveTargets(), std::vector<std::string>{"AB12_Chassis"});
    EXPECT_TRUE(Object("AB12_Chassis")->activeSelf());
}

TEST_F(ArTracking, TheStepScreensArButtonReloadsTheCurrentTarget) {
    player->ActivateCurrentViewCamera(true);
    StartSequence(kCover);
    ShowStep(0);
    // A path from a root of the UI scene, so renaming a panel on the way breaks this lookup.
    GameObject* button = Object("SequenceContentPanel/TopBar/ARBut");
    ASSERT_NE(button, nullptr);
    // Hidden by hand so that the last check can tell whether the reload shows the target again.
    Object("AB12_Chassis")->SetActive(false);
    LogCapture log;
    button->GetComponent<Button>()->onClick.Invoke();
    Frames(2);
    EXPECT_EQ(Count(log, "New Database Activated"), 1);
    EXPECT_EQ(ActiveTargets(), std::vector<std::string>{"AB12_Chassis"});
    EXPECT_TRUE(Object("AB12_Chassis")->activeSelf());
}

// The AR view is never turned on here. Each step still goes through its deactivation and object
// switch, so both messages appear once per step, twice in all.
TEST_F(ArTracking, WithoutAnArSdkTargetObjectsStillSwitch) {
    // A tracker that is never initialised has no object tracker, as a device without AR.
    StartSequence(kBattery);
    LogCapture log;
    ShowStep(0);
    ShowStep(1);
    EXPECT_EQ(Count(log, "Object tracker none"), 2);
    EXPECT_EQ(Count(log, "Deactivate Suceess"), 2);
    EXPECT_EQ(player->currentTargetObj.get(), Object("AB12_Board"));
    EXPECT_FALSE(Object("AB12_Chassis")->activeSelf());
    // b1 lies below the board, so this also confirms that the board was activated.
    EXPECT_TRUE(Object("b1")->activeInHierarchy());
}

// Needs neither an AR view nor a shown step: the sequence's own target is enough to find the
// component whose mode changes.
TEST_F(ArTracking, GuideViewFollowsTheSequencesTarget) {
    StartSequence(kCover);
    auto* target = Object("AB12_Chassis")->GetComponent<ModelTargetBehaviour>();
    player->GuidViewMode_ChangeActiveStatus(false);
    EXPECT_EQ(target->guideViewMode, GuideViewMode::None);
    player->GuidViewMode_ChangeActiveStatus(true);
    EXPECT_EQ(target->guideViewMode, GuideViewMode::GuideView2D);
    StartSequence(kCoinCell);
    player->GuidViewMode_ChangeActiveStatus(false);  // no target: nothing to change
    EXPECT_EQ(target->guideViewMode, GuideViewMode::GuideView2D);
}

// The video for a phone laid flat plays only if the sequence has a model target and that target is
// not being tracked. The coin cell sequence has none, so it stays silent although nothing is
// found.
TEST_F(ArTracking, PhoneDownVideoDependsOnTracking) {
    struct Case {
        const char* what;
        int sequence;
        bool foundBefore, foundDuringWait;
        bool plays;
    } cases[] = {
        {"model not tracked", kCover, false, false, true},
        {"model tracked", kCover, true, false, false},
        {"target found during the wait", kCover, false, true, false},
        {"no model target", kCoinCell, false, false, false},
    };
    player->ActivateCurrentViewCamera(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartSequence(c.sequence);
        ShowStep(0);
        if (c.foundBefore) view.FireFound();
        player->isVideoAllowedToPlay = true;
        LogCapture log;
        Input::SetAcceleration({0.05f, -0.05f, -1});
        // Three frames make 0.75 seconds, still within the wait, so a target found at this point
        // cancels the video before it plays. The next five bring the total to 2 seconds, enough
        // for the wait to end.
        Frames(3, 0.25);
        if (c.foundDuringWait) view.FireFound();
        Frames(5, 0.25);
        EXPECT_EQ(Count(log, "event \"PhoneDown\""), c.plays ? 1 : 0);
        EXPECT_EQ(player->isSequeceVideoPlaying, c.plays);
        if (c.foundDuringWait) {
            EXPECT_EQ(Count(log, "Video Routine Stopped"), 1);
        }
        if (c.plays) {
            // Found while it plays: it stops.
            view.FireFound();
            Frames(1);
            EXPECT_FALSE(player->isSequeceVideoPlaying);
        }
        // Undoes the case in full: video not allowed, device upright, target lost. The frame
        // afterwards lets the player notice, so that the next case starts from rest.
        player->isVideoAllowedToPlay = false;
        Input::SetAcceleration({0, -1, 0});
        view.FireLost();
        Frames(1);
    }
}

}  // namespace
