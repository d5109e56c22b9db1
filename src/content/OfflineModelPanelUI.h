#pragma once

#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "formats/Download_Ref.h"
#include "formats/OfflineProductData.h"
#include "localisation/LanguageTextHolder.h"

class OfflineModelSelectionCallback;

// The saved-procedures panel: every saved product, oldest download first, each of which opens
// without a network or can be deleted.
//
// The list grows as needed: when there are more saved products than tiles, `tileFactory` adds
// tiles to the scrolling list, so every saved product can be reached. Proceed with nothing chosen,
// or with a choice beyond the records shown, does nothing.
class OfflineModelPanelUI : public Behaviour {
    FX_COMPONENT(OfflineModelPanelUI)
public:
    // The tile chosen last; -1 before any choice since the panel was loaded.
    int modelIndex = -1;
    std::vector<Ref<GameObject>> modelObjList;
    std::vector<OfflineProductData> currentOfflineProductList;
    Ref<GameObject> noProductSavedTxtObj;
    // The reference of the entry being opened.
    Download_Ref download_Ref;
    Ref<LanguageTextHolder> langHolderRef;
    // Makes tile `index` (its button bound to Select_ModelBut(index)) and returns its object.
    std::function<GameObject*(int index)> tileFactory;

    void Load_ModelSelectionPanel();
    void Select_ModelBut(int index);
    void ProceedBut();
    void BackBut();
    void GearBut();

    template <class V>
    void Fields(V& v) {
        v("modelIndex", modelIndex);
        v("modelObjList", modelObjList);
        v("noProductSavedTxtObj", noProductSavedTxtObj);
        v("langHolderRef", langHolderRef);
    }

private:
    OfflineModelSelectionCallback* Tile(int index) const;
};
