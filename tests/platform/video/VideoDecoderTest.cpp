#include "video/VideoDecoder.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "support/VideoTestClips.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

using videotest::SharedClips;

// Polls `condition` with short sleeps; the decoder works on its own thread.
bool WaitFor(const std::function<bool()>& condition, double seconds = 20.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool WaitReady(const VideoDecoder& d) {
    return WaitFor([&] { return d.state() != VideoDecoder::State::Opening; }) &&
           d.state() == VideoDecoder::State::Ready;
}

}  // namespace

TEST(VideoDecoderTest, DecodesEveryFrameInOrderAsRgbaAtTheSourceSize) {
    VideoDecoder d(SharedClips::Get().mp4.string());
    ASSERT_TRUE(WaitReady(d)) << d.error();
    std::vector<VideoFrame> frames;
    ASSERT_TRUE(WaitFor([&] {
        // Ask for each frame by its own time, so exactly one comes out per call.
        if (auto f = d.TakeFrame(static_cast<double>(frames.size()) / videotest::kRate))
            frames.push_back(std::move(*f));
        return d.ended();
    }));
    ASSERT_EQ(frames.size(), 30u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].index, static_cast<long>(i));
        EXPECT_NEAR(frames[i].time, i / 10.0, 1e-6);
        EXPECT_EQ(frames[i].width, videotest::kWidth);
        EXPECT_EQ(frames[i].height, videotest::kHeight);
        EXPECT_EQ(videotest::FrameShown(frames[i].rgba, frames[i].width, frames[i].height),
                  static_cast<int>(i));
    }
    EXPECT_TRUE(d.error().empty()) << d.error();
}

