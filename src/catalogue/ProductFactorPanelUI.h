#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/ProceedBoxUI.h"
#include "catalogue/ProductFactorCallback.h"
#include "catalogue/ProductFactorRefData.h"
#include "catalogue/ProductRefData.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "localisation/LanguageTextHolder.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

// The form-factor panel: the chosen product's form factors as a horizontally scrolling row of
// tiles under a header picture. Choosing a tile shows its header picture and name and enables
// proceed, which leads to the form factor's models.
//
// Text block: the header title, the proceed label, then the description before a choice
// ("Choose a Form Factor", bound to descriptionTxt) and after one ("Please confirm your
// selection").
class ProductFactorPanelUI : public Behaviour {
    FX_COMPONENT(ProductFactorPanelUI)
public:
    std::vector<Ref<ProductFactorCallback>> productFactorObjList;
    int factorIndex = 0;
    Ref<ProceedBoxUI> proceedBoxUIRef;
    Ref<Text> factorNameTxt;
    Ref<Text> productNameTxt;
    Ref<Text> descriptionTxt;
    Ref<Image> productHeaderImg;
    std::optional<ProductRefData> currentProductData;
    Ref<RectTransform> factorContentRect;
    float factorSize = 360;
    Ref<LanguageTextHolder> langHolderRef;
    Ref<GameObject> factorTileTemplate;

    void Load_ProductFactorPanel();
    // Chooses tile `index`; an index outside the shown tiles changes nothing.
    void Select_ProductFactorBut(int index);
    void ProceedBut();
    void BackBut();
    void GearBut();

    // The tiles as shown: one per form factor of the chosen product.
    const std::vector<ProductFactorRefData>& ShownTiles() const { return shownTiles; }

    template <class V>
    void Fields(V& v) {
        v("productFactorObjList", productFactorObjList);
        v("proceedBoxUIRef", proceedBoxUIRef);
        v("factorNameTxt", factorNameTxt);
        v("productNameTxt", productNameTxt);
        v("descriptionTxt", descriptionTxt);
        v("productHeaderImg", productHeaderImg);
        v("factorContentRect", factorContentRect);
        v("factorSize", factorSize);
        v("langHolderRef", langHolderRef);
        v("factorTileTemplate", factorTileTemplate);
    }

private:
    void Reset();
    void ResetSelection();
    void UpdateCurrentFactor();

    std::vector<ProductFactorRefData> shownTiles;
};
