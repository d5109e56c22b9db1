#pragma once

#include <memory>
#include <string>

#include "core/Event.h"
#include "engine/Component.h"
#include "engine/Texture.h"
#include "video/ClipTransport.h"
#include "video/VideoClip.h"
#include "video/VideoPlayback.h"

// Where a VideoPlayer takes its pictures from.
enum class VideoSource { VideoClip, Url };

// The engine's video player: plays a URL or a clip into a render texture on the engine's clock
// (time advances by the frame time while playing, so a manual clock drives it deterministically).
// Decoding runs on a thread of its own; this component only uploads the newest due frame in
// Update. Audio is not played.
class VideoPlayer : public Behaviour, public ClipTransport {
    FX_COMPONENT(VideoPlayer)
public:
    VideoPlayer() = default;
    // A copy takes the settings and the target texture, not the playback.
    VideoPlayer(const VideoPlayer& o);
    ~VideoPlayer() override = default;

    bool playOnAwake = false;  // play when enabled
    bool isLooping = false;
    // The render texture the frames are written to; one is made at the first frame when none is set.
    std::shared_ptr<Texture2D> targetTexture;

    Event<> prepareCompleted;          // the clip's length and frame count are known
    Event<> loopPointReached;          // the end was reached (also when looping)
    Event<std::string> errorReceived;  // opening or decoding failed (also logged)

    // Setting the URL makes it the source; setting a clip makes the clip the source.
    const std::string& url() const { return url_; }
    void SetUrl(std::string url);
    const std::shared_ptr<VideoClip>& clip() const { return clip_; }
    void SetClip(std::shared_ptr<VideoClip> clip);
    VideoSource source() const { return source_; }
    void SetSource(VideoSource source) { source_ = source; }

    // Opens the source without playing.
    void Prepare();
    // Opens the source when it is not open, has changed or has failed, and plays; from the start
    // again when the end was reached.
    void Play() override;
    void Pause() override;
    // Stops, releases the decoder and puts time back to 0. The target texture keeps its pixels.
    void Stop();

    double time() const override { return playback_.time(); }
    void SetTime(double seconds);
    long frame() const override { return playback_.frame(); }
    void SetFrame(long frame) override;
    long frameCount() const override { return playback_.frameCount(); }
    double length() const override { return playback_.length(); }
    double frameRate() const { return playback_.frameRate(); }
    int width() const { return playback_.width(); }
    int height() const { return playback_.height(); }
    bool isPlaying() const override { return playback_.isPlaying(); }
    bool isOpen() const { return playback_.isOpen(); }
    bool isPrepared() const { return playback_.isPrepared(); }
    bool isOpening() const override { return isOpen() && !isPrepared() && !hasError(); }
    bool hasError() const override { return playback_.hasError(); }

    // Fills the target texture with opaque black, so a previous clip's last frame never shows.
    void ClearTargetTexture();
    static void ClearRenderTexture(Texture2D& texture);

    template <class V>
    void Fields(V& v) {
        v("url", url_);
        v("playOnAwake", playOnAwake);
        v("isLooping", isLooping);
    }

protected:
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

private:
    std::string Address() const;
    void OpenIfNeeded();

    std::string url_;
    std::shared_ptr<VideoClip> clip_;
    VideoSource source_ = VideoSource::Url;
    VideoPlayback playback_;
    long playFrame_ = -1;  // engine frame in which Play was called; its time had passed already
    bool preparedReported_ = false;
};
