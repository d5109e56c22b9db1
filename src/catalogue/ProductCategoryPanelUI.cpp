#include "catalogue/ProductCategoryPanelUI.h"

#include <cstddef>
#include <string>

#include "catalogue/CatalogueTiles.h"
#include "catalogue/JsonManager.h"
#include "catalogue/SelectionPanelCommon.h"
#include "catalogue/SelectionTileData.h"
#include "kit/MainPanelSwitcher.h"
#include "ui/Button.h"

using namespace selectionpanel;

namespace {

void SwitchTo(MainPanelEnum panel) {
    if (MainPanelSwitcher* pm = MainPanelSwitcher::Current()) pm->SwitchPanels(panel);
}

}  // namespace

void ProductCategoryPanelUI::Load_ProductCategoryPanel() {
    if (LanguageTextHolder* holder = languageTextHolderRef.get())
        holder->LoadData(LanguageEnum::FactorSelection);
    Reset();

    JsonManager* catalogue = JsonManager::Instance();
    currentProductData = catalogue ? catalogue->currentProductRefData : std::nullopt;
    SetText(productNameTxt, catalogue ? catalogue->ProductDisplayName().value_or("") : "");
    SetSprite(productHeaderImg,
              currentProductData ? currentProductData->categoryHeaderDefaultSpr : Placeholder());
    UpdateCurrentCategory();
    // Each shown tile takes factorSize of width, so four tiles at the default 360 make the row
    // 1440 wide.
    SetContentWidth(factorContentRect, factorSize * static_cast<float>(shownTiles.size()));
}

// Clears only what is visible: categoryIndex keeps its last value, both here and in JsonManager.
void ProductCategoryPanelUI::Reset() {
    ResetSelection();
    SetText(categoryNameTxt, "");
    SetText(descriptionTxt, BlockText(languageTextHolderRef, kChooseTextIndex, kChooseText));
    if (ProceedBoxUI* proceed = proceedBoxUIRef.get()) proceed->ChangeEnableState(false);
}

void ProductCategoryPanelUI::ResetSelection() {
    for (const auto& ref : productcatObjList)
        if (ProductFactorCallback* tile = ref.get()) tile->UpdateSelection(false);
}

void ProductCategoryPanelUI::UpdateCurrentCategory() {
    JsonManager* catalogue = JsonManager::Instance();
    std::vector<std::string> names;
    // The flag decides, not the list: with isCategoryAvailable false, names stays empty even if
    // CategoryList has entries.
    if (catalogue && catalogue->currentProduct && catalogue->currentProduct->isCategoryAvailable)
        for (const CategoryVariant& c : catalogue->currentProduct->CategoryList)
            names.push_back(c.categoryName);
    shownTiles = SelectionTileData(currentProductData ? &currentProductData->productCatRefList : nullptr,
                                   names, Placeholder());

    // The click listeners stay on the tiles after this call returns, so they hold a Ref and test
    // it on each click instead of keeping a raw pointer to the panel.
    Ref<ProductCategoryPanelUI> self(this);
    GameObject* container = factorContentRect ? factorContentRect->gameObject() : nullptr;
    GrowTiles<ProductFactorCallback>(productcatObjList, categoryTileTemplate.get(), container,
                                     shownTiles.size(), "CategoryTile",
                                     [self](ProductFactorCallback& tile, int index) {
                                         if (Button* b = tile.GetComponent<Button>())
                                             b->onClick.AddListener([self, index] {
                                                 if (ProductCategoryPanelUI* p = self.get())
                                                     p->Select_ProductCategoryBut(index);
                                             });
                                     });
    ShowTiles(productcatObjList, shownTiles.size());
    // Both bounds are needed because the tile objects are kept between loads and need not be as
    // many as the shown tiles.
    for (std::size_t i = 0; i < shownTiles.size() && i < productcatObjList.size(); ++i)
        if (ProductFactorCallback* tile = productcatObjList[i].get()) tile->UpdateDetails(shownTiles[i]);
}

void ProductCategoryPanelUI::Select_ProductCategoryBut(int index) {
    // Both lists are indexed below, so the index has to fit both: with 3 shown tiles and 5 tile
    // objects, index 3 is refused.
    if (index < 0 || static_cast<std::size_t>(index) >= shownTiles.size() ||
        static_cast<std::size_t>(index) >= productcatObjList.size())
        return;
    categoryIndex = index;
    JsonManager* catalogue = JsonManager::Instance();
    // CategoryHeaderText takes no index, so the choice is stored in the catalogue before the text
    // is asked for.
    if (catalogue) catalogue->categoryIndex = index;
    SetText(categoryNameTxt, catalogue ? catalogue->CategoryHeaderText().value_or("") : "");
    // Clearing every tile before marking the chosen one keeps at most one tile highlighted.
    ResetSelection();
    const ProductFactorRefData& tile = shownTiles[static_cast<std::size_t>(index)];
    // The tile's own header picture comes first, then the product's default; the placeholder is
    // used only when there is no reference data.
    SetSprite(productHeaderImg, tile.factorHeaderSpr ? tile.factorHeaderSpr
                                : currentProductData ? currentProductData->categoryHeaderDefaultSpr
                                                     : Placeholder());
    SetText(descriptionTxt, BlockText(languageTextHolderRef, kConfirmTextIndex, kConfirmText));
    if (ProductFactorCallback* chosen = productcatObjList[static_cast<std::size_t>(index)].get())
        chosen->UpdateSelection(true);
    if (ProceedBoxUI* proceed = proceedBoxUIRef.get()) proceed->ChangeEnableState(true);
}

// Does not test for a choice itself: Reset disables the proceed box and a valid choice enables it.
void ProductCategoryPanelUI::ProceedBut() {
    SwitchTo(MainPanelEnum::ModelSelectionPanel);
}

void ProductCategoryPanelUI::BackBut() {
    SwitchTo(MainPanelEnum::ProductPanel);
}

void ProductCategoryPanelUI::GearBut() {
    if (MainPanelSwitcher* pm = MainPanelSwitcher::Current()) pm->GearBut();
}
