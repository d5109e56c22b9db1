#include "video/VideoPlayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "VideoEngineFixture.h"
#include "core/Debug.h"
#include "support/TestSupport.h"
#include "support/VideoTestClips.h"

namespace {

using videotest::FrameShown;
using videotest::SharedClips;

class VideoPlayerTest : public VideoEngineTest {
protected:
    void SetUp() override {
        player = object->AddComponent<VideoPlayer>();
        player->targetTexture = texture;
        player->SetUrl(SharedClips::Get().mp4.string());
    }

    // Prepares the clip and waits until its first frame is on the texture.
    void PrepareAndShowFirstFrame() {
        player->Prepare();
        ASSERT_TRUE(Pump([&] { return player->isPrepared() && FrameShown(*texture) == 0; }))
            << player->frame();
    }
    bool Shows(int frame) {
        return Pump([&] { return FrameShown(*texture) == frame && player->frame() == frame; });
    }

    std::shared_ptr<Texture2D> texture = std::make_shared<Texture2D>();
    VideoPlayer* player = nullptr;
};

TEST_F(VideoPlayerTest, PrepareReadsTheClipAndShowsItsFirstFrameWithoutPlaying) {
    int prepared = 0;
    player->prepareCompleted.AddListener([&] { ++prepared; });
    EXPECT_FALSE(player->isPrepared());
    EXPECT_EQ(player->frameCount(), 0);  // nothing known until the decoder has opened the clip
    PrepareAndShowFirstFrame();
    EXPECT_NEAR(player->length(), 3.0, 0.05);
    EXPECT_EQ(player->frameCount(), 30);
    EXPECT_DOUBLE_EQ(player->frameRate(), 10.0);
    EXPECT_EQ(player->width(), videotest::kWidth);
    EXPECT_EQ(player->height(), videotest::kHeight);
    EXPECT_EQ(prepared, 1);
    EXPECT_FALSE(player->isPlaying());
    Run(10, 0.1);
    EXPECT_DOUBLE_EQ(player->time(), 0.0);
    EXPECT_EQ(player->targetTexture, texture);  // written into the texture it was given
    EXPECT_EQ(texture->width(), videotest::kWidth);
    EXPECT_EQ(prepared, 1);
}

TEST_F(VideoPlayerTest, MakesATargetTextureWhenNoneIsSet) {
    player->targetTexture = nullptr;
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->targetTexture && FrameShown(*player->targetTexture) == 0; }));
}

struct ClockCase {
    const char* name;
    double dt;
    int frames;
    double time;
    int shown;  // the latest frame at or before that time
};

class VideoPlayerClockTest : public VideoPlayerTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(VideoPlayerClockTest, TimeFollowsTheEngineClockAndTheDueFrameIsShown) {
    const auto& c = GetParam();
    PrepareAndShowFirstFrame();
    const auto firstPixels = texture->pixels();
    player->Play();
    EXPECT_TRUE(player->isPlaying());
    Run(c.frames, c.dt);
    EXPECT_NEAR(player->time(), c.time, 1e-4);
    ASSERT_TRUE(Shows(c.shown)) << "shows " << FrameShown(*texture);
    EXPECT_NE(texture->pixels(), firstPixels);
    EXPECT_NEAR(player->time(), c.time, 1e-4);  // waiting for the decoder spent no clip time
}

