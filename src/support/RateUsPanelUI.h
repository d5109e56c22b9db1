#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/Math.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Task.h"
#include "engine/Texture.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/InputField.h"

// The rating panel of the procedure scene, reached from the procedure end panel after an
// installation: stars and a comment, sent as the "Rating" analytics event after a confirmation,
// then a thank-you pop-up for 2 seconds. The comment alone decides whether it can be submitted.
//
// Both exits lead back to the procedure end panel through `procedureEndSwitch`, which the scene
// that places the panel sets to its switcher's move to that panel.
class RateUsPanelUI : public Behaviour {
    FX_COMPONENT(RateUsPanelUI)
public:
    Ref<InputField> rateInputField;
    std::vector<Ref<GameObject>> startObj;  // the stars, left to right, each with an Image
    std::shared_ptr<Sprite> highlightSpr;
    std::shared_ptr<Sprite> normalSpr;
    Color normalColor;
    Color highlightColor;
    Ref<Button> submitBut;
    std::vector<Ref<Image>> imgObjLists;
    int rateCount = 0;
    Ref<GameObject> rateSuccessPopUpObj;
    // Shows the procedure end panel (set by the scene).
    std::function<void()> procedureEndSwitch;

    void LoadUI();
    void RateStartBut(int index);
    void TagInputField_OnEndEdit();
    void RateButton();
    void Rate_YesBut();
    void Rate_NoBut();
    void BackBut();
    Task PopUpEnable();

    template <class V>
    void Fields(V& v) {
        v("rateInputField", rateInputField);
        v("startObj", startObj);
        v("normalColor", normalColor);
        v("highlightColor", highlightColor);
        v("submitBut", submitBut);
        v("imgObjLists", imgObjLists);
        v("rateCount", rateCount);
        v("rateSuccessPopUpObj", rateSuccessPopUpObj);
    }

private:
    void Paint(const Color& color);
    void ShowStars(int chosen);
    void SwitchToProcedureEnd();
};
