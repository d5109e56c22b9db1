/*
 * Switches a step button between its three pictures. UpdateUI leaves the overlay alone, so a
 * highlighted button needs Reset to hide it before it is shown as passed.
 */
#include "player/steps/StepsButton.h"

void StepsButton::Show(const std::shared_ptr<Sprite>& sprite) {
    if (Image* img = butImg.get()) img->sprite = sprite;
}

void StepsButton::Reset() {
    Show(defaultSprite);
    if (GameObject* overlay = highLightSprite.get()) overlay->SetActive(false);
}

void StepsButton::UpdateUI(bool isSelected) {
    Show(isSelected ? selectedSprite : defaultSprite);
}

void StepsButton::StepBut_HighLight() {
    if (GameObject* overlay = highLightSprite.get()) overlay->SetActive(true);
    Show(highlightSpr);
}
