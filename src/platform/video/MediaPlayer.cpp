#include "video/MediaPlayer.h"

#include "engine/Time.h"

// The texture is black from the start: a surface bound to it shows black, as a player does, until
// the first frame arrives.
MediaPlayer::MediaPlayer() : texture_(std::make_shared<Texture2D>()) {
    playback_.texture = texture_;
    playback_.Blank();
}

MediaPlayer::MediaPlayer(const MediaPlayer& o)
    : Behaviour(o), loop(o.loop), texture_(std::make_shared<Texture2D>()) {
    playback_.texture = texture_;
    playback_.Blank();
}

bool MediaPlayer::OpenMedia(const std::string& pathOrUrl, bool autoPlay) {
    playback_.Blank();  // the previous clip's last frame must not show while this one opens
    if (!playback_.Open(pathOrUrl)) {
        errorReceived.Invoke(playback_.error());
        return false;
    }
    if (autoPlay) Play();
    return true;
}

void MediaPlayer::Play() {
    if (!playback_.isPlaying()) playFrame_ = Time::frameCount();
    playback_.Play();
}

void MediaPlayer::Pause() {
    playback_.Pause();
}

void MediaPlayer::Stop() {
    playback_.Pause();
    if (playback_.isOpen()) playback_.Seek(0);
}

void MediaPlayer::Seek(double seconds) {
    playback_.Seek(seconds);
}

void MediaPlayer::CloseMedia() {
    playback_.Close();
    playback_.Blank();
}

void MediaPlayer::Release() {
    playback_.Close();
    texture_->Resize(0, 0);
    playback_.Blank();
}

void MediaPlayer::OnDestroy() {
    playback_.Close();
}

void MediaPlayer::Update() {
    if (!playback_.isOpen()) return;
    playback_.looping = loop;
    const bool hadError = playback_.hasError();
    // The frame in which Play was called had already begun: its time was not spent playing.
    const double dt = Time::frameCount() == playFrame_ ? 0.0 : static_cast<double>(Time::deltaTime());
    const bool reachedEnd = playback_.Update(dt);
    if (!hadError && playback_.hasError()) errorReceived.Invoke(playback_.error());
    if (reachedEnd) finishedPlaying.Invoke();
}
