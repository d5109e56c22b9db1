#include "video/VideoDecoder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

namespace {

// Protocols an accepted address may need: the file itself, or http(s) and what https runs on.
// Redirects and nested opens inherit the list, so a server cannot send the player elsewhere.
constexpr const char* kProtocols = "file,http,https,tcp,tls";
// Containers a clip comes in. Playlist and concatenation demuxers stay out: they open further
// addresses named inside the (downloaded) data.
constexpr const char* kFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,flv,ogg";
// A stalled server ends the stream after this long even when nobody closes the player.
constexpr const char* kReadTimeoutMicros = "15000000";

std::mutex& CaMutex() {
    static std::mutex m;
    return m;
}
std::string& CaPath() {
    static std::string path;
    return path;
}

std::string ErrorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, buf, sizeof buf) < 0) return "error " + std::to_string(code);
    return buf;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

bool IsWebAddress(std::string_view s) {
    return StartsWithNoCase(s, "http://") || StartsWithNoCase(s, "https://");
}

// FFmpeg's own log lines go to stderr and may quote a full address; the players report failures
// through Debug themselves.
void QuietFfmpegOnce() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

// FFmpeg objects of one decoding run, freed in reverse order of creation.
struct VideoDecoder::Decoding {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* held = nullptr;  // while seeking: the latest frame before the target
    ~Decoding() {
        av_frame_free(&held);
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(scaler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

VideoDecoder::VideoDecoder(std::string source, std::size_t queueCapacity)
    : source_(std::move(source)), capacity_(std::max<std::size_t>(queueCapacity, 1)) {
    if (auto reason = RefusalReason(source_)) {
        state_ = State::Failed;
        error_ = *reason;
        errorCode_ = AVERROR(EINVAL);
        return;
    }
    QuietFfmpegOnce();
    thread_ = std::thread([this] { Run(); });
}

VideoDecoder::~VideoDecoder() {
    Close();
}

std::optional<std::string> VideoDecoder::RefusalReason(std::string_view source) {
    if (source.empty()) return "no video address given";
    if (source.find('\0') != std::string_view::npos) return "video address contains a NUL byte";
    if (IsWebAddress(source) || source.front() == '/') return std::nullopt;
    return "video address " + Describe(source) + " is neither an http(s) URL nor an absolute path";
}

std::string VideoDecoder::Describe(std::string_view source) {
    std::string s(source.substr(0, source.find_first_of("?#")));
    if (IsWebAddress(s)) {
        std::size_t hostStart = s.find("://") + 3;
        std::size_t hostEnd = s.find('/', hostStart);
        std::size_t at = s.rfind('@', hostEnd == std::string::npos ? s.size() : hostEnd);
        if (at != std::string::npos && at >= hostStart) s.erase(hostStart, at + 1 - hostStart);
    }
    return s;
}

void VideoDecoder::SetCaFile(std::string path) {
    std::lock_guard lock(CaMutex());
    CaPath() = std::move(path);
}

std::string VideoDecoder::CaFile() {
    std::lock_guard lock(CaMutex());
    return CaPath();
}

VideoDecoder::State VideoDecoder::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::string VideoDecoder::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

int VideoDecoder::errorCode() const {
    std::lock_guard lock(mutex_);
    return errorCode_;
}

std::optional<VideoInfo> VideoDecoder::info() const {
    std::lock_guard lock(mutex_);
    return info_;
}

void VideoDecoder::Seek(double seconds) {
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        seekPending_ = true;
        seekTarget_ = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
        queue_.clear();
        decodedToEnd_ = false;
    }
    wake_.notify_all();
}

std::optional<VideoFrame> VideoDecoder::TakeFrame(double time) {
    std::optional<VideoFrame> newest;
    {
        std::lock_guard lock(mutex_);
        while (!queue_.empty() && queue_.front().time <= time + kTimeEpsilon) {
            newest = std::move(queue_.front());
            queue_.pop_front();
        }
    }
    if (newest) wake_.notify_all();
    return newest;
}

bool VideoDecoder::ended() const {
    std::lock_guard lock(mutex_);
    return decodedToEnd_ && queue_.empty() && !seekPending_;
}

std::size_t VideoDecoder::queuedFrames() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void VideoDecoder::Close() {
    {
        // Set under the lock, so the thread cannot miss it between checking and starting to wait.
        std::lock_guard lock(mutex_);
        abort_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

int VideoDecoder::InterruptCallback(void* opaque) {
    return static_cast<VideoDecoder*>(opaque)->abort_.load() ? 1 : 0;
}

void VideoDecoder::Fail(int code, const std::string& what) {
    std::lock_guard lock(mutex_);
    state_ = State::Failed;
    errorCode_ = abort_ ? AVERROR_EXIT : code;
    error_ = what + ": " + ErrorText(errorCode_);
}

void VideoDecoder::SetError(int code, const std::string& what) {
    std::lock_guard lock(mutex_);
    if (!error_.empty()) return;
    errorCode_ = code;
    error_ = what + ": " + ErrorText(code);
}

bool VideoDecoder::Push(VideoFrame frame, std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (generation != generation_ || seekPending_) return false;
    queue_.push_back(std::move(frame));
    return true;
}

void VideoDecoder::MarkEnded(std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (generation == generation_ && !seekPending_) decodedToEnd_ = true;
}

void VideoDecoder::Run() {
    Decoding d;
    const std::string shown = Describe(source_);

    d.format = avformat_alloc_context();
    if (!d.format) return Fail(AVERROR(ENOMEM), "Cannot open video " + shown);
    d.format->interrupt_callback.callback = &VideoDecoder::InterruptCallback;
    d.format->interrupt_callback.opaque = this;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kProtocols, 0);
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    av_dict_set(&options, "rw_timeout", kReadTimeoutMicros, 0);
    av_dict_set(&options, "tls_verify", "1", 0);
    if (std::string ca = CaFile(); !ca.empty()) av_dict_set(&options, "ca_file", ca.c_str(), 0);
    // A leading "file:" keeps a path whose first segment contains a colon from naming a protocol.
    const std::string address = IsWebAddress(source_) ? source_ : "file:" + source_;
    int rc = avformat_open_input(&d.format, address.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) return Fail(rc, "Cannot open video " + shown);

    rc = avformat_find_stream_info(d.format, nullptr);
    if (rc < 0) return Fail(rc, "Cannot read video " + shown);

    const AVCodec* codec = nullptr;
    const int streamIndex = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        return Fail(streamIndex < 0 ? streamIndex : AVERROR_DECODER_NOT_FOUND,
                    "No playable picture stream in video " + shown);
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
        if (static_cast<int>(i) != streamIndex) d.format->streams[i]->discard = AVDISCARD_ALL;
    AVStream* stream = d.format->streams[streamIndex];

    d.codec = avcodec_alloc_context3(codec);
    if (!d.codec) return Fail(AVERROR(ENOMEM), "Cannot decode video " + shown);
    rc = avcodec_parameters_to_context(d.codec, stream->codecpar);
    if (rc >= 0) {
        d.codec->thread_count = 2;
        rc = avcodec_open2(d.codec, codec, nullptr);
    }
    if (rc < 0) return Fail(rc, "Cannot decode video " + shown);

    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    d.held = av_frame_alloc();
    if (!d.packet || !d.frame || !d.held) return Fail(AVERROR(ENOMEM), "Cannot decode video " + shown);

    const double timeBase = av_q2d(stream->time_base);
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    double rate = av_q2d(av_guess_frame_rate(d.format, stream, nullptr));
    if (!(rate > 0) || !std::isfinite(rate)) rate = 25.0;  // FFmpeg's own guess when nothing says
    VideoInfo info;
    info.width = d.codec->width;
    info.height = d.codec->height;
    info.frameRate = rate;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        info.length = static_cast<double>(stream->duration) * timeBase;
    else if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0)
        info.length = static_cast<double>(d.format->duration) / AV_TIME_BASE;
    info.frameCount = stream->nb_frames > 0 ? static_cast<long>(stream->nb_frames)
                                            : static_cast<long>(std::llround(info.length * rate));
    {
        std::lock_guard lock(mutex_);
        info_ = info;
        state_ = State::Ready;
    }

    std::uint64_t generation = 0;
    bool seeking = false;  // dropping frames before `target`
    double target = 0;
    bool inputDone = false;
    double lastTime = -1.0 / rate;

    auto convert = [&](AVFrame* f, double time) -> std::optional<VideoFrame> {
        const int w = f->width, h = f->height;
        if (w <= 0 || h <= 0) return std::nullopt;
        d.scaler = sws_getCachedContext(d.scaler, w, h, static_cast<AVPixelFormat>(f->format), w, h,
                                        AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!d.scaler) return std::nullopt;
        VideoFrame out;
        out.width = w;
        out.height = h;
        out.time = time;
        out.index = static_cast<long>(std::llround(time * rate));
        out.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        std::uint8_t* planes[4] = {out.rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {w * 4, 0, 0, 0};
        sws_scale(d.scaler, f->data, f->linesize, 0, h, planes, strides);
        return out;
    };
    auto frameTime = [&](const AVFrame* f) {
        std::int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        return ts != AV_NOPTS_VALUE ? static_cast<double>(ts - start) * timeBase : lastTime + 1.0 / rate;
    };
    auto pushConverted = [&](AVFrame* f, double time) {
        if (auto out = convert(f, time)) Push(std::move(*out), generation);
    };
    // After a seek, the frame at the target (or the last one before it) is the first one queued.
    auto releaseHeld = [&] {
        if (seeking && d.held->buf[0]) pushConverted(d.held, frameTime(d.held));
        av_frame_unref(d.held);
        seeking = false;
    };

    while (true) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] {
                return abort_ || seekPending_ || (!decodedToEnd_ && queue_.size() < capacity_);
            });
            if (abort_) break;
            if (seekPending_) {
                seekPending_ = false;
                generation = generation_;
                target = seekTarget_;
                lock.unlock();
                const auto ts = start + static_cast<std::int64_t>(std::floor(target / timeBase));
                if (av_seek_frame(d.format, streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0)
                    av_seek_frame(d.format, streamIndex, start, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(d.codec);
                av_frame_unref(d.held);
                seeking = true;
                inputDone = false;
                lastTime = -1.0 / rate;
                continue;
            }
        }

        rc = avcodec_receive_frame(d.codec, d.frame);
        if (rc == 0) {
            const double time = frameTime(d.frame);
            lastTime = time;
            if (seeking && time < target - VideoDecoder::kTimeEpsilon) {
                // Only the newest frame before the target is kept, unconverted.
                av_frame_unref(d.held);
                av_frame_move_ref(d.held, d.frame);
                continue;
            }
            if (seeking) {
                if (time > target + VideoDecoder::kTimeEpsilon) releaseHeld();
                av_frame_unref(d.held);
                seeking = false;
            }
            pushConverted(d.frame, time);
            av_frame_unref(d.frame);
            continue;
        }
        if (rc == AVERROR_EOF) {
            releaseHeld();
            MarkEnded(generation);
            continue;
        }
        if (rc != AVERROR(EAGAIN)) {
            if (abort_) break;
            SetError(rc, "Cannot decode video " + shown);
            releaseHeld();
            MarkEnded(generation);
            continue;
        }
        if (inputDone) {
            // The decoder wants input after it was flushed; nothing more will come.
            releaseHeld();
            MarkEnded(generation);
            continue;
        }

        rc = av_read_frame(d.format, d.packet);
        if (rc < 0) {
            if (abort_) break;
            if (rc != AVERROR_EOF && !avio_feof(d.format->pb)) SetError(rc, "Cannot read video " + shown);
            avcodec_send_packet(d.codec, nullptr);  // drain what the decoder still holds
            inputDone = true;
            continue;
        }
        if (d.packet->stream_index == streamIndex) {
            // A damaged packet only costs its picture; decoding goes on with the next one.
            avcodec_send_packet(d.codec, d.packet);
        }
        av_packet_unref(d.packet);
    }
}
