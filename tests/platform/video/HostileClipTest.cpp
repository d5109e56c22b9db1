// Clips from downloaded packages and content hosts are untrusted. Each fixture here is made in the
// test (by the ffmpeg command line where a real encoder is needed, by patching bytes otherwise) and
// must cost no more than the decoder's stated bounds: no crash, memory far below what the hostile
// file asks for, a clear error where it is refused, and a decoder that can always be closed.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "VideoEngineFixture.h"
#include "storage/Settings.h"
#include "support/TestSupport.h"
#include "support/VideoTestClips.h"
#include "video/MediaPlayer.h"
#include "video/VideoDecoder.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using videotest::FrameShown;

bool WaitFor(const std::function<bool()>& condition, double seconds = 20.0) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The process's peak resident size so far, in MiB.
double PeakRssMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A picture whose grey level gives its frame number (see VideoTestClips.h).
const std::string kNumberedFrames =
    "color=c=black:s=64x48:r=10:d=3,format=yuv420p,geq=lum='23+7*N':cb=128:cr=128";

fs::path Encode(const fs::path& out, const std::vector<std::string>& input,
                const std::vector<std::string>& output) {
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), input.begin(), input.end());
    argv.insert(argv.end(), output.begin(), output.end());
    argv.push_back(out.string());
    std::string log;
    EXPECT_EQ(testsupport::Run(argv, &log), 0) << log;
    return out;
}

void PutBigEndian16(std::string& bytes, std::size_t at, unsigned v) {
    bytes[at] = static_cast<char>((v >> 8) & 0xFF);
    bytes[at + 1] = static_cast<char>(v & 0xFF);
}

// An H.264 mp4 whose sample description claims 16000 x 16000 (the avc1 entry's width and height
// sit 28 bytes after its type).
std::string HugeHeaderMp4(const fs::path& dir) {
    std::string bytes = testsupport::ReadFile(videotest::SharedClips::Get().mp4);
    const std::size_t avc1 = bytes.find("avc1", bytes.find("stsd"));  // not the brand in ftyp
    EXPECT_NE(avc1, std::string::npos);
    PutBigEndian16(bytes, avc1 + 28, 16000);
    PutBigEndian16(bytes, avc1 + 30, 16000);
    testsupport::WriteFile(dir / "huge-header.mp4", bytes);
    return (dir / "huge-header.mp4").string();
}

// Motion JPEG in Matroska whose container says 64 x 48 while every picture's frame header (SOF0:
// FF C0, length 17, precision 8, height, width) says 16000 x 16000: only the decoder can tell.
std::string HugeBitstreamMkv(const fs::path& dir) {
    const fs::path plain =
        Encode(dir / "mjpeg.mkv", {"-f", "lavfi", "-i", kNumberedFrames}, {"-c:v", "mjpeg"});
    std::string bytes = testsupport::ReadFile(plain);
    int patched = 0;
    for (std::size_t at = bytes.find("\xFF\xC0\x00\x11\x08"); at != std::string::npos;
         at = bytes.find("\xFF\xC0\x00\x11\x08", at + 1)) {
        PutBigEndian16(bytes, at + 5, 16000);
        PutBigEndian16(bytes, at + 7, 16000);
        ++patched;
    }
    EXPECT_EQ(patched, 30);
    testsupport::WriteFile(dir / "huge-bitstream.mkv", bytes);
    return (dir / "huge-bitstream.mkv").string();
}

std::string ManyStreams(const fs::path& dir, int streams) {
    std::vector<std::string> output;
    for (int i = 0; i < streams; ++i) output.insert(output.end(), {"-map", "0:v"});
    output.insert(output.end(), {"-c:v", "mpeg4"});
    const std::string name = std::to_string(streams) + "-streams.mkv";
    return Encode(dir / name, {"-f", "lavfi", "-i", kNumberedFrames}, output).string();
}

// MPEG-TS (90 kHz time base) without B-frames, so each picture's PES header carries one PTS.
fs::path TransportStream(const fs::path& dir) {
    return Encode(dir / "clip.ts", {"-f", "lavfi", "-i", kNumberedFrames},
                  {"-c:v", "libx264", "-qp", "0", "-bf", "0", "-g", "5", "-f", "mpegts"});
}

