#pragma once

#include "engine/Component.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Text.h"

// The proceed control of the selection and procedure panels: a button with its image and label.
// While it is not ready it cannot be clicked and the image and label are faded to
// alphaTransparentValue; their colours are kept, only the opacity changes.
class ProceedBoxUI : public Behaviour {
    FX_COMPONENT(ProceedBoxUI)
public:
    Ref<Button> proceedBut;
    Ref<Image> proceedImg;
    Ref<Text> proceedTxt;
    float alphaTransparentValue = 0.5f;

    // Clickable at full opacity when ready; unclickable at alphaTransparentValue otherwise.
    void ChangeEnableState(bool isReadyToActivate);
    bool IsReady() const;

    template <class V>
    void Fields(V& v) {
        v("proceedBut", proceedBut);
        v("proceedImg", proceedImg);
        v("proceedTxt", proceedTxt);
        v("alphaTransparentValue", alphaTransparentValue);
    }
};
