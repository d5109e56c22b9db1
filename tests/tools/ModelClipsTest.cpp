/*
 * Takes a model of four boxes and a list of three steps through clip making at two depths: one
 * test writes a video file and plays it back, while others collect the drawn frames through a
 * callback, before any encoding. Those tests share one renderer of 160 by 90 pixels, opened once
 * for the suite. Movement is measured by following the centre of the highlighted pixels from the
 * first frame to the last. Removal directions and fingerprints are checked through static calls
 * that take no renderer.
 */
#include "tools/pack/ModelClips.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/TestSupport.h"
#include "video/VideoDecoder.h"

// Clips of a sequence's steps drawn from the model, checked through the app's own decoder and on
// the rendered frames.
namespace {

namespace fs = std::filesystem;
using package_source::Json;

// Both vectors must hold three values, since the indexing is unchecked. The colour is a neutral
// grey, whose equal channels keep it from passing for the highlight in HighlightCentre.
MeshPart Box(const std::string& name, std::vector<float> size, std::vector<float> at) {
    MeshPart p{};
    p.name = name;
    for (int k = 0; k < 3; ++k) {
        p.size[k] = size[static_cast<std::size_t>(k)];
        p.position[k] = at[static_cast<std::size_t>(k)];
        p.color[k] = 0.5f;
    }
    return p;
}

// A case with a cover on its right, a drive low at the front and a screw holding it.
std::vector<MeshPart> Machine() {
    // The order is relied on below: index 1 is taken as the cover and index 2 as the drive.
    return {Box("Case", {0.2f, 0.4f, 0.4f}, {0, 0.2f, 0}),
            Box("Cover", {0.006f, 0.38f, 0.38f}, {0.1f, 0.2f, 0}),
            Box("Drive", {0.1f, 0.03f, 0.15f}, {0, 0.05f, 0.1f}),
            Box("Screw", {0.01f, 0.01f, 0.01f}, {0.05f, 0.05f, 0.1f})};
}

// Clips name their steps by a first index and a count into this array: 0 and 3 cover the whole
// list, 1 and 1 only the pull. They hold a pointer to it, so it has to outlive them.
const Json kSteps = Json::parse(R"([
    {"kind": "Screw", "title": "Remove the screw", "show": ["Screw"]},
    {"kind": "Pull", "title": "Slide the drive out", "show": ["Drive"]},
    {"kind": "Cause", "title": "Keep the drive", "show": ["Drive"]}])");

// Centre of the highlighted pixels (x, y), or (-1, -1) without any.
std::pair<double, double> HighlightCentre(const Texture2D& t) {
    double sx = 0, sy = 0;
    long n = 0;
    const auto& px = t.pixels();
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) {
            // Four bytes per pixel, rows from the top of the array. The casts come before the
            // multiplication so that it is done in the unsigned size type.
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width()) +
                                   static_cast<std::size_t>(x)) *
                                  4;
            // Accepts warm, bright colours: (200, 150, 60) passes, while a grey such as (127, 127,
            // 127) fails because red must exceed blue by more than 60. The bytes are promoted to
            // int, so adding 60 cannot wrap around.
            if (px[i] > 110 && px[i] > px[i + 2] + 60 && px[i + 1] > px[i + 2] + 30 && px[i] >= px[i + 1]) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    // Pixel coordinates start at 0, so a negative result cannot be mistaken for a real centre;
    // callers test for it before they compare positions.
    return n ? std::pair{sx / static_cast<double>(n), sy / static_cast<double>(n)} : std::pair{-1.0, -1.0};
}

class ModelClipsTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The raw static pointer takes over ownership through
    // release(), and TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        std::string error;
        renderer = ModelPictures::Open(160, 90, &error).release();
        ASSERT_NE(renderer, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete renderer;
        renderer = nullptr;
    }
    // Every frame of the clip.
    std::vector<Texture2D> Frames(const ClipNeed& clip, int fps) {
        std::vector<Texture2D> frames;
        std::string error;
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one. The callback copies each texture, so the frames stay valid
        // after Render returns.
        EXPECT_TRUE(ModelClips::Render(
            *renderer, Machine(), clip, fps,
            [&](const Texture2D& t) {
                frames.push_back(t);
                return true;
            },
            &error))
            << error;
        return frames;
    }
    static ModelPictures* renderer;
};
ModelPictures* ModelClipsTest::renderer = nullptr;

