/*
 * Switches the proceed control between ready and faded, with the button's interactable flag as the
 * only record of that state.
 */
#include "catalogue/ProceedBoxUI.h"

void ProceedBoxUI::ChangeEnableState(bool isReadyToActivate) {
    const float alpha = isReadyToActivate ? 1.0f : alphaTransparentValue;
    if (Button* b = proceedBut.get()) b->interactable = isReadyToActivate;
    if (Image* img = proceedImg.get()) img->color.a = alpha;
    if (Text* txt = proceedTxt.get()) txt->color.a = alpha;
}

// Without a button this is false, even after ChangeEnableState(true).
bool ProceedBoxUI::IsReady() const {
    const Button* b = proceedBut.get();
    return b && b->interactable;
}
