/*
 * Plays short scripts through FixlaneMain inside the test process and checks the exit status and
 * error text that the tracking verbs give. The fixture's constructor writes the data set, two
 * camera pictures and empty settings into a temporary directory. Run then adds the script, builds
 * the command line and passes a start hook that sets up the tracker and the module scene. The
 * test's table chooses the script, the camera argument and the expected result.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ar/ArCameraBehaviour.h"
#include "ar/ArTracker.h"
#include "ar/ModelTargetBehaviour.h"
#include "desktop/DesktopMain.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "platform/ar/MarkerPictures.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace markerpictures;

// The XML, both data set file names and the scene object take their name from here, but the
// scripts and messages below spell it out literally, so a rename has to reach them too.
constexpr const char* kTarget = "Ardrel_Chassis";

// The scripts' tracking verbs over both trackers: the simulated one (no camera) and the camera one
// (a picture of the printed markers played as the camera).
class ScriptTracking : public ::testing::Test {
protected:
    ScriptTracking() {
        testsupport::WriteFile(dir / (std::string(kTarget) + ".xml"),
                               std::string("<QCARConfig><Tracking><ModelTarget name=\"") + kTarget +
                                   "\"/></Tracking></QCARConfig>");
        // The same FrontFaceMarkers go into this data file and onto the drawn sheet, so what the
        // picture shows is what the data set describes.
        testsupport::WriteFile(dir / (std::string(kTarget) + ".dat"),
                               DataSetJson(kTarget, FrontFaceMarkers()));
        const CameraIntrinsics k = CameraIntrinsics::FromFieldOfView(1280, 720, 60);
        const Sheet sheet = DrawSheet(FrontFaceMarkers(), 0.32, 0.22, 3000);
        testsupport::WriteFile(dir / "camera.png",
                               Png(SeeSheet(sheet, k, {{0.01f, 0, 0.6f}, Quaternion::Euler(10, 20, 0)})));
        // cv::Mat takes rows before columns, so this is 1280 wide and 720 high like the marker
        // picture. A single flat grey has no edges in which a marker could be found.
        testsupport::WriteFile(dir / "empty.png", Png(cv::Mat(720, 1280, CV_8UC1, cv::Scalar(120))));
        testsupport::WriteFile(dir / "settings.json", "{}");
        dataSet = (dir / (std::string(kTarget) + ".xml")).string();
    }

    struct Outcome {
        int status = 0;
        std::string err;
    };
    // Rewrites script.txt and launches the program afresh. Later runs in the same test reuse the
    // data directory and settings file. The extra arguments go last, and leaving them empty gives
    // the run without a camera.
    Outcome Run(const std::string& script, std::vector<std::string> extra) {
        testsupport::WriteFile(dir / "script.txt", script);
        std::vector<std::string> args = {
            "--headless", "--manual-clock",        "--script",   (dir / "script.txt").string(),
            "--data-dir", (dir / "data").string(), "--settings", (dir / "settings.json").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        LaunchHooks hooks;
        // A module scene's AR camera and model target, with the target's data set active.
        hooks.startScenes = [this](std::string& why) {
            Scene& scene = Engine::Current()->CreateScene("Module");
            GameObject::Create(kTarget, scene)->AddComponent<ModelTargetBehaviour>();
            GameObject* camera = GameObject::Create("ARCamera", scene);
            camera->AddComponent<Camera>();
            ArTracker* tracker = ArTracker::Current();
            tracker->Initialize();
            ObjectTracker* objects = tracker->GetObjectTracker();
            ArDataSet* set = objects->CreateDataSet();
            // Activation is tried only when loading succeeded. Either failure leaves a reason in
            // why and returns false before the tracker starts.
            if (!set->Load(dataSet) || !objects->ActivateDataSet(set)) {
                why = "the data set did not load";
                return false;
            }
            objects->Start();
            // The camera behaviour is added last, when the tracker is already initialised, has an
            // active data set and has been started.
            camera->AddComponent<ArCameraBehaviour>();
            return true;
        };
        std::ostringstream out, err;
        Outcome o;
        o.status = FixlaneMain(args, out, err, hooks);
        // Only the error stream is kept, because the expected messages are looked for there;
        // ordinary output is dropped.
        o.err = err.str();
        return o;
    }

    testsupport::TempDir dir;
    std::string dataSet;
};

TEST_F(ScriptTracking, WaitAndExpectTrackedFollowTheTracker) {
    const std::string camera = (dir / "camera.png").string(), empty = (dir / "empty.png").string();
    // The message is a fragment, not the whole error text. Successful cases leave it empty, and
    // since an empty string is found in any string, the status alone decides them.
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        std::string script;
        int status;
        const char* message;
    } cases[] = {
        {"the camera sees the markers",
         {"--camera", camera},
         "expect untracked\nwait tracked Ardrel_Chassis 2\nexpect tracked\nexpect tracked Ardrel_Chassis\n"
         "expect untracked Other\n",
         0,
         ""},
        {"a time-out alone", {"--camera", camera}, "wait tracked 2\nexpect tracked Ardrel_Chassis\n", 0, ""},
        {"the camera sees no markers",
         {"--camera", empty},
         "wait tracked Ardrel_Chassis 1\n",
         1,
         "line 1: wait tracked Ardrel_Chassis 1: \"Ardrel_Chassis\" not tracked after 1 s: no target is "
         "tracked"},
        {"expect untracked while tracked",
         {"--camera", camera},
         "wait tracked 2\nexpect untracked Ardrel_Chassis\n",
         1,
         "expected \"Ardrel_Chassis\" untracked, found tracked: Ardrel_Chassis"},
        {"a camera that is not there",
         {"--camera", (dir / "none.mkv").string()},
         "expect tracked\n",
         1,
         "the camera is off) (camera: no camera at"},
        {"no camera: the simulator",
         {},
         "expect untracked Ardrel_Chassis\ntarget found\nexpect tracked Ardrel_Chassis\ntarget lost\nexpect "
         "untracked\n",
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = Run(c.script, c.extra);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
}

}  // namespace
