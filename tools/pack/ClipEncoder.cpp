/*
 * Turns a run of equally sized RGBA frames into an MP4 through libavcodec and libavformat. Open
 * sets up the muxer, encoder, output file and colour conversion; Add converts one frame to YUV and
 * sends it; Finish flushes the encoder, writes the trailer and renames the partial file. Add and
 * Finish both collect the finished packets through Drain. Calls go Open, Add for each frame, then
 * Finish once, after which the encoder takes no more frames.
 */
#include "tools/pack/ClipEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

// Each early return after the encoder object is made destroys it half built, so the destructor has
// to cope with members that are still null.
std::unique_ptr<ClipEncoder> ClipEncoder::Open(const fs::path& path, int width, int height, int fps,
                                               std::string* error) {
    // Sizes are even because YUV 4:2:0 stores colour at half the width and height.
    if (width < 16 || height < 16 || width % 2 || height % 2 || width > 3840 || height > 2160) {
        Fail(error, "clip size must be even and between 16x16 and 3840x2160 pixels");
        return nullptr;
    }
    if (fps < 1 || fps > 120) {
        Fail(error, "clip rate must be 1 to 120 frames per second");
        return nullptr;
    }
    av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics are not the packer's output
    std::unique_ptr<ClipEncoder> e(new ClipEncoder());
    e->path_ = path;
    e->partial_ = path;
    // The process id keeps two packers from writing the same partial file, and staying in the
    // target's folder lets Finish put it in place by a rename.
    e->partial_ += ".partial" + std::to_string(::getpid());
    e->width_ = width;
    e->height_ = height;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);

    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) {
        Fail(error, "FFmpeg has neither an H.264 nor an MPEG-4 encoder");
        return nullptr;
    }
    e->codecName_ = codec->name;
    // The format is named outright because the partial name ends in ".partial" and a number, from
    // which no container could be guessed.
    int rc = avformat_alloc_output_context2(&e->format_, nullptr, "mp4", e->partial_.c_str());
    if (rc < 0 || !e->format_) {
        Fail(error, "cannot make an MP4 file: " + AvError(rc));
        return nullptr;
    }
    e->format_->flags |= AVFMT_FLAG_BITEXACT;
    e->stream_ = avformat_new_stream(e->format_, nullptr);
    e->codec_ = avcodec_alloc_context3(codec);
    if (!e->stream_ || !e->codec_) {
        Fail(error, "no memory for the encoder");
        return nullptr;
    }
    AVCodecContext* c = e->codec_;
    c->width = width;
    c->height = height;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = fps * 2;
    c->max_b_frames = 0;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    c->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    // MP4 keeps the codec's setup data in the file header instead of in the packets. The encoder
    // looks at this flag when it is opened, so it must be set before avcodec_open2.
    if (e->format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (e->codecName_ == "libx264") {
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        av_opt_set(c->priv_data, "crf", "23", 0);
    } else {
        // For 640x360 at 30 frames per second this gives 1,152,000 bits per second.
        c->bit_rate = static_cast<int64_t>(width) * height * fps / 6;
    }
    if ((rc = avcodec_open2(c, codec, nullptr)) < 0) {
        Fail(error, "cannot open the " + e->codecName_ + " encoder: " + AvError(rc));
        return nullptr;
    }
    avcodec_parameters_from_context(e->stream_->codecpar, c);
    e->stream_->time_base = c->time_base;
    if ((rc = avio_open(&e->format_->pb, e->partial_.c_str(), AVIO_FLAG_WRITE)) < 0) {
        Fail(error, "cannot write " + e->partial_.string() + ": " + AvError(rc));
        return nullptr;
    }
    if ((rc = avformat_write_header(e->format_, nullptr)) < 0) {
        Fail(error, "cannot write the MP4 header: " + AvError(rc));
        return nullptr;
    }
    e->headerWritten_ = true;
    e->yuv_ = av_frame_alloc();
    e->packet_ = av_packet_alloc();
    if (!e->yuv_ || !e->packet_) {
        Fail(error, "no memory for the frames");
        return nullptr;
    }
    e->yuv_->format = AV_PIX_FMT_YUV420P;
    e->yuv_->width = width;
    e->yuv_->height = height;
    if ((rc = av_frame_get_buffer(e->yuv_, 0)) < 0) {
        Fail(error, "no memory for a frame: " + AvError(rc));
        return nullptr;
    }
    e->scale_ = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (!e->scale_) {
        Fail(error, "no colour conversion for the frames");
        return nullptr;
    }
    return e;
}

