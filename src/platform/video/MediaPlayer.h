#pragma once

#include <memory>
#include <string>

#include "core/Event.h"
#include "engine/Component.h"
#include "engine/Texture.h"
#include "video/ClipTransport.h"
#include "video/VideoPlayback.h"

// A media player surface: opens a clip by http(s) URL or absolute path and plays it into a
// texture that a RawImage shows. The texture object stays the same for the component's life, so
// a widget can be bound to it once; opening, closing and failures only change its pixels, which are
// opaque black whenever no frame is on show. Audio is not played.
class MediaPlayer : public Behaviour, public ClipTransport {
    FX_COMPONENT(MediaPlayer)
public:
    MediaPlayer();
    // A copy takes the settings and gets a texture of its own, not the playback.
    MediaPlayer(const MediaPlayer& o);
    ~MediaPlayer() override = default;

    bool loop = false;
    Event<> finishedPlaying;           // the end was reached (also when looping)
    Event<std::string> errorReceived;  // opening or decoding failed (also logged)

    // Replaces the current media with `pathOrUrl` and starts opening it in the background; plays
    // as soon as it can when `autoPlay`. The texture goes blank at once. False (with one error line)
    // when the address is refused; an address that fails to open is reported once opening gives up.
    bool OpenMedia(const std::string& pathOrUrl, bool autoPlay = true);
    void Play() override;
    void Pause() override;
    // Stops playing and goes back to the start; the media stays open.
    void Stop();
    void Seek(double seconds);
    void SetFrame(long frame) override { playback_.SeekFrame(frame); }
    // Releases the decoder and blanks the texture.
    void CloseMedia();
    // Closes the media and frees the texture's pixels (it becomes one black pixel until the next
    // frame).
    void Release();

    std::shared_ptr<Texture2D> texture() const { return texture_; }
    const std::string& mediaPath() const { return playback_.source(); }
    bool isOpen() const { return playback_.isOpen(); }
    bool isPrepared() const { return playback_.isPrepared(); }
    bool isPlaying() const override { return playback_.isPlaying(); }
    bool isFinished() const { return playback_.reachedEnd(); }
    bool isOpening() const override { return isOpen() && !isPrepared() && !hasError(); }
    bool hasError() const override { return playback_.hasError(); }
    const std::string& error() const { return playback_.error(); }
    double currentTime() const { return playback_.time(); }
    double duration() const { return playback_.length(); }
    double time() const override { return currentTime(); }
    double length() const override { return duration(); }
    long frame() const override { return playback_.frame(); }
    long frameCount() const override { return playback_.frameCount(); }
    int width() const { return playback_.width(); }
    int height() const { return playback_.height(); }

    template <class V>
    void Fields(V& v) {
        v("loop", loop);
    }

protected:
    void Update() override;
    void OnDestroy() override;

private:
    std::shared_ptr<Texture2D> texture_;
    VideoPlayback playback_;
    long playFrame_ = -1;  // engine frame in which Play was called; its time had passed already
};
