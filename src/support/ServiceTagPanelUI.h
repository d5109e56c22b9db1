#pragma once

#include <vector>

#include "core/Math.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "localisation/LanguageTextHolder.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/InputField.h"

// The service-tag entry before a download: the tag is typed in capitals, the look-up is offered
// once the edit ends with a tag, and a tag of at least 6 characters opens the download
// confirmation for the model chosen in the catalogue. The tag goes nowhere but to analytics.
class ServiceTagPanelUI : public Behaviour {
    FX_COMPONENT(ServiceTagPanelUI)
public:
    // Shortest tag the look-up accepts, in characters.
    static constexpr std::size_t kMinimumTagLength = 6;

    Ref<GameObject> downloadPopUp;  // carries its own LanguageTextHolder and DownloadPopUpPanelUI
    Ref<InputField> tagInputField;
    Color normalColor = Color::white();
    Color highlightColor = Color::white();
    std::vector<Ref<Image>> imgObjLists;  // repainted to show the ready state
    Ref<Button> submitBut;
    Ref<GameObject> serviceTagHelpObj;
    Ref<GameObject> serviceTagValPoopUp;  // tells that the tag is too short
    Ref<LanguageTextHolder> langHolderRef;

    void LoadUI();
    void TagInputField_OnValueChange();
    void TagInputField_OnEndEdit();
    void LookUPBut();
    void ServiceTagPopUp_close();
    void ServiceTagHelpBut();
    void ServiceTagHelp_CloseBut();
    void GearBut();
    // Back to the model choice: the model panel for a model without types, else the type panel
    // (typeIndex 0) or the variant panel (typeIndex 1); any other typeIndex stays here.
    void CancelBut();

    template <class V>
    void Fields(V& v) {
        v("downloadPopUp", downloadPopUp);
        v("tagInputField", tagInputField);
        v("normalColor", normalColor);
        v("highlightColor", highlightColor);
        v("imgObjLists", imgObjLists);
        v("submitBut", submitBut);
        v("serviceTagHelpObj", serviceTagHelpObj);
        v("serviceTagValPoopUp", serviceTagValPoopUp);
        v("langHolderRef", langHolderRef);
    }

private:
    void PaintReadyState(bool ready);
};
