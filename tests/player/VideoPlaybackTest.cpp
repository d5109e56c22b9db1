// The player's clip surfaces in the real procedure scene: the phone-down clip, the navigation clip
// and the full-screen clip, each with its seek bar, play/pause strip and status caption, driven as a
// user would and playing real clips made by ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "kit/FullScreenVideoPlayer.h"
#include "platform/device/Device.h"
#include "platform/video/ClipServer.h"
#include "player/flow/ControlFlowManager.h"
#include "player/panels/PanelManager.h"
#include "player/scene/BundleUISceneBuilder.h"
#include "player/scene/VideoSurfaceBuilder.h"
#include "player/video/CustomVideoPlayer.h"
#include "player/video/NavigationVideoPlayer.h"
#include "player/video/VideoProgressBar.h"
#include "player/video/VideoProgressBarUI.h"
#include "support/AppClassState.h"
#include "support/TestSupport.h"
#include "support/VideoTestClips.h"
#include "ui/Canvas.h"
#include "ui/Driver.h"
#include "ui/RawImage.h"
#include "ui/RectTransform.h"
#include "video/MediaPlayer.h"
#include "video/VideoPlayer.h"

namespace {

namespace fs = std::filesystem;
using videotest::FrameShown;
using videotest::IsBlack;
using videotest::SharedClips;

// The value is rounded to whole milliseconds first and then cut to seconds. So 59.9996 becomes
// 60000 ms and reads 01:00, while 59.9994 becomes 59999 ms and stays at 00:59. Hours are dropped:
// 1e12 s leaves 2800 s after whole hours, which is 46:40. Values that are not finite read as zero.
TEST(GetMinuteValue, ShowsMinutesAndSecondsOfTheSpan) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},       {0.999, "00:00"},                         // fractions are cut, not rounded
        {12.2, "00:12"},    {75.4, "01:15"},     {59.9994, "00:59"},  // 59.999 s to the millisecond
        {59.9996, "01:00"},                                           // rounds up to a whole minute first
        {599.5, "09:59"},   {3599.999, "59:59"}, {3600, "00:00"},     // whole hours dropped
        {3725, "02:05"},                                              // 1 h 2 min 5 s
        {90061.5, "01:01"},                                           // a day, an hour, a minute and a second
        {1e12, "46:40"},  // far past what a clip lasts, still exact
        {-5.4, "00:05"},  // the pattern carries no sign
        {nan, "00:00"},     {inf, "00:00"},      {-inf, "00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(VideoProgressBarUI::GetMinuteValue(c.seconds), c.text);
    }
}

// A clip of exactly `frames` frames at 100 frames a second (a flat grey, 32 x 24).
fs::path MakeFrameCountClip(const fs::path& dir, int frames) {
    // The frame count is part of the file name, so clips of different lengths can lie side by side
    // in one directory. An existing file of that name is overwritten.
    const fs::path out = dir / ("frames" + std::to_string(frames) + ".mp4");
    std::string log;
    // The colour source has no end of its own, so -frames:v is what fixes the length. At 100
    // frames a second, 1000 frames make a clip of 10 s.
    const int rc =
        testsupport::Run({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "color=c=gray:s=32x24:r=100", "-frames:v", std::to_string(frames), "-c:v",
                          "libx264", "-pix_fmt", "yuv420p", out.string()},
                         &log);
    // The path is returned even when ffmpeg fails; its output is attached to the failure so that
    // the cause is visible here and not just in a later timeout.
    EXPECT_EQ(rc, 0) << log;
    return out;
}

// The function-local static encodes the clip on first use and shares it with later tests in the
// same process. A thousand frames let a fraction of the seek bar translate directly into a frame
// number.
const fs::path& ThousandFrameClip() {
    static const fs::path clip = MakeFrameCountClip(SharedClips::Get().dir(), 1000);
    return clip;
}

// Paths start with the scene name and go down by object name. The card is the parent of the
// controls and the status captions, while the panel is what gets shown and hidden.
constexpr const char* kSequencePanel = "BundleUIScene/SequenceVideoCanvas/SequenceVideoPanel";
constexpr const char* kSequenceCard = "BundleUIScene/SequenceVideoCanvas/SequenceVideoPanel/Card";
constexpr const char* kFullScreen = "BundleUIScene/LandscapeCanvas/FullScreenVideo";
// This path exists only after BuildNavigation has run, and it must match the two object names used
// there.
constexpr const char* kNavigation = "BundleUIScene/TestCanvas/NavigationVideo";

