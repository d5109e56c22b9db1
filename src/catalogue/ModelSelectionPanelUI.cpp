#include "catalogue/ModelSelectionPanelUI.h"

#include <cstddef>
#include <string>

#include "catalogue/CatalogueTiles.h"
#include "catalogue/JsonManager.h"
#include "catalogue/ModelPackages.h"
#include "catalogue/ModelTypeSelectionPanelUI.h"
#include "catalogue/ModelTypeVaraintPanelUI.h"
#include "core/Debug.h"
#include "kit/MainPanelSwitcher.h"
#include "ui/Button.h"

namespace {

// Position of the language marker's text in the panel's block.
constexpr std::size_t kLanguageMarkerIndex = 2;

void SwitchTo(MainPanelEnum panel) {
    if (MainPanelSwitcher* pm = MainPanelSwitcher::Current()) pm->SwitchPanels(panel);
}

// An unset or destroyed object is skipped, so a tile or panel works without its optional parts.
void SetShown(const Ref<GameObject>& obj, bool shown) {
    if (GameObject* g = obj.get()) g->SetActive(shown);
}

}  // namespace

// Proceed stays disabled until a tile is chosen again; modelIndex keeps its last value.
void ModelSelectionPanelUI::Reset() {
    for (const auto& ref : modelObjList)
        if (ModelSelectionCallBack* tile = ref.get()) {
            tile->gameObject()->SetActive(false);
            tile->UpdateSelection(false);
        }
    SetShown(downloadPopUpPanel, false);
    if (ProceedBoxUI* proceed = proceedBoxUIRef.get()) proceed->ChangeEnableState(false);
}

void ModelSelectionPanelUI::Load_ModelSelectionPanel() {
    Reset();
    LanguageTextHolder* holder = langHolderRef.get();
    if (holder) holder->LoadData(LanguageEnum::ModelSelection);

    JsonManager* catalogue = JsonManager::Instance();
    // No catalogue and no list both end as an empty list, which hides the whole pool below.
    auto models = catalogue ? catalogue->GetProductList() : std::nullopt;
    currentModelTypeList = models.value_or(std::vector<ModelType>{});
    if (Text* t = seriesTxt.get()) t->text = catalogue ? catalogue->SeriesHeaderText().value_or("") : "";

    Ref<ModelSelectionPanelUI> self(this);
    // The listeners are added in this set-up function and not in the fill loop below, which visits
    // the same tiles on each load and would stack up duplicates. The click captures the index, not
    // the model, so it is resolved against whichever list is loaded at that moment.
    GrowTiles<ModelSelectionCallBack>(modelObjList, modelTileTemplate.get(), modelTileContent.get(),
                                      currentModelTypeList.size(), "ModelTile",
                                      [self](ModelSelectionCallBack& tile, int index) {
                                          if (Button* b = tile.butRef.get())
                                              b->onClick.AddListener([self, index] {
                                                  if (ModelSelectionPanelUI* p = self.get())
                                                      p->Select_ModelBut(index);
                                              });
                                          // Delete goes straight to the tile, which holds its own
                                          // package reference; the panel takes no part in it.
                                          Ref<ModelSelectionCallBack> tileRef(&tile);
                                          if (GameObject* del = tile.deleteButObj.get())
                                              if (Button* b = del->GetComponent<Button>())
                                                  b->onClick.AddListener([tileRef] {
                                                      if (ModelSelectionCallBack* t = tileRef.get())
                                                          t->DeleteBut();
                                                  });
                                      });

    // The marker text is the third entry, so a block of two entries leaves the markers' text as it
    // is.
    const bool hasMarkerText =
        holder && holder->panelDataList && holder->panelDataList->size() > kLanguageMarkerIndex;
    for (std::size_t i = 0; i < modelObjList.size(); ++i) {
        ModelSelectionCallBack* tile = modelObjList[i].get();
        if (!tile) continue;
        // The pool can be larger than the list: with five tiles and three models, tiles 3 and 4
        // are hidden and not loaded.
        if (i >= currentModelTypeList.size()) {
            tile->gameObject()->SetActive(false);
            continue;
        }
        tile->gameObject()->SetActive(true);
        tile->LoadData(currentModelTypeList[i]);
        // The text is written whether or not LoadData has just shown the marker.
        if (hasMarkerText)
            if (GameObject* marker = tile->languageNotavailableObj.get())
                if (Text* t = marker->GetComponentInChildren<Text>(true))
                    t->text = (*holder->panelDataList)[kLanguageMarkerIndex];
    }
}

