/*
 * Opens a video file or a V4L2 camera with FFmpeg and decodes it on a thread of its own. Three
 * picture buffers circulate by swapping: the thread fills its own, exchanges it with latest_ under
 * mutex_, and Next exchanges latest_ with current_, which the caller reads. fresh_ tells whether
 * latest_ has yet to be taken, and changed_ wakes whichever side waits for that to change. A file
 * waits for its reader, so no picture is skipped; a device overwrites what was not taken, so the
 * reader gets the newest.
 */
#include "ar/CameraSource.h"

#include <sys/stat.h>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// The FFmpeg state of one open source; used by one thread at a time.
struct CameraSource::Decoder {
    // The pointers start as null so that the destructor can clean up after an Open that stopped
    // halfway; the FFmpeg calls in it accept null.
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* toGray = nullptr;
    SwsContext* toRgba = nullptr;
    int stream = -1;
    bool colour = true;
    bool loop = false;
    bool everDecoded = false;
    long loops = 0;
    std::atomic<bool>* interrupt = nullptr;

    ~Decoder() {
        sws_freeContext(toGray);
        sws_freeContext(toRgba);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // FFmpeg calls this during blocking input and gives up when it returns 1. That lets the
    // destructor of CameraSource end a read from a camera that delivers nothing. Until the
    // constructor sets interrupt, it answers 0.
    static int Interrupted(void* self) {
        auto* d = static_cast<Decoder*>(self);
        return d->interrupt && d->interrupt->load() ? 1 : 0;
    }

    Result<void> Open(const std::string& path, bool device, const Options& options) {
        const AVInputFormat* input = nullptr;
        AVDictionary* dict = nullptr;
        if (device) {
            avdevice_register_all();
            input = av_find_input_format("video4linux2");
            if (!input) return Fail("this FFmpeg has no video4linux2 input");
            const std::string size = std::to_string(options.width) + "x" + std::to_string(options.height);
            av_dict_set(&dict, "video_size", size.c_str(), 0);
        }
        format = avformat_alloc_context();
        format->interrupt_callback = {&Decoder::Interrupted, this};
        int rc = avformat_open_input(&format, path.c_str(), input, &dict);
        // avformat_open_input leaves the options it did not use in dict, so it is freed here
        // whether the opening worked or not.
        av_dict_free(&dict);
        if (rc < 0) return Fail("cannot open " + path + ": " + AvError(rc));
        if ((rc = avformat_find_stream_info(format, nullptr)) < 0)
            return Fail("cannot read " + path + ": " + AvError(rc));
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) return Fail(path + " holds no picture stream");
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        codec->thread_count = 1;
        if ((rc = avcodec_open2(codec, decoder, nullptr)) < 0)
            return Fail("cannot decode " + path + ": " + AvError(rc));
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        colour = options.colour;
        loop = !device;
        return {};
    }

    // Decodes the next picture into `out`; at a file's end it starts again from the top.
    Result<void> Read(CameraPicture& out) {
        // Asks the decoder for a picture first and feeds it a packet only when it wants more,
        // since one packet may yield no picture or several. The limit is on restarts within one
        // call: a file that decoded before but gives nothing after two rewinds ends in the failure
        // below instead of looping forever.
        for (int restarts = 0; restarts < 2;) {
            int rc = avcodec_receive_frame(codec, frame);
            if (rc == 0) {
                everDecoded = true;
                Convert(out);
                return {};
            }
            if (rc == AVERROR_EOF) {
                // A device does not start again, and a file that has never given a picture would
                // not give one on a second pass either.
                if (!loop || !everDecoded) return Fail("the picture stream ended");
                ++restarts;
                ++loops;
                av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
                // A drained decoder keeps answering end of file until it is flushed, so seeking
                // alone would not bring pictures back.
                avcodec_flush_buffers(codec);
                continue;
            }
            if (rc != AVERROR(EAGAIN)) return Fail("cannot decode a picture: " + AvError(rc));
            rc = av_read_frame(format, packet);
            if (rc == AVERROR_EOF) {
                avcodec_send_packet(codec, nullptr);  // drain, then EOF above
                continue;
            }
            if (rc < 0) return Fail("cannot read a picture: " + AvError(rc));
            // Packets of other streams, such as sound, are dropped. The unref is needed for both
            // kinds, as av_read_frame hands over a reference with every packet.
            if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
        return Fail("the picture stream gives no pictures");
    }

    // The grey levels the markers are found in are the picture's luma: taken as they are from the
    // formats cameras and clips deliver (planar YUV, NV12, YUYV), converted for any other.
    bool CopyLuma(std::uint8_t* gray) const {
        const int w = frame->width, h = frame->height;
        switch (static_cast<AVPixelFormat>(frame->format)) {
            case AV_PIX_FMT_GRAY8:
            case AV_PIX_FMT_YUV420P:
            case AV_PIX_FMT_YUVJ420P:
            case AV_PIX_FMT_YUV422P:
            case AV_PIX_FMT_YUVJ422P:
            case AV_PIX_FMT_YUV444P:
            case AV_PIX_FMT_YUVJ444P:
            case AV_PIX_FMT_NV12:
            case AV_PIX_FMT_NV21:
                // In all of these formats the first plane is 8-bit luma, or grey, at full size.
                // Rows are copied one by one because linesize may be larger than the width, while
                // the output has no padding.
                for (int y = 0; y < h; ++y)
                    std::memcpy(gray + std::size_t(y) * w,
                                frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0], w);
                return true;
            case AV_PIX_FMT_YUYV422:
                for (int y = 0; y < h; ++y) {
                    const std::uint8_t* row = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0];
                    // The bytes run Y U Y V, so the luma of pixel x is at byte 2x: pixel 3 is at
                    // byte 6.
                    for (int x = 0; x < w; ++x) gray[std::size_t(y) * w + x] = row[2 * x];
                }
                return true;
            default:
                return false;
        }
    }

    void Convert(CameraPicture& out) {
        const int w = frame->width, h = frame->height;
        const auto pixfmt = static_cast<AVPixelFormat>(frame->format);
        out.width = w;
        out.height = h;
        out.gray.resize(std::size_t(w) * h);
        if (!CopyLuma(out.gray.data())) {
            // The cached scaler is reused while size and format stay the same and is replaced when
            // they change, so a stream may change its size midway.
            toGray = sws_getCachedContext(toGray, w, h, pixfmt, w, h, AV_PIX_FMT_GRAY8, SWS_POINT, nullptr,
                                          nullptr, nullptr);
            std::uint8_t* grayPlanes[4] = {out.gray.data(), nullptr, nullptr, nullptr};
            int grayStrides[4] = {w, 0, 0, 0};
            sws_scale(toGray, frame->data, frame->linesize, 0, h, grayPlanes, grayStrides);
        }
        if (!colour) {
            // An empty rgba tells the reader that there is no colour picture;
            // CameraArTracker::ShowPicture leaves the view alone then.
            out.rgba.clear();
            return;
        }
        toRgba = sws_getCachedContext(toRgba, w, h, pixfmt, w, h, AV_PIX_FMT_RGBA, SWS_FAST_BILINEAR, nullptr,
                                      nullptr, nullptr);
        out.rgba.resize(std::size_t(w) * h * 4);
        std::uint8_t* planes[4] = {out.rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {w * 4, 0, 0, 0};
        sws_scale(toRgba, frame->data, frame->linesize, 0, h, planes, strides);
    }
};

