#pragma once

#include "engine/Component.h"

// The procedure-complete pop-up's controller. Its panel identifier is the one the switcher shows
// nothing for, so its controls have nothing to move between: both leave everything as it is.
class ProcedureCompletePopUpPanelUI : public Behaviour {
    FX_COMPONENT(ProcedureCompletePopUpPanelUI)
public:
    void FrwdBut();
    void BackWardBut();
};