TEST(VideoDecoderTest, TakeFrameGivesTheNewestDueFrameAndKeepsLaterOnes) {
    VideoDecoder::Limits limits;
    limits.queueFrames = 4;
    VideoDecoder d(SharedClips::Get().mp4.string(), limits);
    ASSERT_TRUE(WaitReady(d));
    // The queue fills to its bound and no further: decoding never runs far ahead of playback.
    ASSERT_TRUE(WaitFor([&] { return d.queuedFrames() == 4; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(d.queuedFrames(), 4u);

    EXPECT_FALSE(d.TakeFrame(-0.05));  // frame 0 is not due yet
    auto f = d.TakeFrame(0.25);        // frames 0 and 1 are passed over
    ASSERT_TRUE(f);
    EXPECT_EQ(f->index, 2);
    EXPECT_FALSE(d.TakeFrame(0.25));
    ASSERT_TRUE(WaitFor([&] { return d.queuedFrames() == 4; }));  // refilled with 3..6
    f = d.TakeFrame(0.3);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->index, 3);
}

struct ContainerCase {
    const char* file;
};

class VideoDecoderContainerTest : public ::testing::TestWithParam<ContainerCase> {};

// The frame count comes from the stream where it has one (mp4), else from length x rate.
TEST_P(VideoDecoderContainerTest, ReportsLengthFrameCountRateAndSize) {
    testsupport::TempDir dir;
    auto path = videotest::MakeClip(dir.path(), GetParam().file);
    VideoDecoder d(path.string());
    ASSERT_TRUE(WaitReady(d)) << d.error();
    auto info = d.info();
    ASSERT_TRUE(info);
    EXPECT_NEAR(info->length, 3.0, 0.05);
    EXPECT_EQ(info->frameCount, 30);
    EXPECT_DOUBLE_EQ(info->frameRate, 10.0);
    EXPECT_EQ(info->width, videotest::kWidth);
    EXPECT_EQ(info->height, videotest::kHeight);
    auto first = d.TakeFrame(0);
    ASSERT_TRUE(WaitFor([&] { return first || (first = d.TakeFrame(0)); }));
    EXPECT_EQ(videotest::FrameShown(first->rgba, first->width, first->height), 0);
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoDecoderContainerTest,
                         ::testing::Values(ContainerCase{"c.mp4"}, ContainerCase{"c.mkv"},
                                           ContainerCase{"c.webm"}, ContainerCase{"c.avi"}),
                         [](const auto& info) {
                             std::string n = info.param.file;
                             return n.substr(n.find('.') + 1);
                         });

struct SeekCase {
    const char* name;
    double target;
    long firstFrame;  // the first frame queued after the seek
};

class VideoDecoderSeekTest : public ::testing::TestWithParam<std::tuple<const char*, SeekCase>> {};

TEST_P(VideoDecoderSeekTest, FirstFrameAfterASeekIsTheLatestAtOrBeforeTheTarget) {
    const auto& [container, c] = GetParam();
    const auto& clips = SharedClips::Get();
    VideoDecoder d((std::string(container) == "mp4" ? clips.mp4 : clips.mkv).string());
    ASSERT_TRUE(WaitReady(d));
    ASSERT_TRUE(WaitFor([&] { return d.queuedFrames() > 0; }));
    d.Seek(c.target);
    EXPECT_EQ(d.queuedFrames(), 0u);  // frames from before the seek are gone at once

    std::optional<VideoFrame> first;
    ASSERT_TRUE(WaitFor([&] { return (first = d.TakeFrame(std::max(c.target, 0.0))) || d.ended(); }));
    ASSERT_TRUE(first) << "nothing decoded after seeking to " << c.target;
    EXPECT_EQ(first->index, c.firstFrame);
    EXPECT_NEAR(first->time, c.firstFrame / 10.0, 1e-6);
    EXPECT_EQ(videotest::FrameShown(first->rgba, first->width, first->height), c.firstFrame);

    // Decoding carries on from there.
    std::optional<VideoFrame> next;
    WaitFor([&] { return (next = d.TakeFrame(1e9)) || d.ended(); });
    if (c.firstFrame < 29) {
        ASSERT_TRUE(next);
        EXPECT_GT(next->index, c.firstFrame);
    } else {
        EXPECT_FALSE(next);
        EXPECT_TRUE(d.ended());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, VideoDecoderSeekTest,
    ::testing::Combine(::testing::Values("mp4", "mkv"),
                       ::testing::Values(SeekCase{"Frame15", 1.5, 15}, SeekCase{"BetweenFrames", 1.58, 15},
                                         SeekCase{"Start", 0.0, 0}, SeekCase{"Negative", -3.0, 0},
                                         SeekCase{"LastFrame", 2.95, 29}, SeekCase{"PastTheEnd", 10.0, 29},
                                         SeekCase{"BackFromLater", 0.3, 3})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

TEST(VideoDecoderTest, ALaterSeekSupersedesAnEarlierOne) {
    VideoDecoder d(SharedClips::Get().mp4.string());
    ASSERT_TRUE(WaitReady(d));
    d.Seek(2.0);
    d.Seek(0.7);
    std::optional<VideoFrame> first;
    ASSERT_TRUE(WaitFor([&] { return (first = d.TakeFrame(0.7)).has_value(); }));
    EXPECT_EQ(first->index, 7);
}

TEST(VideoDecoderTest, AcceptsOnlyWebAddressesAndAbsolutePaths) {
    for (const char* ok : {"/abs/clip.mp4", "http://host/c.mp4", "https://host/c.mp4", "HTTPS://HOST/C.MP4"})
        EXPECT_FALSE(VideoDecoder::RefusalReason(ok)) << ok;
    for (const char* refused :
         {"", "clip.mp4", "relative/clip.mp4", "./clip.mp4", "file:///tmp/c.mp4", "ftp://host/c.mp4",
          "rtmp://host/live", "concat:/a.mp4|/b.mp4", "data:video/mp4,xx",
          "subfile,,start,0,end,0,,:/etc/passwd", "httpx://host/c.mp4"}) {
        SCOPED_TRACE(refused);
        EXPECT_TRUE(VideoDecoder::RefusalReason(refused));
        VideoDecoder d(refused);
        EXPECT_EQ(d.state(), VideoDecoder::State::Failed);  // at once: nothing was started
        EXPECT_FALSE(d.error().empty());
        EXPECT_FALSE(d.info());
    }
    EXPECT_TRUE(VideoDecoder::RefusalReason(std::string("/a\0b.mp4", 8)));
}

TEST(VideoDecoderTest, DescribeLeavesOutCredentialsQueryAndFragment) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://cdn.example/v/clip.mp4?expires=1&signature=abc", "https://cdn.example/v/clip.mp4"},
        {"http://user:secret@host:8080/c.mp4#t=3", "http://host:8080/c.mp4"},
        {"https://host/a@b/c.mp4", "https://host/a@b/c.mp4"},
        {"/data/clips/c.mp4", "/data/clips/c.mp4"},
    };
    for (const auto& c : cases) EXPECT_EQ(VideoDecoder::Describe(c.in), c.out) << c.in;
}

TEST(VideoDecoderTest, MissingFileFailsWithItsPathInTheError) {
    testsupport::TempDir dir;
    const std::string path = (dir / "missing.mp4").string();
    VideoDecoder d(path);
    ASSERT_TRUE(WaitFor([&] { return d.state() != VideoDecoder::State::Opening; }));
    EXPECT_EQ(d.state(), VideoDecoder::State::Failed);
    EXPECT_NE(d.error().find(path), std::string::npos) << d.error();
    EXPECT_FALSE(d.TakeFrame(1e9));
}

// Files that are no clip, or that are lists naming other files: playlist and concatenation
// formats would make the player open whatever downloaded data names.
TEST(VideoDecoderTest, RefusesDataThatIsNoClipOrNamesOtherFiles) {
    testsupport::TempDir dir;
    const auto clip = SharedClips::Get().mp4.string();
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text.mp4", "this is not a video at all\n"},
        {"list.mp4", "ffconcat version 1.0\nfile '" + clip + "'\n"},
        {"playlist.mp4",
         "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3.0,\nfile://" + clip + "\n#EXT-X-ENDLIST\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(dir / c.name, c.bytes);
        VideoDecoder d((dir / c.name).string());
        ASSERT_TRUE(WaitFor([&] { return d.state() != VideoDecoder::State::Opening; }));
        EXPECT_EQ(d.state(), VideoDecoder::State::Failed);
        EXPECT_FALSE(d.error().empty());
    }
}

TEST(VideoDecoderTest, AStreamThatBreaksOffEndsAfterWhatItHeld) {
    testsupport::TempDir dir;
    std::string bytes = testsupport::ReadFile(SharedClips::Get().mkv);
    testsupport::WriteFile(dir / "cut.mkv", bytes.substr(0, bytes.size() * 8 / 10));
    VideoDecoder d((dir / "cut.mkv").string());
    ASSERT_TRUE(WaitReady(d)) << d.error();
    long last = -1;
    ASSERT_TRUE(WaitFor([&] {
        if (auto f = d.TakeFrame(1e9)) last = f->index;
        return d.ended();
    }));
    EXPECT_GT(last, 0);
    EXPECT_LT(last, 29);
}

// A server that takes the request and never answers.
class SilentServer {
public:
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 4);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string got;
            char buf[512];
            while (got.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<std::size_t>(n));
            }
            requested_ = true;
            while (!quit_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            close(c);
        });
    }
    ~SilentServer() {
        quit_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    int port() const { return port_; }
    bool requested() const { return requested_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> requested_{false}, quit_{false};
    std::thread thread_;
};

TEST(VideoDecoderTest, CloseInterruptsAnOpenThatWaitsOnTheNetwork) {
    SilentServer server;
    VideoDecoder d("http://127.0.0.1:" + std::to_string(server.port()) + "/clip.mp4");
    ASSERT_TRUE(WaitFor([&] { return server.requested(); }));
    EXPECT_EQ(d.state(), VideoDecoder::State::Opening);
    d.Close();
    // Cut short by the interrupt, not by the read time-out running out.
    EXPECT_EQ(d.state(), VideoDecoder::State::Failed);
    EXPECT_EQ(d.errorCode(), AVERROR_EXIT) << d.error();
}