// Moves the PTS of the `pes`-th picture `seconds` into the future, as one damaged byte does.
std::string WithFarFuturePts(std::string ts, int pes, double seconds) {
    int seen = 0;
    for (std::size_t p = 0; p + 188 <= ts.size(); p += 188) {
        const auto* b = reinterpret_cast<unsigned char*>(ts.data() + p);
        if (b[0] != 0x47 || !(b[1] & 0x40)) continue;
        std::size_t payload = 4;
        if ((b[3] >> 4) & 2) payload += 1 + b[4];
        const unsigned char* pes0 = b + payload;
        if (payload + 14 > 188 || pes0[0] || pes0[1] || pes0[2] != 1 || (pes0[3] & 0xF0) != 0xE0) continue;
        if (seen++ != pes) continue;
        unsigned char* t = const_cast<unsigned char*>(pes0) + 9;
        std::uint64_t pts = (std::uint64_t(t[0] >> 1) & 7) << 30 | std::uint64_t(t[1]) << 22 |
                            std::uint64_t(t[2] >> 1) << 15 | std::uint64_t(t[3]) << 7 |
                            std::uint64_t(t[4] >> 1);
        pts += static_cast<std::uint64_t>(seconds * 90000);
        t[0] = static_cast<unsigned char>((t[0] & 0xF0) | ((pts >> 29) & 0x0E) | 1);
        t[1] = static_cast<unsigned char>(pts >> 22);
        t[2] = static_cast<unsigned char>(((pts >> 14) & 0xFE) | 1);
        t[3] = static_cast<unsigned char>(pts >> 7);
        t[4] = static_cast<unsigned char>(((pts << 1) & 0xFE) | 1);
        return ts;
    }
    ADD_FAILURE() << "no PES number " << pes;
    return ts;
}

// An HTTP server on loopback that answers every request with `body` (no length, no ranges) and then
// either closes, goes silent with the connection open, or sends random bytes for ever.
class BodyServer {
public:
    enum class After { Close, Silence, Garbage };

    BodyServer(std::string body, After after) : body_(std::move(body)), after_(after) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 8);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~BodyServer() {
        quit_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        if (client_ >= 0) shutdown(client_, SHUT_RDWR);
        thread_.join();
    }
    std::string Url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
    }
    std::size_t garbageSent() const { return garbage_; }

