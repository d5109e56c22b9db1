/*
 * Drives CameraArTracker with pictures rendered at known poses and checks the poses, found and
 * lost events, errors and background it gives. The CameraTracking fixture builds a scene, writes
 * the data set and calibration to a temporary folder, starts trackers and counts the pictures
 * stepped through, which is how events are dated. Frames reach the tracker as one PNG or as a
 * lossless clip made by ffmpeg. Separate tests measure a lens from a rendered board and check the
 * field of view of a cropped picture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ar/CameraArTracker.h"
#include "ar/CameraCalibration.h"
#include "ar/ModelTargetBehaviour.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "platform/ar/MarkerPictures.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace markerpictures;

constexpr const char* kTarget = "Ardrel_Chassis";

// A calibration that is not the default one, so a tracker that ignored it would miss the truth.
CameraIntrinsics TestCamera() {
    // The principal point lies 6.5 pixels right of the middle, 640. At 1.4 m that is 1.4 * 6.5 /
    // 1000, about 9 mm sideways, beyond the 5 mm the pose test allows.
    CameraIntrinsics k;
    k.width = 1280;
    k.height = 720;
    k.fx = 1000;
    k.fy = 1004;
    k.cx = 646.5;
    k.cy = 352.25;
    return k;
}

class CameraTracking : public ::testing::Test {
protected:
    CameraTracking() {
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        Scene& scene = engine->CreateScene("Module");
        target = GameObject::Create(kTarget, scene);
        auto* b = target->AddComponent<ModelTargetBehaviour>();
        // The picture number goes into the text, so a test can compare the whole history of events
        // at once.
        b->onTargetFound.AddListener([this] { events.push_back("found " + std::to_string(pictures)); });
        b->onTargetLost.AddListener([this] { events.push_back("lost " + std::to_string(pictures)); });
        camera = GameObject::Create("ARCamera", scene);
        camera->AddComponent<Camera>();
        // The XML and the .dat share one stem, because the target data is looked for beside the
        // description under the same name.
        testsupport::WriteFile(dir / (std::string(kTarget) + ".xml"),
                               std::string("<QCARConfig><Tracking><ModelTarget name=\"") + kTarget +
                                   "\"/></Tracking></QCARConfig>");
        testsupport::WriteFile(dir / (std::string(kTarget) + ".dat"),
                               DataSetJson(kTarget, FrontFaceMarkers()));
        EXPECT_TRUE(TestCamera().Write((dir / "calibration.json").string()));
    }

    // A tracker on `cameraFile`, its data set active and the camera attached.
    std::unique_ptr<CameraArTracker> Start(const fs::path& cameraFile) {
        auto tracker = std::make_unique<CameraArTracker>(
            CameraArTracker::Options{cameraFile.string(), (dir / "calibration.json").string(), 60, false});
        // The data set is active and the object tracker started before the camera is attached, so
        // the first picture can already count. The checks are EXPECTs because GoogleTest's ASSERT
        // macros need a function returning void.
        tracker->Initialize();
        ObjectTracker* objects = tracker->GetObjectTracker();
        ArDataSet* set = objects->CreateDataSet();
        EXPECT_TRUE(set->Load((dir / (std::string(kTarget) + ".xml")).string()));
        EXPECT_TRUE(objects->ActivateDataSet(set));
        objects->Start();
        tracker->AttachCamera(camera);
        EXPECT_TRUE(tracker->IsCameraRunning()) << tracker->error();
        pictures = 0;
        return tracker;
    }
    void Step(CameraArTracker& tracker) {
        // Counts first, so an event raised inside CameraFrame carries the number of the picture
        // that caused it, starting at 1.
        ++pictures;
        tracker.CameraFrame();
    }
    // The frames as a lossless clip.
    fs::path Clip(const std::vector<cv::Mat>& frames) {
        // The padded numbers match ffmpeg's f%03d.png, which reads on until one is missing. A
        // second, shorter clip in the same test would therefore pick up leftover frames of the
        // first.
        for (std::size_t i = 0; i < frames.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f%03zu.png", i);
            testsupport::WriteFile(dir / name, Png(frames[i]));
        }
        const fs::path clip = dir / "clip.mkv";
        std::string out;
        // FFV1 in 8-bit grey keeps the pixels as rendered, so compression cannot blur the marker
        // edges. On failure ffmpeg's own output is shown.
        EXPECT_EQ(testsupport::Run(
                      {"/usr/bin/ffmpeg", "-y", "-loglevel", "error", "-framerate", "30", "-i",
                       (dir / "f%03d.png").string(), "-c:v", "ffv1", "-pix_fmt", "gray", clip.string()},
                      &out),
                  0)
            << out;
        return clip;
    }

    // Declared first, so it exists when the constructor writes into it and outlives the engine.
    testsupport::TempDir dir;
    std::unique_ptr<Engine> engine;
    GameObject* target = nullptr;
    GameObject* camera = nullptr;
    std::vector<std::string> events;
    int pictures = 0;
};

TEST_F(CameraTracking, PoseFromThePrintedMarkersMatchesTheTruth) {
    // The markers have ids 10 to 13. Covering 10 and 12 leaves one diagonal pair; covering 10, 11
    // and 13 leaves marker 12 alone, whose four corners must then carry the whole pose.
    struct Case {
        const char* what;
        Vector3 position;
        Vector3 euler;
        std::set<int> covered;
    } cases[] = {
        {"near, nearly square on", {0.02f, -0.01f, 0.45f}, {5, -8, 3}, {}},
        {"far", {0.06f, 0.04f, 1.4f}, {-6, 10, 0}, {}},
        {"tilted 60 degrees about the vertical", {-0.03f, 0.0f, 0.6f}, {0, 60, 0}, {}},
        {"tilted 60 degrees about the horizontal", {0.0f, 0.02f, 0.6f}, {60, 0, 0}, {}},
        {"half the markers covered", {0.01f, 0.02f, 0.55f}, {-10, 15, 5}, {10, 12}},
        {"one marker left", {0.0f, 0.0f, 0.4f}, {8, 4, 0}, {10, 11, 13}},
    };
    const std::vector<ArMarker> markers = FrontFaceMarkers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TrackedPose truth{c.position, Quaternion::Euler(c.euler.x, c.euler.y, c.euler.z)};
        // 4000 pixels per metre make a sheet of 1280 x 880. The outermost marker edge is 0.12 +
        // 0.025 = 0.145 m from the middle, inside the half width of 0.16.
        const Sheet sheet = DrawSheet(markers, 0.32, 0.22, 4000, c.covered);
        const fs::path picture = dir / "picture.png";
        testsupport::WriteFile(picture, Png(SeeSheet(sheet, TestCamera(), truth)));
        events.clear();
        auto tracker = Start(picture);
        // The still picture repeats at every step. A target is found at its third sighting in a
        // row, so six steps leave room to spare.
        for (int i = 0; i < 6; ++i) Step(*tracker);
        ASSERT_EQ(tracker->TrackedTargets(), std::vector<std::string>{kTarget});
        auto pose = tracker->CurrentPose(kTarget);
        ASSERT_TRUE(pose);
        // The position is that of the target's origin, 0.1 m behind the markers' plane, so an
        // error in rotation shows up here as well.
        EXPECT_LT((pose->position - truth.position).Length(), 0.005f)
            << "at " << pose->position.x << " " << pose->position.y << " " << pose->position.z;
        EXPECT_LT(AngleDegrees(pose->rotation, truth.rotation), 1.0f);
        // The content is placed there, in front of the camera at the origin.
        EXPECT_LT((target->transform().position() - truth.position).Length(), 0.005f);
        EXPECT_LT(AngleDegrees(target->transform().rotation(), truth.rotation), 1.0f);
    }
}

TEST_F(CameraTracking, FoundWhenStableAndLostOnlyAfterTheGrace) {
    const std::vector<ArMarker> markers = FrontFaceMarkers();
    const Sheet sheet = DrawSheet(markers, 0.32, 0.22, 3000);
    const cv::Mat empty(720, 1280, CV_8UC1, cv::Scalar(110));
    auto seen = [&](int i) {
        // The machine drifts slowly, as a hand-held camera would.
        return SeeSheet(sheet, TestCamera(), {{0.002f * i, 0, 0.5f}, Quaternion::Euler(0, 0.3f * i, 0)});
    };
    std::vector<cv::Mat> frames;
    // If a gap did not reset the count of sightings, this one plus pictures 5 and 6 would report
    // the target at 6 instead of 7.
    frames.push_back(seen(0));                               // 1: a glimpse
    for (int i = 0; i < 3; ++i) frames.push_back(empty);     // 2-4
    for (int i = 0; i < 10; ++i) frames.push_back(seen(i));  // 5-14: found at the third, 7
    // One short of the grace, which is 8 pictures. Were these 7 misses still counted after the
    // sightings at 22 to 26, the target would be lost at 27; counted anew, it is lost at 26 + 8 =
    // 34.
    for (int i = 0; i < CameraArTracker::kGracePictures - 1; ++i)
        frames.push_back(empty);                                 // 15-21: a hand over them
    for (int i = 0; i < 5; ++i) frames.push_back(seen(10 + i));  // 22-26
    for (int i = 0; i < 12; ++i) frames.push_back(empty);        // 27-38: lost at the grace's end, 34
    const fs::path clip = Clip(frames);
    auto tracker = Start(clip);
    for (std::size_t i = 0; i < frames.size(); ++i) Step(*tracker);
    EXPECT_EQ(events, (std::vector<std::string>{"found 7", "lost 34"}));
    EXPECT_TRUE(tracker->TrackedTargets().empty());
    // The clip plays again from its start: the glimpse alone finds nothing, the steady part does.
    events.clear();
    // The clip is 38 pictures long and the counter runs on, so its seventh picture is now 38 + 7 =
    // 45.
    for (int i = 0; i < 7; ++i) Step(*tracker);
    EXPECT_EQ(events, std::vector<std::string>{"found 45"});
}

TEST_F(CameraTracking, AClipWithoutTheTargetsMarkersNeverFindsIt) {
    // Square shapes and markers of other ids, but none of the target's.
    const Sheet others = DrawSheet(FrontFaceMarkers(40), 0.32, 0.22, 3000);
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 20; ++i) {
        cv::Mat f =
            i % 2 ? SeeSheet(others, TestCamera(), {{0.01f * i, 0, 0.5f}, Quaternion::Euler(0, 2.0f * i, 0)})
                  : cv::Mat(720, 1280, CV_8UC1, cv::Scalar(140));
        for (int k = 0; k < 6; ++k)
            cv::rectangle(f, cv::Rect(100 + 180 * k, 80 + 20 * i, 90, 90), cv::Scalar(k % 2 ? 20 : 240),
                          k % 3 ? 8 : cv::FILLED);
        frames.push_back(f);
    }
    auto tracker = Start(Clip(frames));
    // 50 steps over 20 pictures play the clip two and a half times, so starting over must not
    // produce a find either.
    for (int i = 0; i < 50; ++i) Step(*tracker);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(tracker->CurrentPose(kTarget));
}

TEST_F(CameraTracking, ACameraThatCannotOpenSaysWhyAndSeesNothing) {
    // The .xml row is a file the fixture wrote, so it fails at being opened as a video, not at
    // being looked up.
    struct Case {
        const char* what;
        fs::path camera;
        const char* reason;
    } cases[] = {
        {"relative", "video.mkv", "absolute"},
        {"missing", dir / "none.mkv", "no camera at"},
        {"a folder", dir.path(), "neither a camera device nor a video file"},
        {"not a video", dir / (std::string(kTarget) + ".xml"), "cannot"},
        // A character device goes to FFmpeg's video4linux2 input, which asks it what it can capture;
        // one that is no camera answers nothing it knows.
        {"a device that is no camera", "/dev/null", "cannot open /dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built directly, as Start expects a camera that runs.
        CameraArTracker tracker({c.camera.string(), "", 60, false});
        tracker.Initialize();
        tracker.AttachCamera(camera);
        EXPECT_FALSE(tracker.IsCameraRunning());
        EXPECT_NE(tracker.error().find(c.reason), std::string::npos) << tracker.error();
        tracker.CameraFrame();
        EXPECT_TRUE(tracker.TrackedTargets().empty());
    }
}

}  // namespace

namespace {

// The board shown to a camera of known intrinsics from many sides: the calibration finds them.
TEST(CameraCalibration, MeasuresTheLensFromViewsOfTheBoard) {
    testsupport::TempDir dir;
    CameraIntrinsics truth = CameraIntrinsics::FromFieldOfView(1280, 720, 64);
    // The centre moves 12 pixels right and, below, 13 up. Those 13 exceed the 7.2 allowed at the
    // end, so a calibration that kept cy at 360 would fail.
    truth.cx = 652;
    truth.cy = 347;
    int h = 0;
    const int w = 1400;
    // Sets h to the board's height for this width, so it must run before the Mat is made.
    std::vector<std::uint8_t> board = CameraCalibration::BoardPixels(w, h);
    Sheet sheet;
    sheet.pixels = cv::Mat(h, w, CV_8UC1, board.data()).clone();
    sheet.right = {1, 0, 0};
    sheet.up = {0, 1, 0};
    sheet.scale = w / 0.28;  // 28 cm across
    std::vector<cv::Mat> frames;
    const float xs[] = {-0.12f, 0.0f, 0.12f}, ys[] = {-0.06f, 0.06f};
    // Views square on to a flat board cannot tell a longer focal length from a greater distance,
    // so all of them are tilted. 3 x 2 places with 4 tilts make 24 views.
    const float tilts[][2] = {{25, 0}, {-25, 10}, {0, 30}, {10, -30}};
    int i = 0;
    for (float x : xs)
        for (float y : ys)
            for (const auto& t : tilts) {
                const float z = 0.55f + 0.1f * float(i % 3);
                frames.push_back(
                    SeeSheet(sheet, truth, {{x, y, z}, Quaternion::Euler(t[0], t[1], 5.0f * (i % 4))}));
                ++i;
            }
    for (std::size_t f = 0; f < frames.size(); ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "b%03zu.png", f);
        testsupport::WriteFile(dir / name, Png(frames[f]));
    }
    std::string out;
    ASSERT_EQ(testsupport::Run({"/usr/bin/ffmpeg", "-y", "-loglevel", "error", "-framerate", "30", "-i",
                                (dir / "b%03d.png").string(), "-c:v", "ffv1", "-pix_fmt", "gray",
                                (dir / "board.mkv").string()},
                               &out),
              0)
        << out;
    auto source = CameraSource::Open((dir / "board.mkv").string(), {.colour = false});
    ASSERT_TRUE(source) << source.ErrorText();
    auto measured = CameraCalibration::Calibrate(**source);
    ASSERT_TRUE(measured) << measured.ErrorText();
    EXPECT_NEAR(measured->fx, truth.fx, 0.01 * truth.fx);
    EXPECT_NEAR(measured->fy, truth.fy, 0.01 * truth.fy);
    // The principal point is the least certain: within 1 % of the picture.
    EXPECT_NEAR(measured->cx, truth.cx, 12.8);
    EXPECT_NEAR(measured->cy, truth.cy, 7.2);
    EXPECT_LT(measured->rms, 1.0);

    // A clip without the board says what to do.
    testsupport::WriteFile(dir / "blank.png", Png(cv::Mat(720, 1280, CV_8UC1, cv::Scalar(128))));
    auto none = CameraSource::Open((dir / "blank.png").string(), {.colour = false});
    ASSERT_TRUE(none);
    auto failed = CameraCalibration::Calibrate(**none);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.ErrorText().find("seen from only 0 different places"), std::string::npos)
        << failed.ErrorText();
}

}  // namespace

namespace {

// A view narrower than the picture loses the sides and keeps all 720 rows. At an aspect of 2, 1280
// / 2 = 640 rows remain, and with a focal length of about 1108.5 that is 2 * atan(320 / 1108.5) =
// 32.2 degrees.
TEST(CameraView, TheFieldOfViewIsWhatTheCroppedPictureCovers) {
    const CameraIntrinsics k = CameraIntrinsics::FromFieldOfView(1280, 720, 60);
    struct Case {
        const char* what;
        float aspect;
        float degrees;
    } cases[] = {
        {"a portrait view: the picture's whole height", 9.0f / 16, 35.98f},
        {"a view of the picture's shape", 16.0f / 9, 35.98f},
        {"a wider view: the height is cropped", 2.0f, 32.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(CameraArTracker::ViewFieldOfView(k, c.aspect), c.degrees, 0.05f);
    }
}

TEST_F(CameraTracking, ThePictureIsTheCamerasBackgroundWhileItRuns) {
    const Sheet sheet = DrawSheet(FrontFaceMarkers(), 0.32, 0.22, 3000);
    // The front face is 0.5 - 0.1 = 0.4 m away, so the sheet covers 0.16 * 1000 / 0.4 = 400
    // columns either side of the centre and the picture's corners stay background.
    testsupport::WriteFile(dir / "picture.png", Png(SeeSheet(sheet, TestCamera(), {{0, 0, 0.5f}, {}})));
    Camera* view = camera->GetComponent<Camera>();
    // With this calibration the full picture is about 39.5 degrees high, so 47 cannot be the
    // tracker's own result.
    view->fieldOfView = 47;
    CameraArTracker tracker({(dir / "picture.png").string(), (dir / "calibration.json").string(), 60, true});
    tracker.Initialize();
    tracker.AttachCamera(camera);
    // No data set is loaded here: the background does not depend on a target.
    tracker.CameraFrame();
    ASSERT_TRUE(view->backgroundTexture);
    EXPECT_EQ(view->backgroundTexture->width(), 1280);
    EXPECT_EQ(view->backgroundTexture->height(), 720);
    // The grey levels of the picture, in colour: a pixel of the background the sheet lies on.
    const std::uint8_t* corner = view->backgroundTexture->pixels().data();
    EXPECT_NEAR(corner[0], 110, 2);
    EXPECT_NEAR(corner[1], 110, 2);
    EXPECT_NE(view->fieldOfView, 47);
    tracker.DetachCamera(camera);
    EXPECT_FALSE(view->backgroundTexture);
    EXPECT_EQ(view->fieldOfView, 47) << "the camera's own field of view again";
}

}  // namespace
