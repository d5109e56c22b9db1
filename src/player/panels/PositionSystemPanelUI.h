#pragma once

#include "engine/Component.h"
#include "localisation/LanguageTextHolder.h"
#include "ui/Image.h"

// Position of the system: the picture of how to place the machine, stored with the model's
// download; no picture when the file is not there.
class PositionSystemPanelUI : public Behaviour {
    FX_COMPONENT(PositionSystemPanelUI)
public:
    Ref<Image> positionImg;
    Ref<LanguageTextHolder> langHolderRef;

    void Load_PositionSystemPanel();
    void ProceedBut();
    void BackBut();
    void ChekListSelect() {}

    template <class V>
    void Fields(V& v) {
        v("positionImg", positionImg);
        v("langHolderRef", langHolderRef);
    }
};
