/*
 * Drives a VideoPlayer from either a url or a clip. For a clip, SetVideoClip and SetTime come
 * before the PlayVideo without arguments, which starts at the stored start time.
 */
#include "player/video/CustomVideoPlayer.h"

#include <utility>

void CustomVideoPlayer::PlayVideo(const std::string& url) {
    // Clearing comes before the empty check, so an empty url still wipes the last picture.
    ClearOutRenderTexture();
    if (url.empty()) return;
    VideoPlayer* p = player.get();
    if (!p) return;
    p->SetUrl(url);
    p->Play();
}

void CustomVideoPlayer::PlayVideo() {
    VideoPlayer* p = player.get();
    if (!p) return;
    p->SetTime(startTime);
    p->Play();
    isReadyToPlay = true;
}

void CustomVideoPlayer::SetVideoClip(std::shared_ptr<VideoClip> clip) {
    if (VideoPlayer* p = player.get()) p->SetClip(std::move(clip));
}

void CustomVideoPlayer::SetTime(float start, float end) {
    startTime = start;
    endTime = end;
}

void CustomVideoPlayer::ClearOutRenderTexture() {
    if (VideoPlayer* p = player.get()) p->ClearTargetTexture();
}

void CustomVideoPlayer::StopVideo() {
    if (VideoPlayer* p = player.get()) p->Stop();
}
