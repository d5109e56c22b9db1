#pragma once

#include "engine/Component.h"
#include "video/VideoClip.h"

// The navigation-controls tutorial: how the sequence strip and the step buttons are used. It shows
// its scene texts and picture only: loading and the play control do nothing, and its clip is
// not played.
class NavigationControlPanelUI : public Behaviour {
    FX_COMPONENT(NavigationControlPanelUI)
public:
    VideoClip videoClip;

    void Load_NavigationControlPanel() {}
    void PlayBut() {}
    void ProceedBut();
    void BackBut();

    template <class V>
    void Fields(V& v) {
        v("videoClip", videoClip);
    }
};
