#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Texture.h"
#include "ui/Image.h"

// One button of the row of step buttons. It shows the default picture for a step still to come,
// the selected picture for a step already passed and, with its highlight overlay, the highlight
// picture for the step on show.
class StepsButton : public Behaviour {
    FX_COMPONENT(StepsButton)
public:
    int orderNumber = 0;  // the step position the button was last given
    Ref<Image> butImg;
    std::shared_ptr<Sprite> selectedSprite;
    std::shared_ptr<Sprite> defaultSprite;
    std::shared_ptr<Sprite> highlightSpr;
    Ref<GameObject> highLightSprite;  // the overlay shown on the step on show

    // Default picture, overlay hidden.
    void Reset();
    // The selected picture when `isSelected`, the default one otherwise.
    void UpdateUI(bool isSelected);
    // Overlay shown, highlight picture.
    void StepBut_HighLight();

    template <class V>
    void Fields(V& v) {
        v("orderNumber", orderNumber);
        v("butImg", butImg);
        v("selectedSprite", selectedSprite);
        v("defaultSprite", defaultSprite);
        v("highlightSpr", highlightSpr);
        v("highLightSprite", highLightSprite);
    }

private:
    void Show(const std::shared_ptr<Sprite>& sprite);
};
