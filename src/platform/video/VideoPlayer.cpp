#include "video/VideoPlayer.h"

#include <algorithm>
#include <utility>

#include "engine/Time.h"

VideoPlayer::VideoPlayer(const VideoPlayer& o)
    : Behaviour(o),
      playOnAwake(o.playOnAwake),
      isLooping(o.isLooping),
      targetTexture(o.targetTexture),
      url_(o.url_),
      clip_(o.clip_),
      source_(o.source_) {}

void VideoPlayer::SetUrl(std::string url) {
    url_ = std::move(url);
    source_ = VideoSource::Url;
}

void VideoPlayer::SetClip(std::shared_ptr<VideoClip> clip) {
    clip_ = std::move(clip);
    source_ = VideoSource::VideoClip;
}

std::string VideoPlayer::Address() const {
    if (source_ == VideoSource::VideoClip) return clip_ ? clip_->url : std::string();
    return url_;
}

void VideoPlayer::OpenIfNeeded() {
    const std::string address = Address();
    // A source that failed is tried again: the network may be back.
    if (playback_.isOpen() && playback_.source() == address && !playback_.hasError()) return;
    // A time or frame asked for while nothing was open is where playback starts; a new source
    // replacing an open one starts from its beginning.
    const bool carry = !playback_.isOpen();
    const double time = carry ? playback_.time() : 0.0;
    const long frame = carry ? playback_.frame() : -1;
    preparedReported_ = false;
    playback_.texture = targetTexture;
    if (!playback_.Open(address)) {
        errorReceived.Invoke(playback_.error());
        return;
    }
    if (frame >= 0)
        playback_.SeekFrame(frame);
    else if (time > 0)
        playback_.Seek(time);
}

void VideoPlayer::Prepare() {
    OpenIfNeeded();
}

void VideoPlayer::Play() {
    OpenIfNeeded();
    if (!playback_.isPlaying()) playFrame_ = Time::frameCount();
    playback_.Play();
}

void VideoPlayer::Pause() {
    playback_.Pause();
}

void VideoPlayer::Stop() {
    playback_.Close();
    preparedReported_ = false;
}

void VideoPlayer::SetTime(double seconds) {
    playback_.Seek(seconds);
}

void VideoPlayer::SetFrame(long frame) {
    playback_.SeekFrame(frame);
}

void VideoPlayer::ClearRenderTexture(Texture2D& texture) {
    // A texture without pixels becomes one black pixel: an empty one would show the surface's own
    // colour instead of black.
    if (texture.width() <= 0 || texture.height() <= 0) {
        texture.SetPixels(1, 1, {0, 0, 0, 255});
        return;
    }
    auto& px = texture.mutablePixels();
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        px[i] = px[i + 1] = px[i + 2] = 0;
        px[i + 3] = 255;
    }
    texture.Apply();
}

void VideoPlayer::ClearTargetTexture() {
    if (targetTexture) ClearRenderTexture(*targetTexture);
}

void VideoPlayer::OnEnable() {
    if (playOnAwake) Play();
}

void VideoPlayer::OnDisable() {
    Stop();
}

void VideoPlayer::Update() {
    if (!playback_.isOpen()) return;
    playback_.texture = targetTexture;
    playback_.looping = isLooping;
    const bool hadError = playback_.hasError();
    // The frame in which Play was called had already begun: its time was not spent playing.
    const double dt = Time::frameCount() == playFrame_ ? 0.0 : static_cast<double>(Time::deltaTime());
    const bool reachedEnd = playback_.Update(dt);
    targetTexture = playback_.texture;
    if (!hadError && playback_.hasError()) errorReceived.Invoke(playback_.error());
    if (!preparedReported_ && playback_.isPrepared()) {
        preparedReported_ = true;
        prepareCompleted.Invoke();
    }
    if (reachedEnd) loopPointReached.Invoke();
}
