#include "content/OfflineModelPanelUI.h"

#include "content/AssertBundleManager.h"
#include "content/CatalogueSelection.h"
#include "content/OfflineManager.h"
#include "content/OfflineModelSelectionCallback.h"
#include "kit/MainPanelSwitcher.h"

OfflineModelSelectionCallback* OfflineModelPanelUI::Tile(int index) const {
    if (index < 0 || index >= static_cast<int>(modelObjList.size())) return nullptr;
    GameObject* tile = modelObjList[index].get();
    return tile ? tile->GetComponent<OfflineModelSelectionCallback>() : nullptr;
}

void OfflineModelPanelUI::Load_ModelSelectionPanel() {
    for (std::size_t i = 0; i < modelObjList.size(); ++i) {
        if (GameObject* tile = modelObjList[i].get()) tile->SetActive(false);
        if (OfflineModelSelectionCallback* tile = Tile(static_cast<int>(i))) tile->UpdateSelection(false);
    }
    modelIndex = -1;
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::SavedProcedures);

    OfflineManager* saved = OfflineManager::Instance();
    currentOfflineProductList = saved ? saved->Records() : std::vector<OfflineProductData>{};
    // With 3 tiles and 5 records the factory is asked for tiles 3 and 4, each index being the
    // place the new tile is about to take. A null result has to stop the loop, since the list
    // would not grow.
    while (tileFactory && modelObjList.size() < currentOfflineProductList.size()) {
        GameObject* tile = tileFactory(static_cast<int>(modelObjList.size()));
        if (!tile) break;
        modelObjList.emplace_back(tile);
    }
    for (std::size_t i = 0; i < modelObjList.size(); ++i) {
        GameObject* tile = modelObjList[i].get();
        if (!tile) continue;
        bool shown = i < currentOfflineProductList.size();
        tile->SetActive(shown);
        if (shown) {
            if (OfflineModelSelectionCallback* callback = Tile(static_cast<int>(i)))
                callback->LoadData(currentOfflineProductList[i]);
        }
    }
    if (GameObject* none = noProductSavedTxtObj.get()) none->SetActive(currentOfflineProductList.empty());
}

void OfflineModelPanelUI::Select_ModelBut(int index) {
    modelIndex = index;
    for (std::size_t i = 0; i < modelObjList.size(); ++i) {
        if (OfflineModelSelectionCallback* tile = Tile(static_cast<int>(i))) tile->UpdateSelection(false);
    }
    // Tile() returns null for an index out of range, so such a choice leaves nothing highlighted.
    if (OfflineModelSelectionCallback* tile = Tile(index)) tile->UpdateSelection(true);
}

void OfflineModelPanelUI::ProceedBut() {
    if (modelIndex < 0 || modelIndex >= static_cast<int>(currentOfflineProductList.size())) return;
    OfflineModelSelectionCallback* tile = Tile(modelIndex);
    if (!tile) return;
    const OfflineProductData& record = currentOfflineProductList[modelIndex];
    download_Ref = tile->download_Ref;
    if (CatalogueSelection* catalogue = CatalogueSelection::Current())
        catalogue->SetOffline_ProductData(record);
    if (!AssertBundleManager::IsPackagePresent(download_Ref)) return;
    AssertBundleManager* store = AssertBundleManager::Instance();
    // A damaged package was removed instead of opened: the list no longer holds it.
    if (store && !store->OpenPackage(download_Ref)) Load_ModelSelectionPanel();
}

void OfflineModelPanelUI::BackBut() {
    if (auto* pm = MainPanelSwitcher::Current()) pm->SwitchPanels(MainPanelEnum::HomeScreenPanel);
}

void OfflineModelPanelUI::GearBut() {
    if (auto* pm = MainPanelSwitcher::Current()) pm->GearBut();
}
