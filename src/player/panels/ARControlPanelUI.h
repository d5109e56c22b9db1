#pragma once

#include "engine/Component.h"
#include "video/VideoClip.h"

// The AR-controls tutorial: how to hold the device so the model locks onto the machine. It shows
// its scene texts and picture only: loading and the play control do nothing, and its clip is
// not played.
class ARControlPanelUI : public Behaviour {
    FX_COMPONENT(ARControlPanelUI)
public:
    VideoClip videoClip;

    void Load_ARControPanel() {}
    void PlayBut() {}
    void ProceedBut();
    void BackBut();

    template <class V>
    void Fields(V& v) {
        v("videoClip", videoClip);
    }
};
