/*
 * Fills the form-factor panel from the catalogue's current product and reacts to the choice of a
 * tile. Loading clears the previous choice, copies the product's picture data and then builds
 * shownTiles, which the tile objects, the content width and every later choice read. A press
 * reaches Select_ProductFactorBut through a listener that carries the tile's index, and the chosen
 * index is kept both here and in the catalogue. The navigation methods do nothing when there is no
 * current panel switcher.
 */
#include "catalogue/ProductFactorPanelUI.h"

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

void ProductFactorPanelUI::Load_ProductFactorPanel() {
    Reset();
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::FactorSelection);

    // A missing catalogue does not stop the load: the product name becomes empty and the header
    // falls back to the placeholder.
    JsonManager* catalogue = JsonManager::Instance();
    currentProductData = catalogue ? catalogue->currentProductRefData : std::nullopt;
    SetText(productNameTxt, catalogue ? catalogue->ProductDisplayName().value_or("") : "");
    SetSprite(productHeaderImg,
              currentProductData ? currentProductData->factorHeaderDefaultSpr : Placeholder());
    // Has to follow the assignment of currentProductData, which it reads, and to precede the
    // width, which counts shownTiles: three tiles at the default size of 360 give 1080.
    UpdateCurrentFactor();
    SetContentWidth(factorContentRect, factorSize * static_cast<float>(shownTiles.size()));
}

void ProductFactorPanelUI::Reset() {
    ResetSelection();
    SetText(factorNameTxt, "");
    // BlockText reads the block bound last, so on a reload this shows the string of whichever
    // block the holder has at that moment.
    SetText(descriptionTxt, BlockText(langHolderRef, kChooseTextIndex, kChooseText));
    if (ProceedBoxUI* proceed = proceedBoxUIRef.get()) proceed->ChangeEnableState(false);
}

void ProductFactorPanelUI::ResetSelection() {
    for (const auto& ref : productFactorObjList)
        if (ProductFactorCallback* tile = ref.get()) tile->UpdateSelection(false);
}

void ProductFactorPanelUI::UpdateCurrentFactor() {
    JsonManager* catalogue = JsonManager::Instance();
    std::vector<std::string> names;
    // The names stay empty unless the product has form factors, and the number of tiles follows
    // the names.
    if (catalogue && catalogue->currentProduct && catalogue->currentProduct->isFactorAvaiable)
        for (const Factor& f : catalogue->currentProduct->FactorList) names.push_back(f.FactorDisplayName);
    shownTiles = SelectionTileData(currentProductData ? &currentProductData->productFactorRefList : nullptr,
                                   names, Placeholder());

    // The listeners outlive this call, so they hold a Ref and look the panel up at each press;
    // once the panel is gone a press does nothing.
    Ref<ProductFactorPanelUI> self(this);
    GameObject* container = factorContentRect ? factorContentRect->gameObject() : nullptr;
    GrowTiles<ProductFactorCallback>(productFactorObjList, factorTileTemplate.get(), container,
                                     shownTiles.size(), "FactorTile",
                                     [self](ProductFactorCallback& tile, int index) {
                                         if (Button* b = tile.GetComponent<Button>())
                                             b->onClick.AddListener([self, index] {
                                                 if (ProductFactorPanelUI* p = self.get())
                                                     p->Select_ProductFactorBut(index);
                                             });
                                     });
    ShowTiles(productFactorObjList, shownTiles.size());
    // Stops at the end of the shorter list: five entries with three tile objects fill tiles 0 to
    // 2.
    for (std::size_t i = 0; i < shownTiles.size() && i < productFactorObjList.size(); ++i)
        if (ProductFactorCallback* tile = productFactorObjList[i].get()) tile->UpdateDetails(shownTiles[i]);
}

void ProductFactorPanelUI::Select_ProductFactorBut(int index) {
    // Both lists are indexed below, so the index must fit each of them. With four shown tiles and
    // six tile objects left from a larger product, index 4 is refused.
    if (index < 0 || static_cast<std::size_t>(index) >= shownTiles.size() ||
        static_cast<std::size_t>(index) >= productFactorObjList.size())
        return;
    factorIndex = index;
    JsonManager* catalogue = JsonManager::Instance();
    if (catalogue) catalogue->factorIndex = index;
    SetText(factorNameTxt, catalogue ? catalogue->FactorHeaderText().value_or("") : "");
    // Unmarks every tile object first, so that the previous choice does not stay marked beside the
    // new one.
    ResetSelection();
    const ProductFactorRefData& tile = shownTiles[static_cast<std::size_t>(index)];
    SetSprite(productHeaderImg, tile.factorHeaderSpr ? tile.factorHeaderSpr
                                : currentProductData ? currentProductData->factorHeaderDefaultSpr
                                                     : Placeholder());
    SetText(descriptionTxt, BlockText(langHolderRef, kConfirmTextIndex, kConfirmText));
    if (ProductFactorCallback* chosen = productFactorObjList[static_cast<std::size_t>(index)].get())
        chosen->UpdateSelection(true);
    if (ProceedBoxUI* proceed = proceedBoxUIRef.get()) proceed->ChangeEnableState(true);
}

void ProductFactorPanelUI::ProceedBut() {
    SwitchTo(MainPanelEnum::ModelSelectionPanel);
}

void ProductFactorPanelUI::BackBut() {
    SwitchTo(MainPanelEnum::ProductPanel);
}

void ProductFactorPanelUI::GearBut() {
    if (MainPanelSwitcher* pm = MainPanelSwitcher::Current()) pm->GearBut();
}
