#include "kit/FullScreenVideoPlayer.h"

#include "video/MediaPlayer.h"

Task FullScreenVideoPlayer::PlayVideo(std::string clipUrl) {
    // The task may run on another behaviour (the panel switcher), so this player can be gone by
    // the time it resumes.
    Ref<FullScreenVideoPlayer> self(this);
    co_await EndOfFrame{};
    if (!self) co_return;
    if (MediaPlayer* player = videoPlayer.get()) {
        player->OpenMedia(clipUrl, false);
        player->Play();
    }
}

void FullScreenVideoPlayer::StopVideo() {
    if (MediaPlayer* player = videoPlayer.get()) {
        player->Stop();
        player->CloseMedia();
        player->Release();
    }
}
