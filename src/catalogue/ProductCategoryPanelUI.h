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

// The category panel: the chosen product's categories as a horizontally scrolling row of tiles
// under a header picture, laid out and used like the form-factor panel (and bound to the same text
// block). Its texts are bound before the reset, so the description always starts as the block's
// "Choose a Form Factor" text.
class ProductCategoryPanelUI : public Behaviour {
    FX_COMPONENT(ProductCategoryPanelUI)
public:
    std::vector<Ref<ProductFactorCallback>> productcatObjList;
    int categoryIndex = 0;
    Ref<ProceedBoxUI> proceedBoxUIRef;
    Ref<Text> categoryNameTxt;
    Ref<Text> productNameTxt;
    Ref<Text> descriptionTxt;
    Ref<Image> productHeaderImg;
    std::optional<ProductRefData> currentProductData;
    Ref<RectTransform> factorContentRect;
    float factorSize = 360;
    Ref<LanguageTextHolder> languageTextHolderRef;
    Ref<GameObject> categoryTileTemplate;

    void Load_ProductCategoryPanel();
    // Chooses tile `index`; an index outside the shown tiles changes nothing.
    void Select_ProductCategoryBut(int index);
    void ProceedBut();
    void BackBut();
    void GearBut();

    // The tiles as shown: one per category of the chosen product.
    const std::vector<ProductFactorRefData>& ShownTiles() const { return shownTiles; }

    template <class V>
    void Fields(V& v) {
        v("productcatObjList", productcatObjList);
        v("proceedBoxUIRef", proceedBoxUIRef);
        v("categoryNameTxt", categoryNameTxt);
        v("productNameTxt", productNameTxt);
        v("descriptionTxt", descriptionTxt);
        v("productHeaderImg", productHeaderImg);
        v("factorContentRect", factorContentRect);
        v("factorSize", factorSize);
        v("languageTextHolderRef", languageTextHolderRef);
        v("categoryTileTemplate", categoryTileTemplate);
    }

private:
    void Reset();
    void ResetSelection();
    void UpdateCurrentCategory();

    std::vector<ProductFactorRefData> shownTiles;
};
