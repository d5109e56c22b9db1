#pragma once

#include <optional>
#include <vector>

#include "catalogue/ModelSelectionCallBack.h"
#include "catalogue/ModelTypeSelectionPanelUI.h"
#include "catalogue/ProceedBoxUI.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "formats/Download_Ref.h"
#include "formats/ModelType.h"
#include "localisation/LanguageTextHolder.h"
#include "ui/Text.h"

// The model selection panel: the models of the chosen product, form factor or category in a
// scrolling grid, one tile per model. Proceed leads to the model's types or variants, opens a
// model whose package is on the device, or goes to the service-tag entry before a download.
//
// Text block: the header title, the proceed label, then the language marker's text (written
// into every tile's marker).
class ModelSelectionPanelUI : public Behaviour {
    FX_COMPONENT(ModelSelectionPanelUI)
public:
    int modelIndex = 0;
    std::vector<Ref<ModelSelectionCallBack>> modelObjList;
    std::vector<ModelType> currentModelTypeList;
    Ref<ProceedBoxUI> proceedBoxUIRef;
    Ref<GameObject> downloadPopUpPanel;
    std::optional<ModelType> curretModelType;
    Download_Ref download_Ref;
    Ref<Text> seriesTxt;
    Ref<LanguageTextHolder> langHolderRef;
    Ref<GameObject> modelTileTemplate;
    Ref<GameObject> modelTileContent;
    // The panels that list a model's types and variants: a typed model's download takes the
    // reference of the one its type was chosen on.
    Ref<ModelTypeSelectionPanelUI> modelTypeSelectionPanel;
    Ref<ModelTypeSelectionPanelUI> modelTypeVariantPanel;

    void Load_ModelSelectionPanel();
    // Chooses tile `index`; an index outside the listed models changes nothing.
    void Select_ModelBut(int index);
    void ProceedBut();
    void BackBut();
    void GearBut();
    void DownloadPopUp_YesBut();
    void DownloadPopUP_CancelBut();

    template <class V>
    void Fields(V& v) {
        v("modelIndex", modelIndex);
        v("modelObjList", modelObjList);
        v("proceedBoxUIRef", proceedBoxUIRef);
        v("downloadPopUpPanel", downloadPopUpPanel);
        v("seriesTxt", seriesTxt);
        v("langHolderRef", langHolderRef);
        v("modelTileTemplate", modelTileTemplate);
        v("modelTileContent", modelTileContent);
        v("modelTypeSelectionPanel", modelTypeSelectionPanel);
        v("modelTypeVariantPanel", modelTypeVariantPanel);
    }

private:
    void Reset();
};
