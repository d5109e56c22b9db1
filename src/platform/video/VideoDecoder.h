#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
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
// up a frame; Close (and the destructor) interrupt any blocking read and join. Only http, https
// and absolute file paths are accepted: clip addresses come from downloaded content, so no other
// FFmpeg protocol or a relative path may be reached through one. Everything public is called
// from the main thread.
class VideoDecoder {
public:
    enum class State { Opening, Ready, Failed };

    // Frames two timestamps apart by less than this count as the same instant (engine frame times
    // are sums of float deltas).
    static constexpr double kTimeEpsilon = 1e-3;

    explicit VideoDecoder(std::string source, std::size_t queueCapacity = 6);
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

    const std::string& source() const { return source_; }
    State state() const;
    // Why opening or decoding failed; empty while all is well. A failure after opening (a broken
    // connection, say) keeps the state Ready and ends the stream.
    std::string error() const;
    // The FFmpeg error code behind error() (AVERROR_EXIT when Close interrupted the work).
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

    // Interrupts any blocking read, stops the thread and waits for it. State and error stay
    // readable. Safe to call more than once.
    void Close();

private:
    struct Decoding;
    void Run();
    void Fail(int code, const std::string& what);
    void SetError(int code, const std::string& what);
    // Called by the decoder thread; false when the frame belongs to a superseded seek.
    bool Push(VideoFrame frame, std::uint64_t generation);
    void MarkEnded(std::uint64_t generation);
    static int InterruptCallback(void* opaque);

    const std::string source_;
    const std::size_t capacity_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    State state_ = State::Opening;
    std::string error_;
    int errorCode_ = 0;
    std::optional<VideoInfo> info_;
    std::deque<VideoFrame> queue_;
    std::uint64_t generation_ = 0;  // bumped by every seek
    bool seekPending_ = false;
    double seekTarget_ = 0;
    bool decodedToEnd_ = false;

    std::atomic<bool> abort_{false};
    std::thread thread_;
};
