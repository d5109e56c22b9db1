#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Task.h"

#include "video/MediaPlayer.h"

// The full-screen clip surface over the platform media player.
class FullScreenVideoPlayer : public Behaviour {
    FX_COMPONENT(FullScreenVideoPlayer)
public:
    Ref<MediaPlayer> videoPlayer;

    // Waits for the end of the current frame, then opens `clipUrl` (an http(s) URL or an absolute
    // path) without starting it and plays it.
    Task PlayVideo(std::string clipUrl);
    // Stops, closes the media and releases the player's resources; the next play reopens it.
    void StopVideo();
    void PrepareCompleted() {}
    void ClearOutRenderTexture() {}

    template <class V>
    void Fields(V& v) {
        v("videoPlayer", videoPlayer);
    }
};