TEST_F(ModelClipsTest, TheClipLastsItsStepsAtTheAskedSizeAndRateAndTheAppPlaysIt) {
    testsupport::TempDir dir;
    const fs::path clip = dir / "RemoveDrive.mp4";
    std::string error;
    ASSERT_TRUE(ModelClips::Make(*renderer, Machine(), {"Drive", "", &kSteps, 0, 3, false}, 10, clip, &error))
        << error;
    VideoDecoder d(clip.string());
    // One deadline covers both opening and reading, so a stalled decoder fails the test within
    // about 20 seconds and cannot hang it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (d.state() == VideoDecoder::State::Opening && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(d.state(), VideoDecoder::State::Ready) << d.error();
    auto info = d.info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 160);
    EXPECT_EQ(info->height, 90);
    EXPECT_NEAR(info->frameRate, 10, 1e-6);
    EXPECT_NEAR(info->length, 3 * ModelClips::kStepSeconds, 0.01);
    // The decoder gives every frame: the first (the screw in place) and the last (the drive out)
    // differ.
    std::vector<VideoFrame> frames;
    while (!d.ended() && std::chrono::steady_clock::now() < until) {
        // The number of frames already held gives the time asked for: with 7 in hand the request
        // is for 0.7 s. When nothing is ready the count stays put, and the same time is asked for
        // again after a short sleep.
        if (auto f = d.TakeFrame(static_cast<double>(frames.size()) / 10.0))
            frames.push_back(std::move(*f));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Three steps at 10 frames a second give 60 frames, which means 2 seconds a step. The
    // assertion also guards the front() and back() calls that follow.
    ASSERT_EQ(frames.size(), 60u);
    long differing = 0;
    // Compares the red channel only, one byte in four. The margin of 40 keeps slight coding
    // differences from counting as movement.
    for (std::size_t i = 0; i < frames.front().rgba.size(); i += 4)
        differing += std::abs(frames.front().rgba[i] - frames.back().rgba[i]) > 40;
    EXPECT_GT(differing, 200);
}

TEST_F(ModelClipsTest, APartMovesOutAlongItsRemovalDirectionAndBackInOnInstallation) {
    // The pull step alone (as its own step clip), removing and installing.
    const auto out = Frames({"", "", &kSteps, 1, 1, false}, 10);
    const auto in = Frames({"", "", &kSteps, 1, 1, true}, 10);
    // One step of 2 seconds at 10 frames a second.
    ASSERT_EQ(out.size(), 20u);
    ASSERT_EQ(in.size(), 20u);
    const auto start = HighlightCentre(out.front()), end = HighlightCentre(out.back());
    ASSERT_GE(start.first, 0);
    ASSERT_GE(end.first, 0);
    // The distance is in pixels of a picture 160 wide and ignores direction, which the removal
    // direction test checks.
    EXPECT_GT(std::hypot(end.first - start.first, end.second - start.second), 8) << "the drive did not move";
    // Installation runs the same way backwards.
    const auto inStart = HighlightCentre(in.front()), inEnd = HighlightCentre(in.back());
    // The ends are compared crosswise: installation must begin where removal finished and finish
    // where removal began, within 2 pixels.
    EXPECT_NEAR(inStart.first, end.first, 2);
    EXPECT_NEAR(inStart.second, end.second, 2);
    EXPECT_NEAR(inEnd.first, start.first, 2);
    EXPECT_NEAR(inEnd.second, start.second, 2);
    // A step that takes nothing out holds still.
    const auto keep = Frames({"", "", &kSteps, 2, 1, false}, 10);
    ASSERT_EQ(keep.size(), 20u);
    // Exact equality is possible here because these frames have not been through the video
    // encoder.
    EXPECT_EQ(keep.front().pixels(), keep.back().pixels());
}

TEST_F(ModelClipsTest, PartsLeaveByTheSideTheyAreNearest) {
    const auto parts = Machine();
    struct Case {
        const char* what;
        MeshPart part;
        Vector3 direction;
    };
    // The low drive's underside is at y = 0, level with the bottom of the case, and the card's
    // back is 0.005 from the case's back at z = -0.2. The last box shares the case's centre and
    // must go up, even though the case's sides at x = 0.1 and -0.1 are nearer to it than the top
    // at y = 0.4.
    const Case cases[] = {
        {"the cover on the right", parts[1], {1, 0, 0}},
        {"a drive low at the front", Box("Low", {0.1f, 0.02f, 0.1f}, {0, 0.01f, 0.05f}), {0, -1, 0}},
        {"a card at the back", Box("Back", {0.1f, 0.1f, 0.01f}, {0, 0.2f, -0.19f}), {0, 0, -1}},
        {"a part in the middle comes out upwards",
         Box("Mid", {0.05f, 0.05f, 0.05f}, {0, 0.2f, 0}),
         {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ModelClips::RemovalDirection(parts, c.part), c.direction);
    }
}

TEST_F(ModelClipsTest, TheFingerprintFollowsWhatTheClipShows) {
    // The three clips read the same steps and differ only in range or direction, so a changed
    // fingerprint can be traced to one of those.
    const ClipNeed remove{"", "", &kSteps, 0, 3, false}, install{"", "", &kSteps, 0, 3, true},
        step{"", "", &kSteps, 1, 1, false};
    const ModelClips::Format big, small{320, 180, 10};
    const std::string print = ModelClips::Fingerprint(Machine(), remove, big);
    // Machine() builds new parts on each call, so the fingerprint must follow their values and not
    // their addresses.
    EXPECT_EQ(print, ModelClips::Fingerprint(Machine(), remove, big));
    EXPECT_NE(print, ModelClips::Fingerprint(Machine(), install, big));
    EXPECT_NE(print, ModelClips::Fingerprint(Machine(), step, big));
    EXPECT_NE(print, ModelClips::Fingerprint(Machine(), remove, small));
    auto moved = Machine();
    // Shifts the drive by 0.01 along x, leaving the steps and the format alone.
    moved[2].position[0] += 0.01f;
    EXPECT_NE(print, ModelClips::Fingerprint(moved, remove, big));
}

}  // namespace