private:
    void Serve() {
        while (!quit_) {
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            client_ = c;
            std::string head;
            char buf[1024];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                head.append(buf, static_cast<std::size_t>(n));
            }
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n" +
                body_;
            bool open = Send(c, answer);
            if (after_ == After::Silence)
                while (!quit_ && open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::mt19937 random(7);
            std::string chunk(16384, '\0');
            while (after_ == After::Garbage && !quit_ && open) {
                for (char& ch : chunk) ch = static_cast<char>(random());
                open = Send(c, chunk);
                garbage_ += chunk.size();
            }
            client_ = -1;
            close(c);
        }
    }
    static bool Send(int c, const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = send(c, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::string body_;
    After after_;
    int fd_ = -1;
    std::atomic<int> client_{-1};
    int port_ = 0;
    std::atomic<bool> quit_{false};
    std::atomic<std::size_t> garbage_{0};
    std::thread thread_;
};

class HostileClipTest : public ::testing::Test {
protected:
    void TearDown() override { Settings::Clear(); }
    testsupport::TempDir dir;
};

// A picture larger than the bound is refused before a frame of it is allocated, whether the
// container says so or only the picture data does; a smaller bound comes from the setting.
TEST_F(HostileClipTest, PicturesOverTheSizeBoundAreRefusedBeforeAllocating) {
    struct Case {
        const char* name;
        std::string path;
        std::string setting;        // videoMaxPictureSize; empty for the default
        const char* errorFragment;  // empty: the decoder refuses the pictures, the stream just ends
    };
    const std::vector<Case> cases = {
        {"header says 16000 x 16000", HugeHeaderMp4(dir.path()), "",
         "its picture is 16000 x 16000, larger than the 4096 x 4096 allowed (setting videoMaxPictureSize)"},
        {"only the pictures say 16000 x 16000", HugeBitstreamMkv(dir.path()), "", ""},
        {"a normal clip over a smaller setting", videotest::SharedClips::Get().mp4.string(), "32x32",
         "its picture is 64 x 48, larger than the 32 x 32 allowed"},
        {"the setting as one number", videotest::SharedClips::Get().mp4.string(), "40",
         "larger than the 40 x 40 allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::Clear();
        if (!c.setting.empty()) Settings::Set(VideoDecoder::kMaxPictureSizeSetting, c.setting);
        const double peakBefore = PeakRssMiB();
        VideoDecoder d(c.path);
        long taken = 0;
        ASSERT_TRUE(WaitFor([&] {
            if (auto f = d.TakeFrame(1e9)) ++taken;
            return d.state() == VideoDecoder::State::Failed || d.ended();
        }));
        EXPECT_EQ(taken, 0);
        if (*c.errorFragment) {
            EXPECT_EQ(d.state(), VideoDecoder::State::Failed);
            EXPECT_NE(d.error().find(c.errorFragment), std::string::npos) << d.error();
        }
        // One RGBA frame of 16000 x 16000 is 977 MiB; the decoder's own planes a third of that.
        EXPECT_LT(PeakRssMiB() - peakBefore, 100.0);
    }
}

TEST_F(HostileClipTest, AMalformedSizeSettingKeepsTheDefault) {
    for (const char* value : {"big", "4096x", "x4096", "0x0", "99999x10", "4096x4096x2"}) {
        SCOPED_TRACE(value);
        Settings::Set(VideoDecoder::kMaxPictureSizeSetting, value);
        const VideoDecoder::Limits limits = VideoDecoder::Limits::FromSettings();
        EXPECT_EQ(limits.maxWidth, 4096);
        EXPECT_EQ(limits.maxHeight, 4096);
    }
    Settings::Set(VideoDecoder::kMaxPictureSizeSetting, "1920x1080");
    EXPECT_EQ(VideoDecoder::Limits::FromSettings().maxWidth, 1920);
    EXPECT_EQ(VideoDecoder::Limits::FromSettings().maxHeight, 1080);
}

// Only the stream that plays is probed and decoded; a file with more streams than any clip has is
// refused before probing.
TEST_F(HostileClipTest, FilesWithAbsurdStreamCountsAreRefused) {
    struct Case {
        int streams;
        bool plays;
    };
    for (const Case& c : {Case{4, true}, Case{16, true}, Case{40, false}}) {
        SCOPED_TRACE(c.streams);
        const double peakBefore = PeakRssMiB();
        VideoDecoder d(ManyStreams(dir.path(), c.streams));
        ASSERT_TRUE(WaitFor([&] { return d.state() != VideoDecoder::State::Opening; }));
        if (!c.plays) {
            EXPECT_EQ(d.state(), VideoDecoder::State::Failed);
            EXPECT_NE(d.error().find("40 streams, more than the 16 accepted"), std::string::npos)
                << d.error();
            continue;
        }
        ASSERT_EQ(d.state(), VideoDecoder::State::Ready) << d.error();
        std::optional<VideoFrame> first;
        ASSERT_TRUE(WaitFor([&] { return (first = d.TakeFrame(0)).has_value(); }));
        EXPECT_EQ(FrameShown(first->rgba, first->width, first->height), 0);
        EXPECT_LT(PeakRssMiB() - peakBefore, 100.0);
    }
}

// Frames are queued in time order and a stamp far off its neighbours is closed up, so the frames
// behind it still play and the clip still ends.
TEST_F(HostileClipTest, AFrameStampedFarAheadHoldsUpNothing) {
    const std::string ts = testsupport::ReadFile(TransportStream(dir.path()));
    struct Case {
        const char* name;
        int pes;
        double seconds;
    };
    for (const Case& c :
         {Case{"1000 s ahead", 14, 1000}, Case{"a day ahead", 3, 86400}, Case{"last frame", 29, 5000}}) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(dir / "damaged.ts", WithFarFuturePts(ts, c.pes, c.seconds));
        VideoDecoder d((dir / "damaged.ts").string());
        std::vector<int> shown;
        double clock = 0;
        // Play on a clock of its own: 0.1 s per step, as long as frames keep coming.
        ASSERT_TRUE(WaitFor([&] {
            if (auto f = d.TakeFrame(clock)) shown.push_back(FrameShown(f->rgba, f->width, f->height));
            if (d.state() == VideoDecoder::State::Ready && d.queuedFrames() > 0) clock += 0.02;
            return d.ended();
        })) << "frames shown: "
            << shown.size() << ", queued " << d.queuedFrames();
        EXPECT_GE(shown.size(), 28u);
        EXPECT_EQ(shown.back(), 29);
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << ::testing::PrintToString(shown);
        EXPECT_LT(clock, 5.0);  // the clip did not wait for the far stamp
    }
}

// A server that stops sending mid-body, or sends endless undecodable data after the clip's start,
// ends the stream with an error within the stall bound; the frames that did arrive are shown.
TEST_F(HostileClipTest, StalledAndEndlessBodiesEndWithAnErrorWithinTheStallBound) {
    // Large enough (noise down its left quarter) that half of it holds many frames.
    const std::string mkv = testsupport::ReadFile(videotest::MakeClip(dir.path(), "large.mkv", 3, true));
    struct Case {
        const char* name;
        BodyServer::After after;
    };
    for (const Case& c :
         {Case{"stalled", BodyServer::After::Silence}, Case{"endless", BodyServer::After::Garbage}}) {
        SCOPED_TRACE(c.name);
        BodyServer server(mkv.substr(0, mkv.size() / 2), c.after);
        VideoDecoder::Limits limits;
        limits.stallSeconds = 1.0;
        VideoDecoder d(server.Url("clip.mkv"), limits);
        int last = -1;
        Clock::time_point lastFrame = Clock::now();
        ASSERT_TRUE(WaitFor([&] {
            if (auto f = d.TakeFrame(1e9)) {
                last = FrameShown(f->rgba, f->width, f->height);
                lastFrame = Clock::now();
            }
            return d.ended() || d.state() == VideoDecoder::State::Failed;
        }));
        const double afterLastFrame = SecondsSince(lastFrame);
        EXPECT_EQ(d.state(), VideoDecoder::State::Ready);
        EXPECT_GT(last, 0);
        EXPECT_LT(last, 29);
        EXPECT_EQ(d.errorCode(), AVERROR(ETIMEDOUT));
        EXPECT_NE(d.error().find("stalled, no picture for 1 s"), std::string::npos) << d.error();
        EXPECT_NE(d.error().find(server.Url("clip.mkv")), std::string::npos) << d.error();
        // The bound plus FFmpeg's polling slice, with room for a loaded machine.
        EXPECT_LT(afterLastFrame, limits.stallSeconds + 2.0);
        // Once ended, the decoder reads no more: sending stops as soon as the socket buffers are full
        // (a few MiB on loopback), where a decoder still reading would keep it going.
        bool stopped = false;
        for (int i = 0; i < 50 && !stopped; ++i) {
            const std::size_t sent = server.garbageSent();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stopped = server.garbageSent() == sent;
        }
        EXPECT_TRUE(stopped) << server.garbageSent() << " bytes of garbage sent";
    }
}

TEST_F(HostileClipTest, AClipThatArrivesWholeWithoutALengthHasNoStallError) {
    const std::string mkv = testsupport::ReadFile(videotest::SharedClips::Get().mkv);
    BodyServer server(mkv, BodyServer::After::Close);
    VideoDecoder::Limits limits;
    limits.stallSeconds = 1.0;
    VideoDecoder d(server.Url("clip.mkv"), limits);
    int last = -1;
    ASSERT_TRUE(WaitFor([&] {
        if (auto f = d.TakeFrame(1e9)) last = FrameShown(f->rgba, f->width, f->height);
        return d.ended() || d.state() == VideoDecoder::State::Failed;
    }));
    EXPECT_EQ(last, 29);
    EXPECT_TRUE(d.error().empty()) << d.error();
}

// A FIFO (or any file that is not a regular file) would block the open in a system call that
// cannot be interrupted: it is refused before opening, and closing never waits.
TEST_F(HostileClipTest, LocalPathsThatAreNotRegularFilesAreRefused) {
    const fs::path fifo = dir / "clip.mp4";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fifo, dir.path(), fs::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        VideoDecoder d(path.string());
        ASSERT_TRUE(WaitFor([&] { return d.state() != VideoDecoder::State::Opening; }, 5));
        EXPECT_EQ(d.state(), VideoDecoder::State::Failed);
        EXPECT_NE(d.error().find("not a regular file"), std::string::npos) << d.error();
        EXPECT_NE(d.error().find(path.string()), std::string::npos) << d.error();
    }
}

