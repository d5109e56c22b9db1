#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "RenderFixture.h"
#include "core/Debug.h"
#include "render/Renderer.h"
#include "support/TestSupport.h"
#include "ui/RawImage.h"
#include "video/MediaPlayer.h"
#include "video/VideoPlayer.h"

namespace rendertest {
namespace {

// Half a second of red, then half a second of blue, at 10 frames a second.
std::filesystem::path RedThenBlue(const testsupport::TempDir& dir) {
    auto out = dir / "redblue.mp4";
    std::string log;
    int rc =
        testsupport::Run({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-filter_complex",
                          "color=c=red:s=64x64:r=10:d=0.5[a];color=c=blue:s=64x64:r=10:d=0.5[b];"
                          "[a][b]concat=n=2:v=1:a=0,format=yuv420p[v]",
                          "-map", "[v]", "-c:v", "libx264", "-pix_fmt", "yuv420p", out.string()},
                         &log);
    EXPECT_EQ(rc, 0) << log;
    return out;
}

class VideoSurfaceTest : public RenderTest {
protected:
    // Frames of `dt` until the surface (pixels 50..250 x 50..250) mostly shows `pred`; the decoder
    // works in real time on its own thread, so the wait is bounded in real time.
    bool ShowsWithin(double dt, const std::function<bool(Rgba)>& pred) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            engine.Step(dt);
            if (Count(Shot(), 50, 50, 250, 250, pred) > 200 * 200 * 9 / 10) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            dt = 0;
        }
        return false;
    }
    RawImage* Surface() {
        auto* raw = Box("Video", nullptr, 100, 100, 400, 400)->AddComponent<RawImage>();
        raw->color = Color::white();
        return raw;
    }
    testsupport::TempDir dir;
};

bool Blue(Rgba p) {
    return p.b > 180 && p.r < 80;
}

// A picture of another shape than its rectangle keeps its shape when asked to: centred, as large
// as fits, the rest of the rectangle left to what lies under it.
TEST_F(VideoSurfaceTest, APictureKeepingItsAspectIsLetterboxedInsteadOfStretched) {
    struct Case {
        const char* what;
        int w, h;
        bool keep;
        int x0, y0, x1, y1;  // the pixels it covers (the box is pixels 50..250 both ways)
    } cases[] = {
        {"wide, kept", 64, 32, true, 50, 100, 250, 200},
        {"tall, kept", 16, 64, true, 125, 50, 175, 250},
        {"wide, stretched", 64, 32, false, 50, 50, 250, 250},
        {"square, kept", 32, 32, true, 50, 50, 250, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawImage* raw = Surface();
        raw->preserveAspect = c.keep;
        auto tex = std::make_shared<Texture2D>(c.w, c.h);
        auto& px = tex->mutablePixels();
        for (std::size_t i = 0; i < px.size(); i += 4) {
            px[i] = 255;
            px[i + 1] = px[i + 2] = 0;
            px[i + 3] = 255;
        }
        tex->Apply();
        raw->texture = tex;
        engine.Step(0);
        const Texture2D shot = Shot();
        const int area = (c.x1 - c.x0) * (c.y1 - c.y0);
        // A pixel of slack along each edge for the filtering of the picture's border.
        EXPECT_GT(Count(shot, c.x0 + 1, c.y0 + 1, c.x1 - 1, c.y1 - 1, IsRed),
                  (c.x1 - c.x0 - 2) * (c.y1 - c.y0 - 2) * 95 / 100);
        EXPECT_LT(CountOutside(shot, c.x0 - 1, c.y0 - 1, c.x1 + 1, c.y1 + 1, IsRed), area / 100);
        DestroyImmediate(raw->gameObject());
    }
}

TEST_F(VideoSurfaceTest, ARawImageShowsAMediaPlayersFrames) {
    auto clip = RedThenBlue(dir);
    RawImage* raw = Surface();
    auto* player = raw->gameObject()->AddComponent<MediaPlayer>();
    raw->texture = player->texture();
    ASSERT_TRUE(player->OpenMedia(clip.string(), true));
    ASSERT_TRUE(ShowsWithin(0, IsRed));
    // Time moves on: the second half of the clip shows, drawn again because the texture changed.
    long drawn = display->renderer().framesDrawn();
    ASSERT_TRUE(ShowsWithin(0.6, Blue));
    EXPECT_GT(display->renderer().framesDrawn(), drawn);
}

TEST_F(VideoSurfaceTest, ARawImageShowsAVideoPlayersTargetTexture) {
    auto clip = RedThenBlue(dir);
    RawImage* raw = Surface();
    auto target = std::make_shared<Texture2D>();
    auto* player = raw->gameObject()->AddComponent<VideoPlayer>();
    player->targetTexture = target;
    raw->texture = target;
    player->SetUrl(clip.string());
    player->Play();
    ASSERT_TRUE(ShowsWithin(0, IsRed));
    ASSERT_TRUE(ShowsWithin(0.6, Blue));
}

TEST_F(VideoSurfaceTest, AMissingClipLeavesTheSurfaceBlankAndFramesRunOn) {
    RawImage* raw = Surface();
    raw->color = Color::black();
    auto* player = raw->gameObject()->AddComponent<MediaPlayer>();
    raw->texture = player->texture();
    LogCapture cap;
    player->OpenMedia((dir / "missing.mp4").string(), true);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!player->hasError() && std::chrono::steady_clock::now() < until) {
        engine.Step(0.1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(player->hasError());
    EXPECT_FALSE(cap.Errors().empty());
    auto black = [](Rgba p) { return p.r < 10 && p.g < 10 && p.b < 10; };
    EXPECT_EQ(Count(Shot(), 50, 50, 250, 250, black), 200 * 200);
}

}  // namespace
}  // namespace rendertest
