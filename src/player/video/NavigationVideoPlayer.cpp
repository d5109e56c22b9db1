#include "player/video/NavigationVideoPlayer.h"

void NavigationVideoPlayer::PlayProcedureVideo(const std::string& url) {
    if (url.empty()) return;
    MediaPlayer* player = videoPlayer.get();
    if (!player) return;
    // A refused address is logged and reported on the player (its error caption shows it).
    if (player->OpenMedia(url, false)) player->Play();
}

void NavigationVideoPlayer::StopVideo() {
    if (MediaPlayer* player = videoPlayer.get()) {
        player->Stop();
        player->CloseMedia();
        player->Release();
    }
}
