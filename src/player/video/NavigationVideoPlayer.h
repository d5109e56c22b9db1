#pragma once

#include <string>

#include "engine/Component.h"
#include "video/MediaPlayer.h"

// The navigation panel's clip surface: the overview clip of the highlighted sequence, over the
// platform media player. Every play call replaces the current media; StopVideo releases the player,
// so the next play call opens it again.
class NavigationVideoPlayer : public Behaviour {
    FX_COMPONENT(NavigationVideoPlayer)
public:
    Ref<MediaPlayer> videoPlayer;

    // Opens `url` (an http(s) URL or an absolute path) without starting it, then plays it. An empty
    // address plays nothing and leaves the surface as it was.
    void PlayProcedureVideo(const std::string& url);
    // Stops, closes the media and releases the player's resources; the surface goes black.
    void StopVideo();

    template <class V>
    void Fields(V& v) {
        v("videoPlayer", videoPlayer);
    }
};