Result<std::unique_ptr<CameraSource>> CameraSource::Open(const std::string& path, Options options) {
    if (path.empty() || path.front() != '/')
        return Fail("the camera must be an absolute path, not \"" + path + "\"");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Fail("no camera at " + path + ": " + std::strerror(errno));
    // stat follows symbolic links, so a link to a camera counts as a device. The path as given
    // must still begin with /dev/, and folders, pipes and sockets are refused below.
    const bool device = S_ISCHR(st.st_mode);
    if (device && path.rfind("/dev/", 0) != 0) return Fail(path + " is a device outside /dev");
    if (!device && !S_ISREG(st.st_mode)) return Fail(path + " is neither a camera device nor a video file");
    auto decoder = std::make_unique<Decoder>();
    if (auto opened = decoder->Open(path, device, options); !opened) return std::move(opened).TakeFailure();
    return std::unique_ptr<CameraSource>(new CameraSource(path, device, std::move(decoder)));
}

CameraSource::CameraSource(std::string path, bool device, std::unique_ptr<Decoder> decoder)
    : path_(std::move(path)), device_(device), decoder_(std::move(decoder)) {
    // Set before the thread starts, so that its first read can already be interrupted.
    decoder_->interrupt = &stop_;
    thread_ = std::thread([this] { Decode(); });
}

CameraSource::~CameraSource() {
    {
        // stop_ is set under the lock so that the thread cannot miss it between testing its
        // condition and going to sleep. The join comes before the members go away, as the thread
        // uses them until it returns.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CameraSource::Decode() {
    CameraPicture picture;
    for (;;) {
        // Decoding runs without the lock, so Next is not held up by it. A failure ends the thread
        // for good; one that comes after stop_ was set is not recorded, since stopping itself
        // makes a read fail.
        if (auto read = decoder_->Read(picture); !read) {
            std::lock_guard lock(mutex_);
            if (!stop_) error_ = read.ErrorText();
            changed_.notify_all();
            return;
        }
        std::unique_lock lock(mutex_);
        // A file's picture waits to be taken; a device's newest replaces the one not taken yet.
        if (!device_) changed_.wait(lock, [this] { return stop_ || !fresh_; });
        if (stop_) return;
        picture.pass = decoder_->loops;
        // Swapping hands the thread an older picture whose buffers are already large enough, which
        // avoids allocating and copying for each one.
        std::swap(latest_, picture);
        fresh_ = true;
        changed_.notify_all();
    }
}

const CameraPicture* CameraSource::Next() {
    {
        std::unique_lock lock(mutex_);
        // For a file this blocks until a picture or an error is there; a device returns null at
        // once when nothing is new. As fresh_ is tested first, a picture decoded before an error
        // is still delivered.
        if (!device_) changed_.wait(lock, [this] { return fresh_ || !error_.empty(); });
        if (!fresh_) return nullptr;
        std::swap(current_, latest_);
        fresh_ = false;
        current_.index = ++deliveredSoFar_;
    }
    // Wakes the thread that waits with a file's next picture. The returned pointer is to current_,
    // whose content is replaced by the next call that delivers a picture.
    changed_.notify_all();
    return &current_;
}

int CameraSource::width() const {
    return decoder_->codec ? decoder_->codec->width : 0;
}

int CameraSource::height() const {
    return decoder_->codec ? decoder_->codec->height : 0;
}

std::string CameraSource::error() const {
    // The decoding thread may be writing error_, so it is copied under the lock and returned by
    // value.
    std::lock_guard lock(mutex_);
    return error_;
}