// The procedure scene as the app builds it, with the loading screen lifted and the phone upright.
class ProcedureSceneVideo : public ::testing::Test {
protected:
    // Old singletons are dropped before the scene is built, and the instances read afterwards are
    // the ones the build has set. The phone is put upright first so that the phone-down logic does
    // not see a pose left by an earlier test. The driver needs the finished engine and therefore
    // comes last.
    ProcedureSceneVideo() {
        testsupport::ResetAppClassState();
        ControlFlowManager::Instance.reset();
        PanelManager::Instance.reset();
        Input::SetAcceleration({0, -1, 0});
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        scene = &engine->CreateScene("BundleUIScene");
        BuildBundleUIScene(*scene);
        PanelManager::Instance->ShowLoadingScreen(false);
        flow = ControlFlowManager::Instance.get();
        driver = std::make_unique<Driver>(*engine);
        sequenceVideo = flow->sequenceVideoPlayer->player.get();
    }
    // The acceleration is static input that outlives the fixture, so the upright pose is restored
    // for the next test. The driver works on the engine and is released before it.
    ~ProcedureSceneVideo() override {
        Input::SetAcceleration({0, -1, 0});
        driver.reset();
        engine.reset();
        testsupport::ResetAppClassState();
    }

    // Zero-length frames (the playback clock stands still) until `condition` holds; false after 20 s
    // of real time.
    bool Pump(const std::function<bool()>& condition) {
        // The limit uses the real clock because the engine's manual clock stands still during the
        // wait, so a limit in engine time would never be reached.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (true) {
            // A frame runs before the condition is first tested, so even a condition that already
            // holds costs one zero-length step and sees refreshed state.
            engine->Step(0);
            if (condition()) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Advances the playback clock by count * dt in separate frames. Splitting the time matters for
    // logic that runs per frame, such as the phone-down timer and the read-out.
    void Frames(int count, double dt) {
        for (int i = 0; i < count; ++i) engine->Step(dt);
    }
    // Reports a missing object as a failure and still returns null, so Component passes null on
    // and tests can stop with their own ASSERT.
    GameObject* Find(const std::string& path) const {
        GameObject* g = driver->Find(path);
        EXPECT_NE(g, nullptr) << path;
        return g;
    }
    template <class T>
    T* Component(const std::string& path) const {
        GameObject* g = Find(path);
        return g ? g->GetComponent<T>() : nullptr;
    }
    std::string Text(const std::string& path) const { return driver->GetText(path).text; }

    // Shows the phone-down panel and plays `url` in it, as the step player does.
    void ShowSequenceClip(const std::string& url) {
        // Called again with the panel already hidden, this also serves the tests that show the
        // same panel several times.
        flow->sequenceVideoObj->SetActive(true);
        flow->sequenceVideoPlayer->PlayVideo(url);
    }
    // Refers to the texture that the player currently draws into; it must have one, as the pointer
    // is dereferenced unchecked. Tests read the picture from here to learn which frame is on
    // screen.
    Texture2D& SequenceTexture() const { return *sequenceVideo->targetTexture; }

    // The navigation panel's clip surface, on a canvas of its own.
    NavigationVideoPlayer* BuildNavigation() {
        GameObject* canvasObj = GameObject::Create("TestCanvas", *scene);
        auto* canvas = canvasObj->AddComponent<Canvas>();
        canvas->referenceResolution = {1920, 1080};
        canvas->sortingOrder = 3;
        canvasObj->AddComponent<RectTransform>();
        NavigationVideoPlayer* nav =
            VideoSurfaceBuilder::BuildNavigationVideo(canvasObj, "NavigationVideo", 900);
        RectTransform* rt = nav->gameObject()->GetComponent<RectTransform>();
        // The picture is 16:9 with the controls strip added below its height. The product is
        // computed in integers: 900 * 9 / 16 gives 506, not 506.25.
        rt->sizeDelta = {900, 900 * 9 / 16 + VideoSurfaceBuilder::kControlsHeight};
        return nav;
    }

    std::unique_ptr<Engine> engine;
    Scene* scene = nullptr;
    ControlFlowManager* flow = nullptr;
    VideoPlayer* sequenceVideo = nullptr;
    std::unique_ptr<Driver> driver;
};

TEST_F(ProcedureSceneVideo, ThePhoneDownClipOfTheStepPlaysInTheSequencePanel) {
    const std::string clip = SharedClips::Get().mp4.string();
    // The flow keeps plain pointers to this local object and into its list. The step is therefore
    // added before the address of element 0 is taken, since a later push could move it, and the
    // pointers are cleared before the test ends.
    SequenceData sequence;
    sequence.sequenceNameVal = "Battery";
    sequence.procedureObj = GameObject::Create("ModelTarget", *scene);
    sequence.sequenceClipUrl = "https://clips.example/RemoveBattery.mp4";  // only gates the clip
    Content step;
    step.contentClipURL = clip;
    sequence.contentList.push_back(step);
    flow->currentSequenceData = &sequence;
    flow->currentContentList = &sequence.contentList;
    flow->currentContent = &sequence.contentList[0];
    flow->isVideoAllowedToPlay = true;

    // Almost all of gravity now lies on the z axis, with a little noise on the others as a real
    // sensor would give. That pose must count as lying down.
    Input::SetAcceleration({0.02f, -0.03f, -1});
    // Three frames make 0.75 s, still under the second of rest. The next two bring it to 1.25 s,
    // and by then the panel has to be open.
    Frames(3, 0.25);
    EXPECT_FALSE(driver->IsShown(kSequencePanel)) << "not before the phone has lain still a second";
    Frames(2, 0.25);
    ASSERT_TRUE(driver->IsShown(kSequencePanel));
    EXPECT_EQ(sequenceVideo->url(), clip);
    // Waits without moving the clock, so the first picture must be frame 0 however long the clip
    // takes to open.
    ASSERT_TRUE(Pump([&] { return FrameShown(SequenceTexture()) == 0; }));
    // One second of playback leads to frame 10, which shows the shared clip running at 10 frames a
    // second. The following wait gives the decoder real time to deliver that frame.
    Frames(10, 0.1);
    ASSERT_TRUE(Pump([&] { return FrameShown(SequenceTexture()) == 10; })) << FrameShown(SequenceTexture());
    EXPECT_TRUE(driver->IsShown(std::string(kSequenceCard) + "/Controls/PauseBut"));
    EXPECT_FALSE(driver->IsShown(std::string(kSequenceCard) + "/Controls/PlayBut"));

    // Picking the phone up hides the panel and stops its clip.
    Input::SetAcceleration({0, -1, 0});
    Frames(1, 0.1);
    EXPECT_FALSE(driver->IsShown(kSequencePanel));
    EXPECT_FALSE(sequenceVideo->isOpen());
    // The sequence dies with this scope while the flow lives on in the fixture, so none of the
    // three pointers may remain set.
    flow->currentSequenceData = nullptr;
    flow->currentContentList = nullptr;
    flow->currentContent = nullptr;
}

TEST_F(ProcedureSceneVideo, EachClipStartsOnBlackAndAnEmptyAddressPlaysNothing) {
    ShowSequenceClip(SharedClips::Get().mp4.string());
    ASSERT_TRUE(Pump([&] { return FrameShown(SequenceTexture()) == 0; }));

    // The next clip: the last frame of the one before never shows while it opens.
    flow->sequenceVideoPlayer->PlayVideo(SharedClips::Get().mkv.string());
    // Checked with no frame in between, so PlayVideo itself has to blank the texture and cannot
    // leave that to the new clip.
    EXPECT_TRUE(IsBlack(SequenceTexture()));
    EXPECT_EQ(sequenceVideo->url(), SharedClips::Get().mkv.string());
    ASSERT_TRUE(Pump([&] { return FrameShown(SequenceTexture()) == 0; }));

    // No address: black, the previous source left alone, no error and no loading caption.
    sequenceVideo->Pause();
    flow->sequenceVideoPlayer->PlayVideo("");
    EXPECT_TRUE(IsBlack(SequenceTexture()));
    EXPECT_EQ(sequenceVideo->url(), SharedClips::Get().mkv.string());
    // A few frames must not bring the old picture back: the clip was paused before the empty call,
    // and its source remains set, as the check above shows.
    Frames(3, 0.1);
    EXPECT_TRUE(IsBlack(SequenceTexture()));
    EXPECT_FALSE(driver->IsShown(std::string(kSequenceCard) + "/Status/ErrorTxt"));
    EXPECT_FALSE(driver->IsShown(std::string(kSequenceCard) + "/Status/LoadingTxt"));
}

// Starting at 1.5 s means frame 15 at 10 frames a second. Another 12 frames of 0.1 s lead to frame
// 27, past the end time of 2.5 s, which would be frame 25.
TEST_F(ProcedureSceneVideo, PlayVideoWithoutAnAddressStartsTheSourceAtItsStartTime) {
    CustomVideoPlayer& custom = *flow->sequenceVideoPlayer;
    flow->sequenceVideoObj->SetActive(true);
    auto clip = std::make_shared<VideoClip>();
    clip->url = SharedClips::Get().mp4.string();
    custom.SetVideoClip(clip);
    custom.SetTime(1.5f, 2.5f);
    EXPECT_FLOAT_EQ(custom.endTime, 2.5f);
    // Setting a clip and a time only prepares the player; the ready flag turns true with
    // PlayVideo.
    EXPECT_FALSE(custom.isReadyToPlay);
    custom.PlayVideo();
    EXPECT_TRUE(custom.isReadyToPlay);
    EXPECT_TRUE(sequenceVideo->isPlaying());
    ASSERT_TRUE(Pump([&] { return FrameShown(SequenceTexture()) == 15; })) << FrameShown(SequenceTexture());
    // The end time is kept, not obeyed: the clip plays on past it.
    Frames(12, 0.1);
    ASSERT_TRUE(Pump([&] { return FrameShown(SequenceTexture()) == 27; })) << FrameShown(SequenceTexture());
    custom.StopVideo();
    EXPECT_FALSE(sequenceVideo->isOpen());
    EXPECT_FALSE(sequenceVideo->isPlaying());
}

// Positions are fractions of the bar, and the target frame is the x fraction of the 1000 frames:
// 0.25 gives 250. Left of the bar the result is held at 0. Right of it the result is 999, because
// frames count from 0. The y position must not matter once a drag has begun.
TEST_F(ProcedureSceneVideo, DraggingTheSeekBarSeeksToTheFrameUnderThePointer) {
    ShowSequenceClip(ThousandFrameClip().string());
    // The frame count is known only once the clip has opened, and the expected frames depend on
    // it.
    ASSERT_TRUE(Pump([&] { return sequenceVideo->frameCount() == 1000; })) << sequenceVideo->frameCount();
    // Paused, so the frame read after a seek is the one sought. The last check of the test also
    // needs this state.
    sequenceVideo->Pause();
    const std::string bar = std::string(kSequenceCard) + "/Controls/SeekBar";
    VideoProgressBar* seek = Component<VideoProgressBar>(bar);
    ASSERT_NE(seek, nullptr);
    RectTransform* knob = seek->knobRect.get();

    struct Case {
        const char* what;
        Vector2 from, to;
        long frame;
    } cases[] = {
        {"a touch in the middle", {0.5f, 0.5f}, {0.5f, 0.5f}, 500},
        {"a drag to a quarter", {0.5f, 0.5f}, {0.25f, 0.5f}, 250},
        {"a drag past the left end", {0.5f, 0.5f}, {-0.4f, 0.5f}, 0},
        {"a drag up and off the bar keeps following x", {0.2f, 0.5f}, {0.8f, 3.0f}, 800},
        {"a drag past the right end", {0.5f, 0.5f}, {1.5f, 0.5f}, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Equal start and end points mean a plain touch, the others a real drag, so both input
        // paths of the bar are covered.
        DriverResult r = c.from.x == c.to.x && c.from.y == c.to.y ? driver->Tap(bar, c.from)
                                                                  : driver->Drag(bar, c.from, c.to);
        ASSERT_TRUE(r) << r.message;
        EXPECT_NEAR(sequenceVideo->frame(), c.frame, 1);
        // A frame of zero length lets the bar pick up the new position while playback time stays
        // where it is.
        Frames(1, 0);
        // The fill is worked out from the frame actually reached, not the one requested, so the
        // one-frame tolerance above does not loosen the check. At the last frame it is 0.999.
        const float fill = std::clamp(static_cast<float>(sequenceVideo->frame()) / 1000.0f, 0.0f, 1.0f);
        EXPECT_NEAR(seek->progress->fillAmount, fill, 1e-6);
        EXPECT_NEAR(knob->anchoredPosition.x, seek->size * fill, 1e-3);
    }
    EXPECT_FALSE(sequenceVideo->isPlaying()) << "seeking does not start a paused clip";
}

// The knob travels the track width less its own width, so that it ends flush with the right edge.
// Repeating the showing four times would expose a width taken off again on each activation, since
// the travel would shrink round by round.
TEST_F(ProcedureSceneVideo, TheKnobTravelIsTheBarLessOneKnobHoweverOftenTheBarIsShown) {
    VideoProgressBar* seek = Component<VideoProgressBar>(std::string(kSequenceCard) + "/Controls/SeekBar");
    ASSERT_NE(seek, nullptr);
    const float track = seek->progress->gameObject()->GetComponent<RectTransform>()->rect().width;
    const float knobWidth = seek->knobRect->rect().width;
    ASSERT_GT(knobWidth, 0);
    for (int shown = 1; shown <= 4; ++shown) {
        SCOPED_TRACE(shown);
        ShowSequenceClip(SharedClips::Get().mp4.string());
        // These checks run right after the showing, before any frame, so size, fill and knob must
        // be reset on activation and not by the next update.
        EXPECT_FLOAT_EQ(seek->size, track - knobWidth);
        EXPECT_FLOAT_EQ(seek->progress->fillAmount, 0);
        EXPECT_FLOAT_EQ(seek->knobRect->anchoredPosition.x, 0);
        ASSERT_TRUE(Pump([&] { return sequenceVideo->frameCount() == 30; }));
        // Two of the clip's three seconds are played, enough to move the knob off zero so that the
        // next round has something to reset.
        Frames(20, 0.1);
        EXPECT_TRUE(Pump([&] { return seek->knobRect->anchoredPosition.x > 0; }));
        flow->sequenceVideoObj->SetActive(false);
    }
}

// Follows one clip from start to end: pause, seek while paused, resume, run out, restart. Each
// stage relies on the time left by the one before, so the stages cannot be reordered without new
// numbers.
TEST_F(ProcedureSceneVideo, PlayPauseSwapsTheButtonsAndTheTimeReadsMinutesAndSeconds) {
    const std::string controls = std::string(kSequenceCard) + "/Controls";
    ShowSequenceClip(SharedClips::Get().mp4.string());
    ASSERT_TRUE(Pump([&] { return sequenceVideo->isPrepared(); }));
    ASSERT_TRUE(driver->IsShown(controls + "/PauseBut"));

    ASSERT_TRUE(driver->Click(controls + "/PauseBut"));
    EXPECT_FALSE(sequenceVideo->isPlaying());
    EXPECT_TRUE(driver->IsShown(controls + "/PlayBut"));
    EXPECT_FALSE(driver->IsShown(controls + "/PauseBut"));
    const double pausedAt = sequenceVideo->time();
    Frames(5, 0.1);
    EXPECT_DOUBLE_EQ(sequenceVideo->time(), pausedAt);

    // The seek happens while paused. The read-out must still follow, and 1.5 s is cut to 00:01 and
    // not rounded up.
    sequenceVideo->SetTime(1.5);
    Frames(11, 0.1);  // one read-out tick later
    EXPECT_EQ(Text(controls + "/DurationTxt"), "00:01 / 00:03");

    ASSERT_TRUE(driver->Click(controls + "/PlayBut"));
    EXPECT_TRUE(sequenceVideo->isPlaying());
    EXPECT_TRUE(driver->IsShown(controls + "/PauseBut"));
    EXPECT_FALSE(driver->IsShown(controls + "/PlayBut"));
    // One second on from 1.5 s is 2.5 s, which reads 00:02.
    Frames(10, 0.1);
    EXPECT_NEAR(sequenceVideo->time(), 2.5, 1e-6);
    EXPECT_EQ(Text(controls + "/DurationTxt"), "00:02 / 00:03");

    // The clip runs out: the play button comes back by itself, and pressing it plays from the start.
    Frames(8, 0.1);
    // The eight frames add 0.8 s to 2.5 s and so pass the 3 s end. The end is then awaited in real
    // time, and one more frame lets the buttons follow the stopped player.
    ASSERT_TRUE(Pump([&] { return !sequenceVideo->isPlaying(); }));
    Frames(1, 0);
    EXPECT_TRUE(driver->IsShown(controls + "/PlayBut"));
    EXPECT_FALSE(driver->IsShown(controls + "/PauseBut"));
    ASSERT_TRUE(driver->Click(controls + "/PlayBut"));
    EXPECT_TRUE(sequenceVideo->isPlaying());
    // A time under half a second shows that the restart began at the front and did not resume at
    // the end.
    EXPECT_LT(sequenceVideo->time(), 0.5);
}

// The read-out and the knob follow the same clip: a frame after a seek (even one whose clock has
// not moved), the read-out's time is the time under the knob.
TEST_F(ProcedureSceneVideo, TheReadOutAgreesWithTheKnobAFrameAfterEachSeek) {
    const std::string controls = std::string(kSequenceCard) + "/Controls";
    ShowSequenceClip(ThousandFrameClip().string());  // 10 s at 100 frames a second
    ASSERT_TRUE(Pump([&] { return sequenceVideo->frameCount() == 1000; }));
    VideoProgressBar* seek = Component<VideoProgressBar>(controls + "/SeekBar");
    ASSERT_NE(seek, nullptr);
    // The seeks jump back and forth so that each expected text differs from the one before and a
    // stale read-out fails. The first three land on half seconds, such as 5.5 s for 0.55, so being
    // a frame off cannot change the displayed second.
    struct Case {
        float at;
        const char* text;
    } cases[] = {{0.55f, "00:05 / 00:10"},
                 {0.25f, "00:02 / 00:10"},
                 {0.95f, "00:09 / 00:10"},
                 {0.0f, "00:00 / 00:10"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        seek->SkipToPercent(c.at);
        // With a zero-length frame no read-out tick can fall due by time; the new text has to come
        // from the seek itself.
        Frames(1, 0);
        EXPECT_EQ(Text(controls + "/DurationTxt"), c.text);
        // Turns the fill back into a time over the 10 s clip and compares the first five
        // characters, the part before the slash. A fill of 0.55 gives 5.5 s and thus 00:05.
        EXPECT_EQ(VideoProgressBarUI::GetMinuteValue(10.0 * seek->progress->fillAmount).substr(0, 5),
                  std::string(c.text).substr(0, 5))
            << "the knob stands at fill " << seek->progress->fillAmount;
    }
}

// The read-out is a coroutine owned by the strip. Showing the strip must start exactly one, and
// hiding it must both stop the task and clear the handle. Three rounds would reveal tasks piling
// up.
TEST_F(ProcedureSceneVideo, TheReadOutRunsOnlyWhileItsStripIsShown) {
    VideoProgressBarUI* strip = Component<VideoProgressBarUI>(std::string(kSequenceCard) + "/Controls");
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->progressCoroutine);
    for (int shown = 0; shown < 3; ++shown) {
        SCOPED_TRACE(shown);
        ShowSequenceClip(SharedClips::Get().mp4.string());
        EXPECT_TRUE(strip->progressCoroutine);
        EXPECT_EQ(strip->RunningTaskCount(), 1u) << "showing it again replaces the task";
        flow->sequenceVideoObj->SetActive(false);
        EXPECT_FALSE(strip->progressCoroutine);
        EXPECT_EQ(strip->RunningTaskCount(), 0u);
    }
}

// An empty address is tried in two states: during playback it must leave path, picture and playing
// state alone, and after a stop it must not reopen the earlier clip.
TEST_F(ProcedureSceneVideo, TheNavigationClipPlaysAndStopsAndAnEmptyAddressChangesNothing) {
    NavigationVideoPlayer* nav = BuildNavigation();
    MediaPlayer& media = *nav->videoPlayer;
    Texture2D& texture = *media.texture();
    // The picture element has to show the very texture that the media player draws into, as the
    // later frame checks read that texture directly.
    EXPECT_EQ(Component<RawImage>(std::string(kNavigation) + "/Picture")->texture.get(), &texture);

    nav->PlayProcedureVideo(SharedClips::Get().mp4.string());
    EXPECT_TRUE(media.isPlaying());
    ASSERT_TRUE(Pump([&] { return FrameShown(texture) == 0; }));
    Frames(5, 0.1);
    ASSERT_TRUE(Pump([&] { return FrameShown(texture) == 5; }));

    nav->PlayProcedureVideo("");
    EXPECT_TRUE(media.isPlaying());
    EXPECT_EQ(media.mediaPath(), SharedClips::Get().mp4.string());
    EXPECT_EQ(FrameShown(texture), 5);

    // The seek bar serves the media player as well.
    const std::string bar = std::string(kNavigation) + "/Controls/SeekBar";
    // The clip has 30 frames, so the middle of the bar is frame 15.
    ASSERT_TRUE(driver->Tap(bar, {0.5f, 0.5f}));
    EXPECT_EQ(media.frame(), 15);

    nav->StopVideo();
    EXPECT_FALSE(media.isOpen());
    EXPECT_TRUE(IsBlack(texture));
    nav->PlayProcedureVideo("");
    EXPECT_FALSE(media.isOpen());
    Frames(2, 0.1);
    EXPECT_TRUE(IsBlack(texture));
    EXPECT_TRUE(driver->IsShown(std::string(kNavigation) + "/Controls/PlayBut"));

    // Reopened by the next play call.
    nav->PlayProcedureVideo(SharedClips::Get().mkv.string());
    ASSERT_TRUE(Pump([&] { return FrameShown(texture) == 0; }));
}

TEST_F(ProcedureSceneVideo, TheFullScreenClipPlaysWithItsControlsAndItsCloseControlStopsIt) {
    // The video object sits below the landscape canvas, which has to be active too before the clip
    // and its controls can be shown and touched.
    PanelManager::Instance->landscapeCanvas->SetActive(true);
    GameObject* video = flow->videoContentObj.get();
    // Both managers must point to the same object, because the test switches it on through one of
    // them and the scene can reach it through either.
    ASSERT_EQ(video, PanelManager::Instance->fullScreenVideoObj.get());
    video->SetActive(true);
    auto* media = video->GetComponent<MediaPlayer>();
    // PlayVideo is a coroutine here, so the call alone does not run it to the end; the flow
    // component hosts it and the frames stepped by Pump carry it forward.
    flow->StartCoroutine(
        video->GetComponent<FullScreenVideoPlayer>()->PlayVideo(SharedClips::Get().mp4.string()));
    ASSERT_TRUE(Pump([&] { return FrameShown(*media->texture()) == 0; }));
    ASSERT_TRUE(driver->Tap(std::string(kFullScreen) + "/Controls/SeekBar", {0.5f, 0.5f}));
    ASSERT_TRUE(Pump([&] { return FrameShown(*media->texture()) == 15; }));
    ASSERT_TRUE(driver->Click(std::string(kFullScreen) + "/Controls/PauseBut"));
    EXPECT_FALSE(media->isPlaying());

    // Closing must do three things at once: hide the object, close the clip and blank the texture,
    // so that no old picture is left for the next opening.
    ASSERT_TRUE(driver->Click(std::string(kFullScreen) + "/CloseBut"));
    EXPECT_FALSE(driver->IsShown(kFullScreen));
    EXPECT_FALSE(media->isOpen());
    EXPECT_TRUE(IsBlack(*media->texture()));
}

// A clip that is not there: over http (the service answers 404) and as a local path.
class MissingClip : public ProcedureSceneVideo {
protected:
    // Serves the directory of the shared clips, so clip.mp4 can be fetched while a name not in
    // that directory is answered with 404.
    MissingClip() : server(SharedClips::Get().dir()) {}
    // As a member of the derived class the server is built after the scene and shut down before
    // the base destructor releases the engine.
    ClipServer server;
};

TEST_F(MissingClip, EverySurfaceSaysTheClipCannotBePlayedAndStaysUsable) {
    ASSERT_TRUE(server.running());
    NavigationVideoPlayer* nav = BuildNavigation();
    PanelManager::Instance->landscapeCanvas->SetActive(true);
    flow->videoContentObj->SetActive(true);
    auto* fullScreen = flow->videoContentObj->GetComponent<FullScreenVideoPlayer>();

    // Puts the three different ways of starting a clip behind one signature, so the same checks
    // run on each surface. The lambdas capture local variables by reference and must not outlive
    // the test.
    struct Surface {
        const char* what;
        std::string path;
        std::function<void(const std::string&)> play;
    } surfaces[] = {
        {"navigation", kNavigation, [&](const std::string& url) { nav->PlayProcedureVideo(url); }},
        {"full screen", kFullScreen,
         [&](const std::string& url) { flow->StartCoroutine(fullScreen->PlayVideo(url)); }},
        // Last: its panel covers the whole screen.
        {"phone-down", kSequenceCard, [&](const std::string& url) { ShowSequenceClip(url); }},
    };
    // The local address lies in a directory that is not the served one, so the two failures arise
    // in different places, one in the HTTP answer and one when the file is opened.
    const std::string addresses[] = {server.Url("vorn.mp4"),
                                     (SharedClips::Get().dir() / "missing" / "vorn.mp4").string()};
    // Three surfaces times two addresses make six rounds. Each round ends with a working clip, so
    // from the second address on, a surface has to go from a playing clip to the error.
    for (const Surface& s : surfaces) {
        for (const std::string& url : addresses) {
            SCOPED_TRACE(std::string(s.what) + " " + url);
            const std::string error = s.path + "/Status/ErrorTxt";
            s.play(url);
            Frames(1, 0);
            ASSERT_TRUE(Pump([&] { return driver->IsShown(error); })) << "no error caption";
            EXPECT_EQ(Text(error), VideoSurfaceBuilder::kErrorText);
            EXPECT_FALSE(driver->IsShown(s.path + "/Status/LoadingTxt"));
            // The play button doubles as proof that the failed clip stopped the previous one,
            // since the pause button is shown during playback.
            EXPECT_TRUE(driver->IsShown(s.path + "/Controls/PlayBut")) << "nothing is playing";
            // The controls stay usable: a press tries again and the caption stays up once it fails.
            ASSERT_TRUE(driver->Click(s.path + "/Controls/PlayBut"));
            ASSERT_TRUE(driver->Tap(s.path + "/Controls/SeekBar"));
            ASSERT_TRUE(Pump([&] { return driver->IsShown(error); }));
            // A clip that never opened has no position, and the seek attempted above must not make
            // one up.
            EXPECT_EQ(Text(s.path + "/Controls/DurationTxt").substr(0, 5), "00:00");

            // A clip that is there clears the caption.
            s.play(SharedClips::Get().mp4.string());
            // Both captions have to go: the error from the failed address and the loading text
            // shown while the good clip opens.
            ASSERT_TRUE(Pump(
                [&] { return !driver->IsShown(error) && !driver->IsShown(s.path + "/Status/LoadingTxt"); }));
        }
    }
}

TEST_F(MissingClip, ASlowClipShowsTheLoadingCaptionUntilItArrives) {
    NavigationVideoPlayer* nav = BuildNavigation();
    // The server is held before the request is made, so the answer cannot slip through before the
    // loading caption has been checked.
    server.Hold();
    nav->PlayProcedureVideo(server.Url("clip.mp4"));
    const std::string loading = std::string(kNavigation) + "/Status/LoadingTxt";
    Frames(3, 0.1);
    EXPECT_TRUE(driver->IsShown(loading));
    EXPECT_EQ(Text(loading), VideoSurfaceBuilder::kLoadingText);
    EXPECT_FALSE(driver->IsShown(std::string(kNavigation) + "/Status/ErrorTxt"));
    server.Release();
    // Which frame arrives first is not important here, so any recognised frame number will do.
    ASSERT_TRUE(Pump([&] { return FrameShown(*nav->videoPlayer->texture()) >= 0; }));
    // Gives the caption one frame to react to the picture that has just arrived.
    Frames(1, 0);
    EXPECT_FALSE(driver->IsShown(loading));
}

}  // namespace
