#pragma once

#include <memory>
#include <string>

#include "engine/Component.h"
#include "video/VideoClip.h"
#include "video/VideoPlayer.h"

// The clip surface of the step player's phone-down video, over the engine's video player. Each
// PlayVideo(url) first clears the render target to black, so the previous clip's last frame never
// shows while the next one opens.
class CustomVideoPlayer : public Behaviour {
    FX_COMPONENT(CustomVideoPlayer)
public:
    Ref<VideoPlayer> player;
    float startTime = 0;  // seconds; where PlayVideo() starts
    float endTime = 0;    // seconds; kept by SetTime for callers, playback does not stop there
    bool isReadyToPlay = false;

    // Clears the render target; an empty `url` stops there. Otherwise makes `url` the player's
    // source and plays it.
    void PlayVideo(const std::string& url);
    // Plays the current source from startTime.
    void PlayVideo();
    void SetVideoClip(std::shared_ptr<VideoClip> clip);
    void SetTime(float start, float end);
    // Fills the player's target texture with opaque black (colour and depth: the texture has no
    // depth of its own to clear).
    void ClearOutRenderTexture();
    void StopVideo();

    template <class V>
    void Fields(V& v) {
        v("player", player);
        v("startTime", startTime);
        v("endTime", endTime);
    }
};