INSTANTIATE_TEST_SUITE_P(Steps, VideoPlayerClockTest,
                         ::testing::Values(ClockCase{"TenthsForOneSecond", 0.1, 10, 1.0, 10},
                                           ClockCase{"SixtiethsForThreeQuarters", 1.0 / 60, 45, 0.75, 7},
                                           ClockCase{"QuartersOverFrameEdges", 0.25, 5, 1.25, 12},
                                           ClockCase{"OneLongFrame", 2.05, 1, 2.05, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoPlayerTest, SeekingToAFrameShowsItAtItsTime) {
    PrepareAndShowFirstFrame();
    player->SetFrame(15);
    EXPECT_EQ(player->frame(), 15);
    EXPECT_DOUBLE_EQ(player->time(), 1.5);
    ASSERT_TRUE(Shows(15));  // shown while paused
    EXPECT_DOUBLE_EQ(player->time(), 1.5);

    player->Play();
    Run(5, 0.1);
    ASSERT_TRUE(Shows(20));

    player->SetTime(0.42);  // between frames: the one before
    ASSERT_TRUE(Shows(4));
    EXPECT_NEAR(player->time(), 0.42, 1e-9);

    player->SetFrame(1000);  // beyond the end: the last frame
    EXPECT_EQ(player->frame(), 29);
    ASSERT_TRUE(Shows(29));

    player->SetTime(60.0);
    EXPECT_NEAR(player->time(), player->length(), 1e-9);
    EXPECT_EQ(player->frame(), 29);
    player->SetTime(std::numeric_limits<double>::quiet_NaN());  // ignored
    player->SetTime(std::numeric_limits<double>::infinity());
    EXPECT_NEAR(player->time(), player->length(), 1e-9);
    ASSERT_TRUE(Shows(29));
}

TEST_F(VideoPlayerTest, PauseHoldsTimeAndFrameAndPlayResumes) {
    PrepareAndShowFirstFrame();
    player->Play();
    Run(5, 0.1);
    player->Pause();
    EXPECT_FALSE(player->isPlaying());
    Run(10, 0.1);
    EXPECT_NEAR(player->time(), 0.5, 1e-4);
    ASSERT_TRUE(Shows(5));
    Run(10, 0.1);
    EXPECT_EQ(FrameShown(*texture), 5);

    player->Play();
    Run(5, 0.1);
    EXPECT_NEAR(player->time(), 1.0, 1e-4);
    ASSERT_TRUE(Shows(10));
}

TEST_F(VideoPlayerTest, StopReleasesTheClipAndStartsOverOnPlay) {
    PrepareAndShowFirstFrame();
    player->Play();
    Run(10, 0.1);
    ASSERT_TRUE(Shows(10));
    player->Stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isPrepared());
    EXPECT_DOUBLE_EQ(player->time(), 0.0);
    EXPECT_EQ(player->frame(), -1);
    EXPECT_EQ(player->frameCount(), 0);
    Run(5, 0.1);
    EXPECT_EQ(FrameShown(*texture), 10);  // the texture is the caller's to clear

    player->Play();
    ASSERT_TRUE(Shows(0));
    Run(3, 0.1);
    ASSERT_TRUE(Shows(3));
}

TEST_F(VideoPlayerTest, StopsAtTheEndOnItsLastFrameAndPlayStartsAgain) {
    int ends = 0;
    player->loopPointReached.AddListener([&] { ++ends; });
    PrepareAndShowFirstFrame();
    player->Play();
    Run(30, 0.1);
    ASSERT_TRUE(Pump([&] { return !player->isPlaying(); }));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(FrameShown(*texture), 29);
    EXPECT_NEAR(player->time(), 3.0, 1e-4);
    Run(10, 0.1);
    EXPECT_EQ(ends, 1);
    EXPECT_NEAR(player->time(), 3.0, 1e-4);

    player->Play();
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(Shows(0));
    Run(2, 0.1);
    ASSERT_TRUE(Shows(2));
}

TEST_F(VideoPlayerTest, LoopingStartsOverAtTheEnd) {
    int ends = 0;
    player->loopPointReached.AddListener([&] { ++ends; });
    player->isLooping = true;
    PrepareAndShowFirstFrame();
    player->Play();
    Run(30, 0.1);
    ASSERT_TRUE(Pump([&] { return ends == 1; }));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->time(), 0.0);
    ASSERT_TRUE(Shows(0));
    Run(4, 0.1);
    ASSERT_TRUE(Shows(4));
}

TEST_F(VideoPlayerTest, ATimeOrFrameSetBeforePlayIsWherePlaybackStarts) {
    player->SetTime(2.0);
    player->Play();
    ASSERT_TRUE(Shows(20));
    EXPECT_DOUBLE_EQ(player->time(), 2.0);
    Run(5, 0.1);
    EXPECT_NEAR(player->time(), 2.5, 1e-4);

    player->Stop();
    player->SetFrame(15);  // the frame rate is not known yet
    player->Play();
    ASSERT_TRUE(Shows(15));
    EXPECT_DOUBLE_EQ(player->time(), 1.5);
}

TEST_F(VideoPlayerTest, ANewSourceReplacesTheOpenClipFromItsStart) {
    testsupport::TempDir dir;
    const auto shortClip = videotest::MakeClip(dir.path(), "short.mp4", 1);
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->isPrepared(); }));
    Run(20, 0.1);
    ASSERT_TRUE(Shows(20));

    player->SetUrl(shortClip.string());
    player->Play();
    EXPECT_DOUBLE_EQ(player->time(), 0.0);
    ASSERT_TRUE(Pump([&] { return player->isPrepared(); }));
    EXPECT_EQ(player->frameCount(), 10);
    ASSERT_TRUE(Shows(0));

    // A clip source is played through the same path.
    auto clip = std::make_shared<VideoClip>(VideoClip{"overview", SharedClips::Get().mkv.string()});
    player->SetClip(clip);
    EXPECT_EQ(player->source(), VideoSource::VideoClip);
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->isPrepared(); }));
    EXPECT_EQ(player->frameCount(), 30);
    Run(7, 0.1);
    ASSERT_TRUE(Shows(7));

    player->SetUrl(shortClip.string());
    EXPECT_EQ(player->source(), VideoSource::Url);
}

