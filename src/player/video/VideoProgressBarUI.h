#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Task.h"
#include "ui/Text.h"
#include "video/ClipTransport.h"

// The play/pause strip of a clip with its time read-out ("mm:ss / mm:ss": where the clip is, then
// its length).
//
// Rules:
//  - While the strip is shown one read-out task runs (progressCoroutine): it writes the read-out at
//    once and then whenever it changes, checked every frame, so it agrees with the seek knob that
//    follows the clip every frame (a read-out written once a second lags the clip by up to a
//    second and misses seeks). Showing the strip again restarts it; hiding it stops it.
//  - playBut shows exactly when the clip is not playing and pauseBut exactly when it is. Besides the
//    task's start and every press, the buttons follow the clip each frame, so a clip that starts
//    after the strip is shown, reaches its end or fails never leaves the wrong button up.
//  - Play_Pause (both buttons) pauses a playing clip and plays any other.
//  - `player` is any player component that offers the clip transport (the engine's video player
//    or the media player).
class VideoProgressBarUI : public Behaviour {
    FX_COMPONENT(VideoProgressBarUI)
public:
    Ref<Behaviour> player;
    Ref<GameObject> playBut;
    Ref<GameObject> pauseBut;
    Ref<Text> durationTxt;
    TaskHandle progressCoroutine;

    void Play_Pause();
    // The minutes and seconds components ("mm:ss") of a span of `seconds` rounded to the
    // millisecond: whole hours are dropped, fractions of a second are cut. A negative span shows its
    // magnitude (the pattern has no sign); a value that is not a number reads "00:00".
    static std::string GetMinuteValue(double seconds);
    ClipTransport* Transport() const;

    template <class V>
    void Fields(V& v) {
        v("player", player);
        v("playBut", playBut);
        v("pauseBut", pauseBut);
        v("durationTxt", durationTxt);
    }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override { ShowButtons(); }

private:
    Task ReadOut();
    void ShowButtons();
    void ShowButtons(bool playing);
};
