#pragma once

#include <optional>
#include <vector>

#include "catalogue/ModelTypePrefabCallback.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "formats/Download_Ref.h"
#include "formats/ModelType.h"
#include "localisation/LanguageTextHolder.h"
#include "ui/Text.h"

// The model-type panel: the types of the chosen model in a scrolling grid. Proceed is not gated
// by a choice: it takes the panel's last type (the first one before any choice) and opens its
// package when it is on the device, or goes to the service-tag entry before a download. A type
// index the chosen model does not have (left from another model) does nothing.
//
// Its header title and proceed label are bound to the model selection panel's text block.
class ModelTypeSelectionPanelUI : public Behaviour {
    FX_COMPONENT(ModelTypeSelectionPanelUI)
public:
    int modelTypeIndex = 0;
    std::vector<Ref<ModelTypePrefabCallback>> modelObjList;
    std::vector<ModelType> currentModelTypeList;
    Ref<GameObject> downloadPopUpPanel;
    std::optional<ModelType> curretModelType;
    Download_Ref download_Ref;
    Ref<Text> seriesTxt;
    Ref<LanguageTextHolder> langHolderRef;
    Ref<GameObject> modelTileTemplate;
    Ref<GameObject> modelTileContent;

    void Load_ModelSelectionPanel();
    void Select_ModelBut(int index);
    void ProceedBut();
    void BackBut();
    void GearBut();
    void DownloadPopUp_YesBut();
    void DownloadPopUP_CancelBut();

    template <class V>
    void Fields(V& v) {
        v("modelTypeIndex", modelTypeIndex);
        v("modelObjList", modelObjList);
        v("downloadPopUpPanel", downloadPopUpPanel);
        v("seriesTxt", seriesTxt);
        v("langHolderRef", langHolderRef);
        v("modelTileTemplate", modelTileTemplate);
        v("modelTileContent", modelTileContent);
    }

protected:
    void Reset();
};