TEST_F(HostileClipTest, CloseDoesNotWaitForAnOpenUnderWay) {
    BodyServer server("", BodyServer::After::Silence);  // takes the request, never answers
    VideoDecoder d(server.Url("clip.mp4"));
    const auto start = Clock::now();
    d.Close();
    EXPECT_LT(SecondsSince(start), 0.05);
    EXPECT_EQ(d.state(), VideoDecoder::State::Failed);
    EXPECT_EQ(d.errorCode(), AVERROR_EXIT);
}

// Seeks far past anything a clip holds are clamped before any conversion to an integer (the
// sanitizer build stops at an out-of-range conversion), and the decoder carries on afterwards.
TEST_F(HostileClipTest, ExtremeSeeksAreClamped) {
    const std::string ts = TransportStream(dir.path()).string();
    const double inf = std::numeric_limits<double>::infinity();
    for (double target : {1e15, 1e300, -1e300, inf, -inf, std::nan(""), 9.3e18 / 90000}) {
        SCOPED_TRACE(target);
        VideoDecoder d(ts);
        ASSERT_TRUE(WaitFor([&] { return d.state() != VideoDecoder::State::Opening; }));
        d.Seek(target);
        std::optional<VideoFrame> f;
        ASSERT_TRUE(WaitFor([&] { return (f = d.TakeFrame(1e300)) || d.ended(); }));
        d.Seek(0.5);
        ASSERT_TRUE(WaitFor([&] { return (f = d.TakeFrame(0.5)).has_value(); }));
        EXPECT_EQ(f->index, 5);
    }
}