ClipEncoder::~ClipEncoder() {
    if (format_ && format_->pb) avio_closep(&format_->pb);
    // Finish sets this only after the rename, so a clip that failed or was abandoned has its
    // partial file removed here.
    if (!finished_) {
        std::error_code ec;
        fs::remove(partial_, ec);
    }
    sws_freeContext(scale_);
    av_packet_free(&packet_);
    av_frame_free(&yuv_);
    avcodec_free_context(&codec_);
    avformat_free_context(format_);
}

bool ClipEncoder::Drain(bool flushing, std::string* error) {
    for (;;) {
        int rc = avcodec_receive_packet(codec_, packet_);
        // EAGAIN means the encoder wants more frames, the normal end after Add; end of stream is
        // expected only while flushing and is an error otherwise.
        if (rc == AVERROR(EAGAIN) || (flushing && rc == AVERROR_EOF)) return true;
        if (rc < 0) return Fail(error, "encoding failed: " + AvError(rc));
        if (packet_->duration == 0) packet_->duration = 1;  // one frame, so the last one counts
        // avformat_write_header may replace the stream's time base, so timestamps are converted:
        // with 1/30 in the encoder and 1/15360 in the stream, frame 3 becomes 1536.
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        rc = av_interleaved_write_frame(format_, packet_);
        av_packet_unref(packet_);
        if (rc < 0) return Fail(error, "writing the clip failed: " + AvError(rc));
    }
}

bool ClipEncoder::Add(const Texture2D& frame, std::string* error) {
    if (frame.width() != width_ || frame.height() != height_)
        return Fail(error, "a frame of " + std::to_string(frame.width()) + "x" +
                               std::to_string(frame.height()) + " in a clip of " + std::to_string(width_) +
                               "x" + std::to_string(height_));
    // The encoder may still hold a reference to the last picture's buffer; in that case this gives
    // yuv_ a buffer of its own, so that the earlier picture is not overwritten.
    int rc = av_frame_make_writable(yuv_);
    if (rc < 0) return Fail(error, "no frame to write into: " + AvError(rc));
    const std::uint8_t* src[1] = {frame.pixels().data()};
    const int stride[1] = {width_ * 4};
    sws_scale(scale_, src, stride, 0, height_, yuv_->data, yuv_->linesize);
    yuv_->pts = frames_++;
    if ((rc = avcodec_send_frame(codec_, yuv_)) < 0) return Fail(error, "encoding failed: " + AvError(rc));
    return Drain(false, error);
}

bool ClipEncoder::Finish(std::string* error) {
    // A null frame tells the encoder that no more will come, so that it gives up the packets it
    // still holds.
    int rc = avcodec_send_frame(codec_, nullptr);
    if (rc < 0) return Fail(error, "encoding failed: " + AvError(rc));
    if (!Drain(true, error)) return false;
    if ((rc = av_write_trailer(format_)) < 0) return Fail(error, "writing the clip failed: " + AvError(rc));
    // Closing writes out the buffered end of the file, so it must come before the rename. It also
    // sets pb to null, which keeps the destructor from closing it again.
    avio_closep(&format_->pb);
    std::error_code ec;
    fs::rename(partial_, path_, ec);
    if (ec) return Fail(error, "cannot put the clip at " + path_.string() + ": " + ec.message());
    finished_ = true;
    return true;
}
