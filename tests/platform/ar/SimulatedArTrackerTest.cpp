/*
 * Drives a simulated tracker through its public calls and checks which targets it reports, when it
 * reports them and where it puts them. The fixture builds a scene with two target objects, writes
 * a data set for each to a temporary directory, and logs found and lost callbacks in order. Tests
 * then change one side at a time: what is in view goes through the simulator, while camera, pause,
 * object tracker and data sets go through the tracker. Results are read back from the tracked
 * list, the event log and the objects' transforms. The tracker must be initialised before its
 * object tracker can be used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ar/ArCameraBehaviour.h"
#include "ar/ArSimulator.h"
#include "ar/ModelTargetBehaviour.h"
#include "ar/SimulatedArTracker.h"
#include "device/Device.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Member order matters here: the tracker's initialiser uses the simulator, so the simulator has to
// be declared, and therefore built, before it.
class SimulatedTracking : public ::testing::Test {
protected:
    SimulatedTracking() {
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        Scene& scene = engine->CreateScene("Module");
        // The listeners capture the name as a bare pointer. That holds because it points to a
        // string literal, which outlives the loop and the fixture.
        for (const char* name : {"Base", "Lid"}) {
            GameObject* o = GameObject::Create(name, scene);
            // The pose test expects exactly this position back once a target is lost, so the two
            // values must be changed together.
            o->transform().localPosition = {0, 0, 5};
            auto* b = o->AddComponent<ModelTargetBehaviour>();
            b->onTargetFound.AddListener([this, name] { events.push_back(std::string("found ") + name); });
            b->onTargetLost.AddListener([this, name] { events.push_back(std::string("lost ") + name); });
        }
        camera = GameObject::Create("ARCamera", scene);
        camera->AddComponent<Camera>();
        for (const char* name : {"Base", "Lid"}) Write(name);
    }
    void Write(const std::string& name) {
        testsupport::WriteFile(dir / (name + ".xml"), "<QCARConfig><Tracking><ModelTarget name=\"" + name +
                                                          "\"/></Tracking></QCARConfig>");
        // A raw literal ends at its first closing parenthesis and quote, so the first piece is the
        // opening brace, the key and one open quote; the name and the next piece complete the
        // string. The single part spans x -2 to 2, y 0 to 2 and z -1.5 to 1.5, the box whose
        // corners the pose test projects.
        testsupport::WriteFile(
            dir / (name + ".dat"),
            R"({"target": ")" + name +
                R"(", "parts": [{"name": "P", "position": [0, 1, 0], "size": [4, 2, 3]}]})");
    }
    // Call this only after initialisation, since the object tracker is null until then and is
    // dereferenced here. The checks are non-fatal, so a failed load is reported and the set is
    // still returned.
    ArDataSet* Load(const std::string& name) {
        ObjectTracker* t = tracker.GetObjectTracker();
        ArDataSet* set = t->CreateDataSet();
        EXPECT_TRUE(set->Load((dir / (name + ".xml")).string()));
        EXPECT_TRUE(t->ActivateDataSet(set));
        return set;
    }
    // Everything a target needs to be tracked.
    void Ready() {
        tracker.Initialize();
        tracker.AttachCamera(camera);
        tracker.GetObjectTracker()->Start();
    }

    testsupport::TempDir dir;
    ArSimulator view;
    SimulatedArTracker tracker{view};
    std::unique_ptr<Engine> engine;
    GameObject* camera = nullptr;
    std::vector<std::string> events;
};

TEST_F(SimulatedTracking, ATargetIsTrackedOnlyWhileEveryConditionHolds) {
    enum Break { None, NotInView, OtherInView, CameraOff, Paused, TrackerStopped, SetDeactivated };
    struct Case {
        const char* what;
        Break broken;
    } cases[] = {
        {"all hold", None},
        {"not in view", NotInView},
        {"another target in view", OtherInView},
        {"camera off", CameraOff},
        {"application paused", Paused},
        {"tracker stopped", TrackerStopped},
        {"data set deactivated", SetDeactivated},
    };
    Ready();
    // One data set serves all rows; a row may deactivate it but never destroys it, so this pointer
    // stays usable through the loop.
    ArDataSet* base = Load("Base");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        // The view changes before the condition is broken. Base is therefore tracked first, and
        // the break shows up as a loss instead of a target that was never found.
        if (c.broken == OtherInView)
            view.FireFound("Lid");
        else if (c.broken != NotInView)
            view.FireFound("Base");
        switch (c.broken) {
            case CameraOff:
                tracker.DetachCamera(camera);
                break;
            case Paused:
                tracker.SetPaused(true);
                break;
            case TrackerStopped:
                tracker.GetObjectTracker()->Stop();
                break;
            case SetDeactivated:
                tracker.GetObjectTracker()->DeactivateDataSet(base);
                break;
            default:
                break;
        }
        const bool tracked = c.broken == None;
        EXPECT_EQ(tracker.TrackedTargets(),
                  tracked ? std::vector<std::string>{"Base"} : std::vector<std::string>{});
        if (c.broken == NotInView || c.broken == OtherInView)
            EXPECT_TRUE(events.empty());
        else if (tracked)
            EXPECT_EQ(events, std::vector<std::string>{"found Base"});
        else
            EXPECT_EQ(events, (std::vector<std::string>{"found Base", "lost Base"}))
                << "found, then lost by the change";
        // Restore for the next row.
        view.FireLost("Base");
        // Both targets leave the view before the conditions are restored. Were Base still in view,
        // restoring them would track it again and the empty check below would fail.
        view.FireLost("Lid");
        tracker.AttachCamera(camera);
        tracker.SetPaused(false);
        tracker.GetObjectTracker()->Start();
        // Each restoring call runs after every row, even when its condition was not broken, so
        // activating an already active set is refused here and the result is ignored.
        tracker.GetObjectTracker()->ActivateDataSet(base);
        EXPECT_TRUE(tracker.TrackedTargets().empty());
    }
}

TEST_F(SimulatedTracking, TheMachineInViewMeansEveryTargetLookedFor) {
    Ready();
    // Without a name this covers whichever targets are looked for, and it stays in force: sets
    // activated later in the test are found with no further call.
    view.FireFound();
    EXPECT_TRUE(events.empty()) << "nothing is looked for yet";
    ArDataSet* base = Load("Base");
    EXPECT_EQ(events, std::vector<std::string>{"found Base"});
    // Destroying an active set loses its target at once, which puts the lost event ahead of the
    // one for the set loaded next.
    tracker.GetObjectTracker()->DestroyDataSet(base, false);
    Load("Lid");
    EXPECT_EQ(events, (std::vector<std::string>{"found Base", "lost Base", "found Lid"}));
    EXPECT_NE(engine->GetSceneByName("Module")->FindRoot("Base"), nullptr)
        << "kept without destroyTargetObjects";
}

TEST_F(SimulatedTracking, DataSetRules) {
    ObjectTracker* none = tracker.GetObjectTracker();
    EXPECT_EQ(none, nullptr) << "no object tracker before initialisation";
    tracker.Initialize();
    ObjectTracker* t = tracker.GetObjectTracker();
    ASSERT_NE(t, nullptr);
    const std::string path = (dir / "Base.xml").string();
    EXPECT_TRUE(t->DataSetExists(path));
    EXPECT_FALSE(t->DataSetExists((dir / "Gone.xml").string()));
    ArDataSet* set = t->CreateDataSet();
    EXPECT_FALSE(t->ActivateDataSet(set)) << "an empty data set";
    EXPECT_FALSE(set->Load((dir / "Gone.xml").string()));
    // A failed load leaves no path behind, and the same set can still be loaded by the next call.
    EXPECT_TRUE(set->Path().empty());
    ASSERT_TRUE(set->Load(path));
    EXPECT_FALSE(set->Load(path)) << "loaded once";
    EXPECT_EQ(set->Path(), path);
    EXPECT_TRUE(t->ActivateDataSet(set));
    EXPECT_FALSE(t->ActivateDataSet(set)) << "already active";
    EXPECT_EQ(t->GetActiveDataSets(), std::vector<ArDataSet*>{set});
    // The set is still active here: destroying it also takes it off the active list, with no
    // separate deactivation.
    EXPECT_TRUE(t->DestroyDataSet(set, true));
    EXPECT_TRUE(t->GetActiveDataSets().empty());
    // The scene is searched only after a frame has run, so the objects need not disappear inside
    // the destroying call.
    engine->Frame();
    EXPECT_EQ(engine->GetSceneByName("Module")->FindRoot("Base"), nullptr) << "its target objects destroyed";
    EXPECT_NE(engine->GetSceneByName("Module")->FindRoot("Lid"), nullptr);
}

TEST_F(SimulatedTracking, InitialisationAndFocusFollowTheCamera) {
    // This has to come before the camera is attached, because attaching initialises a tracker that
    // does not defer, as the second tracker below shows.
    tracker.SetDelayedInitialization(true);
    tracker.AttachCamera(camera);
    EXPECT_FALSE(tracker.IsInitialized()) << "deferred until asked for";
    EXPECT_FALSE(tracker.SetFocusMode(FocusMode::ContinuousAuto));
    int started = 0;
    tracker.started.AddListener([&] { ++started; });
    tracker.Initialize();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(tracker.SetFocusMode(FocusMode::ContinuousAuto));
    tracker.DetachCamera(camera);
    EXPECT_EQ(tracker.GetFocusMode(), FocusMode::Normal);
    EXPECT_FALSE(tracker.SetFocusMode(FocusMode::ContinuousAuto)) << "no camera runs";
    tracker.AttachCamera(camera);
    // The event follows each start of the camera, not just the first: one from initialising with a
    // camera attached, one from attaching it again.
    EXPECT_EQ(started, 2);

    SimulatedArTracker eager(view);
    eager.AttachCamera(camera);
    EXPECT_TRUE(eager.IsInitialized()) << "not deferred: initialised when the camera starts";
}

TEST_F(SimulatedTracking, ATrackedTargetIsPosedInFrontOfTheCameraAndPutBackWhenLost) {
    // A camera away from the origin and turned exposes a pose worked out in camera space but never
    // carried over to world space.
    camera->transform().localPosition = {2, 3, -4};
    camera->transform().localRotation = Quaternion::Euler(0, 30, 0);
    auto* camComponent = camera->GetComponent<Camera>();
    Screen::ResetSize();  // no window: a portrait phone's screen
    const float aspect = 9.0f / 16.0f;
    Ready();
    Load("Base");
    GameObject* base = engine->GetSceneByName("Module")->FindRoot("Base");
    view.FireFound("Base");
    // Every corner of the target's box is in view.
    for (int corner = 0; corner < 8; ++corner) {
        SCOPED_TRACE(corner);
        // Three bits of the counter choose the three coordinates: corner 5 is binary 101, giving x
        // 2, y 0 and z 1.5.
        Vector3 local{corner & 1 ? 2.f : -2.f, corner & 2 ? 2.f : 0.f, corner & 4 ? 1.5f : -1.5f};
        Vector3 seen = camComponent->WorldToViewportPoint(base->transform().TransformPoint(local), aspect);
        // Depth is checked as well, because a point behind the camera can also project into the 0
        // to 1 range.
        EXPECT_GT(seen.z, camComponent->nearClipPlane);
        EXPECT_GE(seen.x, 0);
        EXPECT_LE(seen.x, 1);
        EXPECT_GE(seen.y, 0);
        EXPECT_LE(seen.y, 1);
    }
    // Its top is turned towards the camera.
    Vector3 up = base->transform().rotation() * Vector3{0, 1, 0};
    Vector3 toCamera = camera->transform().position() - base->transform().position();
    EXPECT_GT(Vector3::Dot(up, toCamera), 0);
    view.FireLost("Base");
    EXPECT_EQ(base->transform().localPosition, (Vector3{0, 0, 5}));
    EXPECT_EQ(base->transform().localRotation, Quaternion::identity());
}

TEST_F(SimulatedTracking, TheCameraBehaviourDrivesTheTracker) {
    // The object is inactive while the component is added, so the camera start can be pinned to
    // the later activation.
    camera->SetActive(false);
    auto* behaviour = camera->AddComponent<ArCameraBehaviour>();
    EXPECT_FALSE(tracker.IsCameraRunning());
    camera->SetActive(true);
    EXPECT_TRUE(tracker.IsCameraRunning());
    behaviour->SetEnabled(false);
    EXPECT_FALSE(tracker.IsCameraRunning());
}

}  // namespace