void ModelSelectionPanelUI::Select_ModelBut(int index) {
    // Both sizes are checked because the list and the pool can differ in length, and the pool is
    // indexed below.
    if (index < 0 || static_cast<std::size_t>(index) >= currentModelTypeList.size() ||
        static_cast<std::size_t>(index) >= modelObjList.size())
        return;
    modelIndex = index;
    // All highlights are cleared first, so that only the new choice is lit.
    for (const auto& ref : modelObjList)
        if (ModelSelectionCallBack* tile = ref.get()) tile->UpdateSelection(false);
    if (ModelSelectionCallBack* tile = modelObjList[static_cast<std::size_t>(index)].get())
        tile->UpdateSelection(true);
    if (ProceedBoxUI* proceed = proceedBoxUIRef.get()) proceed->ChangeEnableState(true);
}

void ModelSelectionPanelUI::ProceedBut() {
    JsonManager* catalogue = JsonManager::Instance();
    if (!catalogue) return;
    // The catalogue must hold this panel's index before it is asked for the current model.
    catalogue->modelIndex = modelIndex;
    curretModelType = catalogue->UpdateCurrentModelType();
    if (!curretModelType) return;
    // A negative index turns into a huge unsigned value here and fails the bound, so one
    // comparison covers both ends.
    if (static_cast<std::size_t>(modelIndex) < modelObjList.size())
        if (ModelSelectionCallBack* tile = modelObjList[static_cast<std::size_t>(modelIndex)].get())
            if (Image* img = tile->modelImg.get()) catalogue->currentModelSpr = img->sprite;

    // A typeIndex of 0 opens the type panel and 1 the variant panel; with another value the panel
    // stays. The return applies to all of them, so a model with types never gets a package
    // reference of its own here.
    if (curretModelType->IsTypeAvaiable) {
        if (curretModelType->typeIndex == 0)
            SwitchTo(MainPanelEnum::ModelTypeSelectionPanel);
        else if (curretModelType->typeIndex == 1)
            SwitchTo(MainPanelEnum::ModelVariantPanel);
        return;
    }
    // A model whose name names no package folder is never downloaded or opened.
    if (!modelpackages::IsPackageName(curretModelType->ModelName)) return;
    // The catalogue's own current model is passed, so it can act as its own owner without the swap
    // that ModelReference makes for tiles.
    download_Ref = modelpackages::TypeReference(*curretModelType);
    // A package on the device opens at once. Otherwise the reference stays in download_Ref for
    // DownloadPopUp_YesBut.
    if (modelpackages::IsDownloaded(download_Ref)) {
        modelpackages::OpenPackage(download_Ref);
        return;
    }
    SwitchTo(MainPanelEnum::ServiceTagPanel);
}

void ModelSelectionPanelUI::BackBut() {
    JsonManager* catalogue = JsonManager::Instance();
    const Product* product = catalogue && catalogue->currentProduct ? &*catalogue->currentProduct : nullptr;
    // Back goes to the nearest step the product has: one with both form factors and categories
    // returns to the form factors, and one with neither, or no product at all, to the product
    // panel.
    if (product && product->isFactorAvaiable)
        SwitchTo(MainPanelEnum::ProductFactorPanel);
    else if (product && product->isCategoryAvailable)
        SwitchTo(MainPanelEnum::ProductCategoryPanel);
    else
        SwitchTo(MainPanelEnum::ProductPanel);
}

void ModelSelectionPanelUI::GearBut() {
    if (MainPanelSwitcher* pm = MainPanelSwitcher::Current()) pm->GearBut();
}

void ModelSelectionPanelUI::DownloadPopUp_YesBut() {
    SetShown(downloadPopUpPanel, false);
    JsonManager* catalogue = JsonManager::Instance();
    if (!catalogue) return;
    curretModelType = catalogue->UpdateCurrentModelType();
    if (!curretModelType) return;
    Download_Ref ref = download_Ref;
    if (curretModelType->IsTypeAvaiable) {
        // The type was chosen on the panel that lists this model's types: the variant panel for
        // variants, the model-type panel otherwise.
        ModelTypeSelectionPanelUI* typePanel =
            curretModelType->typeIndex == 1 ? modelTypeVariantPanel.get() : modelTypeSelectionPanel.get();
        if (!typePanel) return;
        ref = typePanel->download_Ref;
    }
    modelpackages::StartDownload(*curretModelType, ref);
}

void ModelSelectionPanelUI::DownloadPopUP_CancelBut() {
    // Cancel only hides the popup; the chosen model and download_Ref stay for another attempt.
    SetShown(downloadPopUpPanel, false);
}
