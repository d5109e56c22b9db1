#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/Texture.h"
#include "localisation/LanguageTextHolder.h"
#include "ui/Image.h"
#include "ui/Text.h"

// Part confirmation: the chosen procedure's part picture and text beside the model the user
// opened (picture, name, and its form factor or product line), before the run starts.
class PartConfirmationPanelUI : public Behaviour {
    FX_COMPONENT(PartConfirmationPanelUI)
public:
    Ref<Image> procedurePartImg;
    Ref<Text> procedureTxt;
    Ref<Image> modelImg;
    Ref<Text> modelNameTxt;
    Ref<Text> formFactorTxt;
    Ref<LanguageTextHolder> langHolderRef;
    // Shown in place of a part or model picture the content does not give (set by the scene).
    std::shared_ptr<Sprite> placeholderSpr;

    // A procedure without a presentation entry or part picture, and a model without a picture (one
    // opened from the saved procedures), show the placeholder; a procedure without a record no text.
    void Load_PartConfirmationPanel();
    void ProceedBut();
    void BackBut();

    template <class V>
    void Fields(V& v) {
        v("procedurePartImg", procedurePartImg);
        v("procedureTxt", procedureTxt);
        v("modelImg", modelImg);
        v("modelNameTxt", modelNameTxt);
        v("formFactorTxt", formFactorTxt);
        v("langHolderRef", langHolderRef);
        v("placeholderSpr", placeholderSpr);
    }
};
