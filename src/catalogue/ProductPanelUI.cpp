/*
 * Builds the product tiles from the catalogue and routes a chosen product to the next panel.
 * LoadUI grows the tile list to the number of products, fills each tile by position and then
 * writes the shared marker text. Tile i therefore stands for product i, and SelectProduct relies
 * on that when a listener hands it the index.
 */
#include "catalogue/ProductPanelUI.h"

#include <cstddef>
#include <string>

#include "catalogue/CatalogueTiles.h"
#include "catalogue/JsonManager.h"
#include "kit/MainPanelSwitcher.h"

namespace {

void SwitchTo(MainPanelEnum panel) {
    if (MainPanelSwitcher* pm = MainPanelSwitcher::Current()) pm->SwitchPanels(panel);
}

}  // namespace

void ProductPanelUI::LoadUI() {
    JsonManager* catalogue = JsonManager::Instance();
    // Stands in for a missing catalogue. It is declared outside the choice below because products
    // may refer to it until the method ends.
    const std::vector<Product> empty;
    const std::vector<Product>& products = catalogue ? catalogue->productModule.ProductList : empty;

    Ref<ProductPanelUI> self(this);
    GrowTiles<ProuductCallBack>(productObjList, productTileTemplate.get(), productTileContent.get(),
                                products.size(), "ProductTile", [self](ProuductCallBack& tile, int index) {
                                    if (Button* b = tile.productBut.get())
                                        b->onClick.AddListener([self, index] {
                                            if (ProductPanelUI* p = self.get()) p->SelectProduct(index);
                                        });
                                });
    ShowTiles(productObjList, products.size());
    for (std::size_t i = 0; i < products.size() && i < productObjList.size(); ++i) {
        ProuductCallBack* tile = productObjList[i].get();
        if (!tile) continue;
        const Product& product = products[i];
        // An inactive product keeps its tile and its name, only with the disabled picture, so
        // positions still match the catalogue.
        tile->LoadUI(product.IsActive, product.IsActive ? productActiveSpr : ProductDisableSpr);
        tile->SetName(product.ProductDisplayName);
    }

    LanguageTextHolder* holder = langHolderRef.get();
    // The tiles are already filled here, so without a holder only the panel's texts are left
    // unset.
    if (!holder) return;
    holder->LoadData(LanguageEnum::ProductPanel);
    // The marker's text is one string of the block shared by every tile.
    if (holder->panelDataList && holder->panelDataList->size() > 1) {
        const std::string& marker = (*holder->panelDataList)[1];
        for (const auto& ref : productObjList)
            if (ProuductCallBack* tile = ref.get())
                if (GameObject* obj = tile->commingSoonTxtObj.get())
                    if (Text* t = obj->GetComponentInChildren<Text>(true)) t->text = marker;
    }
}

void ProductPanelUI::SelectProduct(int index) {
    JsonManager* catalogue = JsonManager::Instance();
    if (!catalogue) return;
    const auto& products = catalogue->productModule.ProductList;
    // The catalogue may have fewer products than there are tile objects, so the index is checked
    // against the catalogue's list.
    if (index < 0 || static_cast<std::size_t>(index) >= products.size()) return;
    auto product = catalogue->GetCurrentProductData(index);
    if (!product) return;
    currentProductData = product;
    // Form factors come before categories: a product with both flags set opens ProductFactorPanel.
    if (product->isFactorAvaiable)
        SwitchTo(MainPanelEnum::ProductFactorPanel);
    else if (product->isCategoryAvailable)
        SwitchTo(MainPanelEnum::ProductCategoryPanel);
    else
        SwitchTo(MainPanelEnum::ModelSelectionPanel);
}

void ProductPanelUI::BackBut() {
    SwitchTo(MainPanelEnum::TermsAndConditionsPanel);
}

void ProductPanelUI::GearBut() {
    if (MainPanelSwitcher* pm = MainPanelSwitcher::Current()) pm->GearBut();
}
