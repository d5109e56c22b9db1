#include "video/VideoDecoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <utility>

#include "core/Debug.h"
#include "storage/Settings.h"
#include "video/FfmpegLibrary.h"

namespace {

using Clock = std::chrono::steady_clock;

// Protocols an accepted address may need: the file itself, or http(s) and what https runs on.
// Redirects and nested opens inherit the list, so a server cannot send the player elsewhere.
constexpr const char* kProtocols = "file,http,https,tcp,tls";
// Containers a clip comes in. Playlist and concatenation demuxers stay out: they open further
// addresses named inside the (downloaded) data.
constexpr const char* kFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,flv,ogg";
// FFmpeg's own socket time-out, only a backstop behind the stall rule, which cuts in first.
constexpr double kSocketTimeoutMargin = 5;

std::mutex& CaMutex() {
    static std::mutex m;
    return m;
}
std::string& CaPath() {
    static std::string path;
    return path;
}

const FfmpegLibrary& Ff() {
    return FfmpegLibrary::Get();
}

std::string ErrorText(int code) {
    if (!FfmpegLibrary::Loaded()) return "error " + std::to_string(code);
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (Ff().av_strerror(code, buf, sizeof buf) < 0) return "error " + std::to_string(code);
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

// Conversions from doubles that may come from hostile timestamps or extreme seeks: clamped first,
// since an out-of-range double-to-integer conversion is undefined.
std::int64_t ClampToInt64(double v) {
    constexpr double kLimit = 0x1p62;  // far inside int64, room left for the sums done with it
    if (std::isnan(v)) return 0;
    return static_cast<std::int64_t>(std::clamp(v, -kLimit, kLimit));
}
long ClampToLong(double v) {
    const double limit = static_cast<double>(std::numeric_limits<long>::max() / 2);
    if (std::isnan(v)) return 0;
    return static_cast<long>(std::llround(std::clamp(v, -limit, limit)));
}

std::string SizeText(int w, int h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

}  // namespace

// Everything the decoder thread touches. The thread holds it as well, so Close can let a thread
// that is stuck in a system call go without waiting.
struct VideoDecoder::Shared {
    Shared(std::string src, Limits l) : source(std::move(src)), limits(l), shown(Describe(source)) {}

    const std::string source;
    const Limits limits;
    const std::string shown;  // the source as logged

    mutable std::mutex mutex;
    std::condition_variable wake;
    State state = State::Opening;
    std::string error;
    int errorCode = 0;
    std::optional<VideoInfo> info;
    std::deque<VideoFrame> queue;  // in presentation order
    std::size_t queuedBytes = 0;
    std::size_t frameBytes = 0;    // size of the stream's frames, for the byte bound
    std::uint64_t generation = 0;  // bumped by every seek
    bool seekPending = false;
    double seekTarget = 0;
    bool decodedToEnd = false;
    std::atomic<bool> abort{false};

    // Decoder thread only: the stall rule.
    Clock::time_point workSince;
    bool working = false;
    bool stalled = false;

    bool RoomForAFrame() const {
        return queue.size() < limits.queueFrames &&
               (queue.empty() || queuedBytes + frameBytes <= limits.queueBytes);
    }

    void Fail(int code, const std::string& what) {
        std::lock_guard lock(mutex);
        if (state == State::Failed) return;  // Close got there first
        state = State::Failed;
        errorCode = abort ? AVERROR_EXIT : code;
        error = what + ": " + ErrorText(errorCode);
    }
    void SetError(int code, const std::string& what) {
        std::lock_guard lock(mutex);
        if (!error.empty()) return;
        errorCode = code;
        error = what + ": " + ErrorText(code);
    }
    void SetStallError() {
        std::lock_guard lock(mutex);
        if (!error.empty()) return;
        errorCode = AVERROR(ETIMEDOUT);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", limits.stallSeconds);
        error = "Cannot read video " + shown + ": stalled, no picture for " + seconds + " s";
    }
    // False when the frame belongs to a superseded seek.
    bool Push(VideoFrame frame, std::uint64_t gen) {
        std::lock_guard lock(mutex);
        if (gen != generation || seekPending) return false;
        frameBytes = frame.rgba.size();
        queuedBytes += frame.rgba.size();
        // Usually at the back; a frame decoded late for its time goes before later ones.
        auto at = std::upper_bound(queue.begin(), queue.end(), frame.time,
                                   [](double t, const VideoFrame& f) { return t < f.time; });
        queue.insert(at, std::move(frame));
        return true;
    }
    void MarkEnded(std::uint64_t gen) {
        std::lock_guard lock(mutex);
        if (gen == generation && !seekPending) decodedToEnd = true;
    }

    void StartWork() {
        workSince = Clock::now();
        working = true;
    }
    bool StallDue() {
        if (!working) return false;
        const std::chrono::duration<double> idle = Clock::now() - workSince;
        if (idle.count() > limits.stallSeconds) stalled = true;
        return stalled;
    }
};

VideoDecoder::Limits VideoDecoder::Limits::FromSettings() {
    Limits limits;
    const std::string value = Settings::GetString(kMaxPictureSizeSetting);
    if (value.empty()) return limits;
    auto number = [](std::string_view text, int& out) {
        int v = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec != std::errc() || end != text.data() + text.size() || v < 16 || v > 16384) return false;
        out = v;
        return true;
    };
    const std::size_t x = value.find_first_of("xX");
    int w = 0, h = 0;
    const bool ok = x == std::string::npos ? number(value, w) && number(value, h)
                                           : number(std::string_view(value).substr(0, x), w) &&
                                                 number(std::string_view(value).substr(x + 1), h);
    if (!ok) {
        Debug::LogError(std::string("Setting ") + kMaxPictureSizeSetting +
                        " must be WIDTHxHEIGHT with sides from 16 to 16384; using " +
                        SizeText(limits.maxWidth, limits.maxHeight));
        return limits;
    }
    limits.maxWidth = w;
    limits.maxHeight = h;
    return limits;
}

// FFmpeg objects of one decoding run, freed in reverse order of creation.
struct VideoDecoder::Decoding {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* held = nullptr;  // while seeking: the latest frame before the target
    ~Decoding() {
        if (!FfmpegLibrary::Loaded()) return;  // nothing was made
        Ff().av_frame_free(&held);
        Ff().av_frame_free(&frame);
        Ff().av_packet_free(&packet);
        Ff().sws_freeContext(scaler);
        Ff().avcodec_free_context(&codec);
        Ff().avformat_close_input(&format);
    }
};

VideoDecoder::VideoDecoder(std::string source, Limits limits)
    : s_(std::make_shared<Shared>(std::move(source), limits)) {
    if (auto reason = RefusalReason(s_->source)) {
        s_->state = State::Failed;
        s_->error = *reason;
        s_->errorCode = AVERROR(EINVAL);
        return;
    }
    thread_ = std::thread([s = s_] { Run(s); });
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

const std::string& VideoDecoder::source() const {
    return s_->source;
}

const VideoDecoder::Limits& VideoDecoder::limits() const {
    return s_->limits;
}

VideoDecoder::State VideoDecoder::state() const {
    std::lock_guard lock(s_->mutex);
    return s_->state;
}

std::string VideoDecoder::error() const {
    std::lock_guard lock(s_->mutex);
    return s_->error;
}

int VideoDecoder::errorCode() const {
    std::lock_guard lock(s_->mutex);
    return s_->errorCode;
}

std::optional<VideoInfo> VideoDecoder::info() const {
    std::lock_guard lock(s_->mutex);
    return s_->info;
}

void VideoDecoder::Seek(double seconds) {
    {
        std::lock_guard lock(s_->mutex);
        ++s_->generation;
        s_->seekPending = true;
        s_->seekTarget = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kMaxSeconds) : 0.0;
        s_->queue.clear();
        s_->queuedBytes = 0;
        s_->decodedToEnd = false;
    }
    s_->wake.notify_all();
}

std::optional<VideoFrame> VideoDecoder::TakeFrame(double time) {
    std::optional<VideoFrame> newest;
    {
        std::lock_guard lock(s_->mutex);
        auto& queue = s_->queue;
        while (!queue.empty() && queue.front().time <= time + kTimeEpsilon) {
            s_->queuedBytes -= queue.front().rgba.size();
            newest = std::move(queue.front());
            queue.pop_front();
        }
    }
    if (newest) s_->wake.notify_all();
    return newest;
}

bool VideoDecoder::ended() const {
    std::lock_guard lock(s_->mutex);
    return s_->decodedToEnd && s_->queue.empty() && !s_->seekPending;
}

std::size_t VideoDecoder::queuedFrames() const {
    std::lock_guard lock(s_->mutex);
    return s_->queue.size();
}

std::size_t VideoDecoder::queuedBytes() const {
    std::lock_guard lock(s_->mutex);
    return s_->queuedBytes;
}

void VideoDecoder::Close() {
    {
        // Set under the lock, so the thread cannot miss it between checking and starting to wait.
        std::lock_guard lock(s_->mutex);
        s_->abort = true;
        if (s_->state == State::Opening) {
            s_->state = State::Failed;
            s_->errorCode = AVERROR_EXIT;
            s_->error = "Cannot open video " + s_->shown + ": " + ErrorText(AVERROR_EXIT);
        }
    }
    s_->wake.notify_all();
    // The thread sees the abort at its next check (FFmpeg polls the interrupt every 0.1 s while it
    // waits on the network) and frees its FFmpeg objects itself.
    if (thread_.joinable()) thread_.detach();
}

void VideoDecoder::Run(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    Decoding d;
    const std::string& shown = s.shown;
    const Limits& limits = s.limits;
    s.StartWork();

    // A FIFO or a device would block the open in a system call nothing can interrupt.
    if (!IsWebAddress(s.source)) {
        struct stat st {};
        if (stat(s.source.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return s.Fail(AVERROR(EINVAL), "Cannot open video " + shown + ": not a regular file");
    }
    // Loaded here, off the caller's thread, the first time a clip is opened.
    if (auto loaded = FfmpegLibrary::Load(); !loaded)
        return s.Fail(AVERROR(ENOSYS), "Cannot open video " + shown + ": " + loaded.ErrorText());

    d.format = Ff().avformat_alloc_context();
    if (!d.format) return s.Fail(AVERROR(ENOMEM), "Cannot open video " + shown);
    d.format->interrupt_callback.callback = [](void* opaque) -> int {
        auto* self = static_cast<Shared*>(opaque);
        return self->abort.load() || self->StallDue() ? 1 : 0;
    };
    d.format->interrupt_callback.opaque = &s;

    AVDictionary* options = nullptr;
    Ff().av_dict_set(&options, "protocol_whitelist", kProtocols, 0);
    Ff().av_dict_set(&options, "format_whitelist", kFormats, 0);
    Ff().av_dict_set_int(&options, "rw_timeout",
                         static_cast<std::int64_t>((limits.stallSeconds + kSocketTimeoutMargin) * 1e6), 0);
    Ff().av_dict_set(&options, "tls_verify", "1", 0);
    if (std::string ca = CaFile(); !ca.empty()) Ff().av_dict_set(&options, "ca_file", ca.c_str(), 0);
    // A leading "file:" keeps a path whose first segment contains a colon from naming a protocol.
    const std::string address = IsWebAddress(s.source) ? s.source : "file:" + s.source;
    int rc = Ff().avformat_open_input(&d.format, address.c_str(), nullptr, &options);
    Ff().av_dict_free(&options);
    auto stallOr = [&](int code) { return s.stalled ? AVERROR(ETIMEDOUT) : code; };
    if (rc < 0) {
        if (s.stalled) s.SetStallError();
        return s.Fail(stallOr(rc), "Cannot open video " + shown);
    }

    // Refusals that need no probing: how many streams, and how large a picture the header gives.
    auto tooManyStreams = [&] {
        return d.format->nb_streams > kMaxStreams
                   ? "Cannot open video " + shown + ": " + std::to_string(d.format->nb_streams) +
                         " streams, more than the " + std::to_string(kMaxStreams) + " accepted"
                   : std::string();
    };
    auto tooLarge = [&](int w, int h) {
        return w > limits.maxWidth || h > limits.maxHeight
                   ? "Cannot play video " + shown + ": its picture is " + SizeText(w, h) +
                         ", larger than the " + SizeText(limits.maxWidth, limits.maxHeight) +
                         " allowed (setting " + kMaxPictureSizeSetting + ")"
                   : std::string();
    };
    auto refuse = [&](const std::string& why) {
        std::lock_guard lock(s.mutex);
        if (s.state == State::Failed) return;
        s.state = State::Failed;
        s.errorCode = AVERROR(EINVAL);
        s.error = why;
    };
    if (auto why = tooManyStreams(); !why.empty()) return refuse(why);
    // Streams a demuxer finds while probing (MPEG-TS announces them in the data) count as well.
    d.format->max_streams = static_cast<int>(kMaxStreams);

    // Only the stream that will play is probed: the others are dropped before any packet is read.
    int streamIndex = Ff().av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streamIndex >= 0) {
        for (unsigned i = 0; i < d.format->nb_streams; ++i)
            if (static_cast<int>(i) != streamIndex) d.format->streams[i]->discard = AVDISCARD_ALL;
        const AVCodecParameters* par = d.format->streams[streamIndex]->codecpar;
        if (auto why = tooLarge(par->width, par->height); !why.empty()) return refuse(why);
    }
    // Decoders opened for probing refuse pictures over the bound before allocating them.
    const std::int64_t maxPixels = std::int64_t(limits.maxWidth) * limits.maxHeight;
    std::vector<AVDictionary*> probeOptions(d.format->nb_streams, nullptr);
    for (auto& o : probeOptions) Ff().av_dict_set_int(&o, "max_pixels", maxPixels, 0);
    rc = Ff().avformat_find_stream_info(d.format, probeOptions.empty() ? nullptr : probeOptions.data());
    for (auto& o : probeOptions) Ff().av_dict_free(&o);
    if (rc < 0) {
        if (s.stalled) s.SetStallError();
        return s.Fail(stallOr(rc), "Cannot read video " + shown);
    }
    if (auto why = tooManyStreams(); !why.empty()) return refuse(why);

    const AVCodec* codec = nullptr;
    streamIndex = Ff().av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        return s.Fail(streamIndex < 0 ? streamIndex : AVERROR_DECODER_NOT_FOUND,
                      "No playable picture stream in video " + shown);
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
        d.format->streams[i]->discard =
            static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    AVStream* stream = d.format->streams[streamIndex];
    if (auto why = tooLarge(stream->codecpar->width, stream->codecpar->height); !why.empty())
        return refuse(why);

    d.codec = Ff().avcodec_alloc_context3(codec);
    if (!d.codec) return s.Fail(AVERROR(ENOMEM), "Cannot decode video " + shown);
    rc = Ff().avcodec_parameters_to_context(d.codec, stream->codecpar);
    if (rc >= 0) {
        d.codec->thread_count = 2;
        d.codec->max_pixels = maxPixels;
        rc = Ff().avcodec_open2(d.codec, codec, nullptr);
    }
    if (rc < 0) return s.Fail(rc, "Cannot decode video " + shown);

    d.packet = Ff().av_packet_alloc();
    d.frame = Ff().av_frame_alloc();
    d.held = Ff().av_frame_alloc();
    if (!d.packet || !d.frame || !d.held) return s.Fail(AVERROR(ENOMEM), "Cannot decode video " + shown);

    const double timeBase = av_q2d(stream->time_base);
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    double rate = av_q2d(Ff().av_guess_frame_rate(d.format, stream, nullptr));
    if (!(rate > 0) || !std::isfinite(rate)) rate = 25.0;  // FFmpeg's own guess when nothing says
    VideoInfo info;
    info.width = d.codec->width;
    info.height = d.codec->height;
    info.frameRate = rate;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        info.length = static_cast<double>(stream->duration) * timeBase;
    else if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0)
        info.length = static_cast<double>(d.format->duration) / AV_TIME_BASE;
    if (!std::isfinite(info.length) || info.length < 0) info.length = 0;
    info.length = std::min(info.length, kMaxSeconds);
    info.frameCount = stream->nb_frames > 0 ? ClampToLong(static_cast<double>(stream->nb_frames))
                                            : ClampToLong(info.length * rate);
    {
        std::lock_guard lock(s.mutex);
        s.info = info;
        s.frameBytes = std::size_t(std::max(info.width, 1)) * std::size_t(std::max(info.height, 1)) * 4;
        if (s.state == State::Failed) return;  // closed meanwhile
        s.state = State::Ready;
    }

    std::uint64_t generation = 0;
    bool seeking = false;  // dropping frames before `target`
    double target = 0;
    bool inputDone = false;
    double lastRaw = 0, lastTime = -1.0 / rate;  // the previous picture's stamp and queue time
    bool havePrevious = false;
    double shift = 0;  // subtracted from stamps after a jump was closed up

    auto convert = [&](AVFrame* f, double time) -> std::optional<VideoFrame> {
        const int w = f->width, h = f->height;
        if (w <= 0 || h <= 0) return std::nullopt;
        if (auto why = tooLarge(w, h); !why.empty()) {
            s.SetError(AVERROR_INVALIDDATA, why);
            return std::nullopt;
        }
        d.scaler = Ff().sws_getCachedContext(d.scaler, w, h, static_cast<AVPixelFormat>(f->format), w, h,
                                             AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!d.scaler) return std::nullopt;
        VideoFrame out;
        out.width = w;
        out.height = h;
        out.time = time;
        out.index = ClampToLong(time * rate);
        out.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        std::uint8_t* planes[4] = {out.rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {w * 4, 0, 0, 0};
        Ff().sws_scale(d.scaler, f->data, f->linesize, 0, h, planes, strides);
        return out;
    };
    // The queue time of a picture: its stamp from the start of the stream, with jumps of more than
    // kMaxTimestampJump from the previous picture closed up to one frame.
    auto frameTime = [&](const AVFrame* f) {
        const std::int64_t ts =
            f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        if (ts == AV_NOPTS_VALUE) return lastTime + 1.0 / rate;
        // In doubles: a hostile stamp minus the start can overflow an integer.
        const double raw = (static_cast<double>(ts) - static_cast<double>(start)) * timeBase;
        if (!std::isfinite(raw)) return lastTime + 1.0 / rate;
        if (havePrevious && std::fabs(raw - shift - lastTime) > kMaxTimestampJump)
            shift = raw - (lastTime + 1.0 / rate);
        lastRaw = raw;
        return std::clamp(raw - shift, -kMaxSeconds, kMaxSeconds);
    };
    auto pushConverted = [&](AVFrame* f, double time) {
        if (auto out = convert(f, time)) s.Push(std::move(*out), generation);
    };
    // After a seek, the frame at the target (or the last one before it) is the first one queued.
    auto releaseHeld = [&](double heldTime) {
        if (seeking && d.held->buf[0]) pushConverted(d.held, heldTime);
        Ff().av_frame_unref(d.held);
        seeking = false;
    };
    double heldTime = 0;
    auto endStream = [&] {
        releaseHeld(heldTime);
        s.MarkEnded(generation);
        s.working = false;
    };

    while (true) {
        {
            std::unique_lock lock(s.mutex);
            const auto canWork = [&] {
                return s.abort || s.seekPending || (!s.decodedToEnd && s.RoomForAFrame());
            };
            if (!canWork()) {
                s.wake.wait(lock, canWork);
                // Time spent waiting for room is not time spent working towards a picture.
                s.StartWork();
            }
            if (s.abort) break;
            if (s.seekPending) {
                s.seekPending = false;
                generation = s.generation;
                target = s.seekTarget;
                lock.unlock();
                s.stalled = false;
                s.StartWork();
                const std::int64_t ts =
                    ClampToInt64(static_cast<double>(start) + std::floor(target / timeBase));
                if (Ff().av_seek_frame(d.format, streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0)
                    Ff().av_seek_frame(d.format, streamIndex, start, AVSEEK_FLAG_BACKWARD);
                Ff().avcodec_flush_buffers(d.codec);
                Ff().av_frame_unref(d.held);
                seeking = true;
                inputDone = false;
                havePrevious = false;
                shift = 0;
                lastTime = -1.0 / rate;
                continue;
            }
        }
        if (s.StallDue()) {
            s.SetStallError();
            endStream();
            continue;
        }

        rc = Ff().avcodec_receive_frame(d.codec, d.frame);
        if (rc == 0) {
            s.StartWork();  // a picture: progress
            const double time = frameTime(d.frame);
            lastTime = time;
            havePrevious = true;
            if (seeking && time < target - VideoDecoder::kTimeEpsilon) {
                // Only the newest frame before the target is kept, unconverted.
                Ff().av_frame_unref(d.held);
                Ff().av_frame_move_ref(d.held, d.frame);
                heldTime = time;
                continue;
            }
            if (seeking) {
                if (time > target + VideoDecoder::kTimeEpsilon) releaseHeld(heldTime);
                Ff().av_frame_unref(d.held);
                seeking = false;
            }
            pushConverted(d.frame, time);
            Ff().av_frame_unref(d.frame);
            continue;
        }
        if (rc == AVERROR_EOF) {
            endStream();
            continue;
        }
        if (rc != AVERROR(EAGAIN)) {
            if (s.abort) break;
            s.SetError(rc, "Cannot decode video " + shown);
            endStream();
            continue;
        }
        if (inputDone) {
            // The decoder wants input after it was flushed; nothing more will come.
            endStream();
            continue;
        }

        rc = Ff().av_read_frame(d.format, d.packet);
        if (rc < 0) {
            if (s.abort) break;
            // An end that came from a stall, a time-out or a broken connection is no end of the
            // clip. A body without a length ends in an I/O error too; only one that stops short of
            // its stated length is cut.
            AVIOContext* pb = d.format->pb;
            const int ioError = pb ? pb->error : 0;
            const std::int64_t size = pb ? Ff().avio_size(pb) : -1;
            const bool cut =
                ioError < 0 && ioError != AVERROR_EOF &&
                (ioError != AVERROR(EIO) || (size > 0 && Ff().avio_seek(pb, 0, SEEK_CUR) < size));
            if (s.stalled)
                s.SetStallError();
            else if (rc != AVERROR_EOF && !(pb && Ff().avio_feof(pb)))
                s.SetError(rc, "Cannot read video " + shown);
            else if (cut)
                s.SetError(ioError, "Cannot read video " + shown);
            Ff().avcodec_send_packet(d.codec, nullptr);  // drain what the decoder still holds
            inputDone = true;
            continue;
        }
        if (d.packet->stream_index == streamIndex) {
            // A damaged packet only costs its picture; decoding goes on with the next one.
            Ff().avcodec_send_packet(d.codec, d.packet);
        }
        Ff().av_packet_unref(d.packet);
    }
}
