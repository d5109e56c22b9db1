#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// One decoded picture: RGBA8 at the source size, top row first.
struct VideoFrame {
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
    double time = 0;  // presentation time in seconds from the start of the clip
    long index = 0;   // frame number, time x frame rate
};

// What the container says about the clip's picture stream.
struct VideoInfo {
    int width = 0;
    int height = 0;
    double length = 0;     // seconds
    long frameCount = 0;   // the stream's own count, else length x frame rate
    double frameRate = 0;  // frames per second
};

// Decodes one video source on a thread of its own into a small queue of RGBA frames.
//
// Opening, reading and decoding all happen on the decoder thread, so a slow server never holds
// up a frame. Only http, https and absolute paths of regular files are accepted: clip addresses
// come from downloaded content, so no other FFmpeg protocol, a relative path or a FIFO may be
// reached through one. Everything public is called from the main thread.
//
// What one clip may cost is bounded, since clips come from downloaded packages:
// - Pictures larger than Limits::maxWidth x maxHeight (setting "videoMaxPictureSize", "4096x4096"
//   by default) are refused before any frame is allocated: from the container's header when it
//   gives the size, else by the decoders themselves (their pixel bound).
// - At most kMaxStreams streams; only the picture stream that plays is probed and decoded.
// - The queue holds at most Limits::queueFrames frames and, beyond its first frame,
//   Limits::queueBytes bytes of pixels.
// - Stall rule: once working towards a picture (opening, after a seek, whenever the queue has
//   room), the decoder must decode one within Limits::stallSeconds (15 s), else the stream ends
//   with an error. A server that stops sending mid-body and one that sends endless undecodable
//   data both end this way, reported within the bound plus FFmpeg's 0.1 s polling slice.
// - Frames are queued in presentation order; a jump of more than kMaxTimestampJump between two
//   consecutive pictures (a broken timestamp, a discontinuity) is closed up, so one frame stamped
//   far ahead can neither hold back the frames behind it nor freeze the picture.
// - Close never waits for the thread: a read the interrupt cannot cut short (a local file system
//   that hangs) keeps only the thread and its own state alive until it returns.
class VideoDecoder {
public:
    enum class State { Opening, Ready, Failed };

    struct Limits {
        int maxWidth = 4096;
        int maxHeight = 4096;
        std::size_t queueFrames = 6;
        std::size_t queueBytes = 48u << 20;
        double stallSeconds = 15;

        // The defaults with "videoMaxPictureSize" ("WIDTHxHEIGHT", or one number for both) applied
        // from the settings; a malformed value keeps the default, with one error line.
        static Limits FromSettings();
    };
    static constexpr const char* kMaxPictureSizeSetting = "videoMaxPictureSize";
    static constexpr unsigned kMaxStreams = 16;
    static constexpr double kMaxTimestampJump = 5.0;  // seconds
    // Seeks and times beyond this (about 31 years) are taken as this.
    static constexpr double kMaxSeconds = 1e9;

    // Frames two timestamps apart by less than this count as the same instant (engine frame times
    // are sums of float deltas).
    static constexpr double kTimeEpsilon = 1e-3;

    explicit VideoDecoder(std::string source, Limits limits = Limits::FromSettings());
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Why `source` is not played, or none when it is an http(s) URL or an absolute path.
    static std::optional<std::string> RefusalReason(std::string_view source);
    // `source` as it may appear in a log line: no user info, query or fragment (signed content
    // addresses carry their signature in the query).
    static std::string Describe(std::string_view source);
    // Certificate authorities for https sources (a PEM file); empty uses the system's. Certificates
    // are always verified.
    static void SetCaFile(std::string path);
    static std::string CaFile();

    const std::string& source() const;
    const Limits& limits() const;
    State state() const;
    // Why opening or decoding failed; empty while all is well. A failure after opening (a broken
    // connection, a stall) keeps the state Ready and ends the stream.
    std::string error() const;
    // The FFmpeg error code behind error() (AVERROR_EXIT when Close interrupted the work,
    // AVERROR(ETIMEDOUT) for a stall).
    int errorCode() const;
    std::optional<VideoInfo> info() const;

    // Drops the queued frames and continues decoding from `seconds`: the first frame queued is the
    // latest one at or before that time.
    void Seek(double seconds);
    // Removes every queued frame due by `time` and returns the newest of them; none when the next
    // frame lies after `time` or has not been decoded yet.
    std::optional<VideoFrame> TakeFrame(double time);
    // The stream has been decoded to its end and every frame has been taken.
    bool ended() const;
    std::size_t queuedFrames() const;
    std::size_t queuedBytes() const;

    // Interrupts any blocking read and stops the thread without waiting for it; an open still under
    // way fails with AVERROR_EXIT at once. State and error stay readable. Safe to call more than once.
    void Close();

private:
    struct Shared;
    struct Decoding;
    static void Run(const std::shared_ptr<Shared>& s);

    std::shared_ptr<Shared> s_;
    std::thread thread_;
};
