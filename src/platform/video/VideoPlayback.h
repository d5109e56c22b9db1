#pragma once

#include <memory>
#include <string>

#include "engine/Texture.h"
#include "video/VideoDecoder.h"

// The main-thread half of a player: a playback clock driven by the engine's frame time, the
// decoder behind it, and the texture that shows the newest due frame. Both player components
// are built on it. It never waits for the decoder: when decoding lags, the texture keeps the
// previous frame and the clock runs on.
class VideoPlayback {
public:
    // Frames asked for beyond this are taken as this (a frame every millisecond for 31 years).
    static constexpr long kMaxFrame = 1L << 40;

    VideoPlayback();
    ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    // Where frames go; created at the first frame when none is given. Written on the main thread
    // only.
    std::shared_ptr<Texture2D> texture;
    // Start again from the beginning at the end instead of stopping.
    bool looping = false;

    // Closes what was open and starts opening `source` in the background. False, with one error
    // line and a blank texture, when the address is refused.
    bool Open(const std::string& source);
    // Stops the decoder and forgets the source; time goes back to 0. The texture keeps its pixels.
    void Close();

    bool isOpen() const { return decoder_ != nullptr; }
    const std::string& source() const { return source_; }
    bool isPrepared() const { return info_.has_value(); }
    bool hasError() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    bool isPlaying() const { return playing_; }
    // Playback stopped at the end of the clip (not looping).
    bool reachedEnd() const { return reachedEnd_; }

    // Runs the clock from where it is; from the start again once the end was reached.
    void Play();
    void Pause() { playing_ = false; }
    void Seek(double seconds);
    void SeekFrame(long frame);

    double time() const { return time_; }
    // The frame on show, or the frame a seek asked for until it arrives; -1 before any.
    long frame() const { return frame_; }
    double length() const { return info_ ? info_->length : 0; }
    long frameCount() const { return info_ ? info_->frameCount : 0; }
    double frameRate() const { return info_ ? info_->frameRate : 0; }
    int width() const { return info_ ? info_->width : 0; }
    int height() const { return info_ ? info_->height : 0; }

    // One engine frame: picks up readiness and errors, advances the clock by `dt` while playing,
    // shows the newest frame due and handles the end. True when the end was reached in this call
    // (also when looping).
    bool Update(double dt);

    // Fills the texture with opaque black, keeping its size (one pixel when it had none), so a
    // surface shows black, never its own colour, while a clip opens or after it failed.
    void Blank();
    const VideoDecoder* decoder() const { return decoder_.get(); }

    // A clip asked to play whose decoder has not caught up with its clock: still opening, or no
    // frame yet, or the frame on show more than two frames behind. A manual clock (headless
    // scripts) holds still while this is so, so that its time never runs ahead of the decoding the
    // picture waits on.
    bool WaitingForDecoder() const;
    // Whether any playback of the process is (main thread only).
    static bool AnyWaitingForDecoder();

private:
    void ReportError(const std::string& text);

    std::unique_ptr<VideoDecoder> decoder_;
    std::string source_;
    std::optional<VideoInfo> info_;
    std::string error_;
    bool playing_ = false;
    bool reachedEnd_ = false;
    double time_ = 0;
    long frame_ = -1;
    long pendingFrame_ = -1;  // a frame asked for before the frame rate was known
    double shownTime_ = -1;   // time of the frame on show; -1 for none
};