// The same through a player, on a stream whose length is unknown (served without a length, a
// header without a duration): times and frames asked for are clamped too.
class HostilePlayerTest : public VideoEngineTest {};

TEST_F(HostilePlayerTest, ExtremeSeeksOnAStreamOfUnknownLengthAreClamped) {
    testsupport::TempDir dir;
    const std::string flv =
        testsupport::ReadFile(Encode(dir / "clip.flv", {"-f", "lavfi", "-i", kNumberedFrames},
                                     {"-c:v", "libx264", "-flvflags", "no_duration_filesize"}));
    BodyServer server(flv, BodyServer::After::Close);
    auto* player = object->AddComponent<MediaPlayer>();
    ASSERT_TRUE(player->OpenMedia(server.Url("clip.flv"), false));
    ASSERT_TRUE(Pump([&] { return player->isPrepared() || player->hasError(); }));
    ASSERT_FALSE(player->hasError()) << player->error();
    EXPECT_EQ(player->duration(), 0.0);
    for (double target : {1e300, 1e15, -1e300}) {
        SCOPED_TRACE(target);
        player->Seek(target);
        Run(3, 0.1);
        EXPECT_GE(player->currentTime(), 0.0);
        EXPECT_LE(player->currentTime(), VideoDecoder::kMaxSeconds + 1);
    }
}

// A surface shows black, not its own colour, before the first frame, while a clip opens, after it
// failed and after a release.
TEST_F(HostilePlayerTest, TheTextureIsBlackWheneverNoFrameIsOnShow) {
    auto* player = object->AddComponent<MediaPlayer>();
    EXPECT_TRUE(videotest::IsBlack(*player->texture()));
    BodyServer silent("", BodyServer::After::Silence);
    ASSERT_TRUE(player->OpenMedia(silent.Url("clip.mp4"), true));
    Run(3, 0.1);
    EXPECT_TRUE(videotest::IsBlack(*player->texture()));
    testsupport::TempDir dir;
    ASSERT_TRUE(player->OpenMedia((dir / "missing.mp4").string(), true));
    ASSERT_TRUE(Pump([&] { return player->hasError(); }));
    EXPECT_TRUE(videotest::IsBlack(*player->texture()));
    player->Release();
    EXPECT_TRUE(videotest::IsBlack(*player->texture()));
}

}  // namespace
