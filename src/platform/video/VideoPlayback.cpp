/*
 * Plays a clip on the main thread by running a clock in seconds against the decoder's frame queue.
 * Open starts a decoder, and Update, called with the elapsed time, waits for the stream's info,
 * advances the clock while playing and moves the newest frame due into the texture. Seeks set the
 * clock and the decoder together, so both continue from the same time. A negative shownTime_ means
 * that no frame has been shown since the last open or seek.
 */
#include "video/VideoPlayback.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/Debug.h"

namespace {

// Every playback, for AnyWaitingForDecoder; touched on the main thread only.
std::vector<const VideoPlayback*>& All() {
    static std::vector<const VideoPlayback*> all;
    return all;
}

}  // namespace

VideoPlayback::VideoPlayback() {
    All().push_back(this);
}

VideoPlayback::~VideoPlayback() {
    auto& all = All();
    // Without this, AnyWaitingForDecoder would follow a pointer to a destroyed playback.
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

bool VideoPlayback::WaitingForDecoder() const {
    if (!playing_ || !decoder_ || hasError()) return false;
    if (decoder_->state() == VideoDecoder::State::Opening) return true;
    if (decoder_->state() != VideoDecoder::State::Ready || !info_ || decoder_->ended()) return false;
    // With frames queued the decoder is ahead; a later frame is a gap in the stream, not a delay.
    if (decoder_->queuedFrames() > 0) return false;
    if (shownTime_ < 0) return true;
    // More than two frame durations behind counts as waiting: at 25 fps with a frame from 1.00 s
    // showing, that begins once the clock passes 1.08 s.
    return info_->frameRate > 0 && time_ - shownTime_ > 2.0 / info_->frameRate;
}

bool VideoPlayback::AnyWaitingForDecoder() {
    for (const VideoPlayback* p : All())
        if (p->WaitingForDecoder()) return true;
    return false;
}

bool VideoPlayback::Open(const std::string& source) {
    Close();
    source_ = source;
    if (auto reason = VideoDecoder::RefusalReason(source)) {
        ReportError("Cannot play video: " + *reason);
        Blank();
        return false;
    }
    decoder_ = std::make_unique<VideoDecoder>(source);
    return true;
}

void VideoPlayback::Close() {
    decoder_.reset();
    source_.clear();
    info_.reset();
    error_.clear();
    playing_ = false;
    reachedEnd_ = false;
    time_ = 0;
    frame_ = -1;
    pendingFrame_ = -1;
    shownTime_ = -1;
}

void VideoPlayback::Play() {
    if (!decoder_ || decoder_->state() == VideoDecoder::State::Failed) return;
    // Allowed while the stream is still opening; the clock stands still until then, because Update
    // returns before advancing it.
    playing_ = true;
    if (reachedEnd_) {
        reachedEnd_ = false;
        Seek(0);
    }
}

void VideoPlayback::Seek(double seconds) {
    if (!std::isfinite(seconds)) return;
    // Clamped before any conversion: a stream of unknown length takes any time.
    time_ = std::clamp(seconds, 0.0, VideoDecoder::kMaxSeconds);
    if (info_ && info_->length > 0) time_ = std::min(time_, info_->length);
    reachedEnd_ = false;
    // The latest seek wins, so a frame seek still waiting for the frame rate is dropped.
    pendingFrame_ = -1;
    frame_ = -1;
    if (info_) {
        // The small addition keeps rounding from losing a frame: 6.9999999 still gives frame 7.
        const double frame = std::floor(time_ * info_->frameRate + VideoDecoder::kTimeEpsilon);
        frame_ = static_cast<long>(std::min(frame, static_cast<double>(kMaxFrame)));
        // Seeking to the very end would number one frame too many: 10 s at 25 fps gives 250, but
        // the last of 250 frames is 249.
        if (info_->frameCount > 0) frame_ = std::min(frame_, info_->frameCount - 1);
    }
    shownTime_ = -1;
    if (decoder_) decoder_->Seek(time_);
}

void VideoPlayback::SeekFrame(long frame) {
    frame = std::clamp(frame, 0L, kMaxFrame);
    if (!info_) {
        // The frame rate comes with the stream; the seek waits for it.
        pendingFrame_ = frame;
        frame_ = frame;
        return;
    }
    if (info_->frameCount > 0) frame = std::min(frame, info_->frameCount - 1);
    Seek(static_cast<double>(frame) / info_->frameRate);
    // Set again after Seek, which derives its own number from the time, so the requested frame is
    // reported exactly.
    frame_ = frame;
}

void VideoPlayback::Blank() {
    if (!texture) return;
    const int w = std::max(texture->width(), 1), h = std::max(texture->height(), 1);
    std::vector<std::uint8_t> black(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    for (std::size_t i = 3; i < black.size(); i += 4) black[i] = 255;
    texture->SetPixels(w, h, std::move(black));
}

void VideoPlayback::ReportError(const std::string& text) {
    error_ = text;
    Debug::LogError(text);
}

bool VideoPlayback::Update(double dt) {
    if (!decoder_) return false;
    if (!info_) {
        switch (decoder_->state()) {
            case VideoDecoder::State::Opening:
                return false;
            case VideoDecoder::State::Failed:
                if (!hasError()) {
                    ReportError(decoder_->error());
                    playing_ = false;
                    Blank();
                }
                return false;
            case VideoDecoder::State::Ready:
                info_ = decoder_->info();
                // Needs info_ set first, or SeekFrame would only store the request again; its Seek
                // clears pendingFrame_.
                if (pendingFrame_ >= 0) SeekFrame(pendingFrame_);
                break;
        }
    }
    // A stream that breaks off mid-way still shows what was decoded, then ends.
    if (!hasError())
        if (std::string e = decoder_->error(); !e.empty()) ReportError(e);

    if (playing_) time_ += std::max(0.0, dt);

    if (auto f = decoder_->TakeFrame(time_)) {
        if (!texture) texture = std::make_shared<Texture2D>();
        shownTime_ = f->time;
        frame_ = f->index;
        texture->SetPixels(f->width, f->height, std::move(f->rgba));
    }

    if (!playing_ || !decoder_->ended()) return false;
    // Everything has been shown; the clip ends once its last frame has had its time on screen.
    const double end = shownTime_ >= 0 ? shownTime_ + 1.0 / info_->frameRate : 0;
    if (time_ + VideoDecoder::kTimeEpsilon < end) return false;
    if (looping) {
        Seek(0);
        return true;
    }
    playing_ = false;
    // Makes the next Play start from the beginning, unless a Seek comes first and clears it.
    reachedEnd_ = true;
    if (shownTime_ >= 0) time_ = end;
    return true;
}
