#pragma once

#include "engine/Component.h"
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

    // A procedure without a presentation entry shows no part picture, one without a record no
    // text; a model without a picture shows none.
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
    }
};