TEST_F(VideoPlayerTest, AClipThatCannotBeOpenedLogsOnceAndLeavesTheTextureBlank) {
    PrepareAndShowFirstFrame();
    testsupport::TempDir dir;
    const std::string missing = (dir / "missing.mp4").string();
    std::vector<std::string> errors;
    player->errorReceived.AddListener([&](std::string e) { errors.push_back(e); });
    LogCapture cap;
    player->SetUrl(missing);
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->hasError(); }));
    Run(10, 0.1);  // later frames neither wait nor log again
    ASSERT_EQ(cap.Errors().size(), 1u);
    EXPECT_NE(cap.Errors()[0].find(missing), std::string::npos) << cap.Errors()[0];
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isPrepared());
    EXPECT_TRUE(videotest::IsBlack(*texture));
    EXPECT_DOUBLE_EQ(player->time(), 0.0);
}

TEST_F(VideoPlayerTest, PlayTriesAFailedSourceAgain) {
    testsupport::TempDir dir;
    const auto later = dir / "later.mp4";
    player->SetUrl(later.string());
    {
        LogCapture cap;
        player->Play();
        ASSERT_TRUE(Pump([&] { return player->hasError(); }));
    }
    std::filesystem::copy_file(SharedClips::Get().mp4, later);
    player->Play();
    EXPECT_FALSE(player->hasError());
    ASSERT_TRUE(Pump([&] { return player->isPrepared(); }));
    Run(3, 0.1);
    ASSERT_TRUE(Shows(3));
}

TEST_F(VideoPlayerTest, AnAddressOfAnotherKindIsRefusedAtOnce) {
    for (const char* address : {"clips/intro.mp4", "ftp://host/intro.mp4", "file:///tmp/intro.mp4", ""}) {
        SCOPED_TRACE(address);
        LogCapture cap;
        player->SetUrl(address);
        player->Play();
        EXPECT_EQ(cap.Errors().size(), 1u);
        EXPECT_FALSE(player->isPlaying());
        Run(3, 0.1);
        EXPECT_EQ(cap.Errors().size(), 1u);
        EXPECT_DOUBLE_EQ(player->time(), 0.0);
    }
}

TEST_F(VideoPlayerTest, ClearTargetTextureFillsItWithOpaqueBlack) {
    PrepareAndShowFirstFrame();
    const auto version = texture->version();
    player->ClearTargetTexture();
    EXPECT_GT(texture->version(), version);
    EXPECT_EQ(texture->width(), videotest::kWidth);
    const auto& px = texture->pixels();
    for (std::size_t i = 0; i < px.size(); i += 4) {
        ASSERT_EQ(px[i] + px[i + 1] + px[i + 2], 0) << i;
        ASSERT_EQ(px[i + 3], 255) << i;
    }
    VideoPlayer::ClearRenderTexture(*texture);  // a texture without any player

    // A texture with no pixels yet becomes one black pixel: drawn empty, it would show the surface's
    // own colour.
    Texture2D empty;
    VideoPlayer::ClearRenderTexture(empty);
    EXPECT_TRUE(videotest::IsBlack(empty));
    EXPECT_EQ(empty.width(), 1);
    EXPECT_EQ(empty.height(), 1);
}

TEST_F(VideoPlayerTest, DeactivatingTheObjectStopsThePlayer) {
    player->Play();
    Run(5, 0.1);
    object->SetActive(false);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isPrepared());
    EXPECT_DOUBLE_EQ(player->time(), 0.0);
}

TEST_F(VideoPlayerTest, PlayOnAwakePlaysWhenEnabled) {
    GameObject* other = GameObject::Create("Other", scene);
    other->SetActive(false);
    auto* p = other->AddComponent<VideoPlayer>();
    p->playOnAwake = true;
    p->SetUrl(SharedClips::Get().mp4.string());
    EXPECT_FALSE(p->isPlaying());
    other->SetActive(true);
    EXPECT_TRUE(p->isPlaying());
}

TEST_F(VideoPlayerTest, ACopyTakesTheSettingsButNotThePlayback) {
    player->isLooping = true;
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->isPrepared(); }));
    GameObject* copy = Instantiate(*object);
    auto* p = copy->GetComponent<VideoPlayer>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->url(), player->url());
    EXPECT_TRUE(p->isLooping);
    EXPECT_EQ(p->targetTexture, texture);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_FALSE(p->isPrepared());
}

}  // namespace
