#include "catalogue/ModelTypeSelectionPanelUI.h"

#include <cstddef>

#include "catalogue/CatalogueTiles.h"
#include "catalogue/JsonManager.h"
#include "catalogue/ModelPackages.h"
#include "core/Debug.h"
#include "kit/MainPanelSwitcher.h"
#include "ui/Button.h"

namespace {

void SwitchTo(MainPanelEnum panel) {
    if (MainPanelSwitcher* pm = MainPanelSwitcher::Current()) pm->SwitchPanels(panel);
}

void SetShown(const Ref<GameObject>& obj, bool shown) {
    if (GameObject* g = obj.get()) g->SetActive(shown);
}

}  // namespace

// Tiles are hidden and lose their highlight, while modelTypeIndex keeps its last value.
void ModelTypeSelectionPanelUI::Reset() {
    for (const auto& ref : modelObjList)
        if (ModelTypePrefabCallback* tile = ref.get()) {
            tile->gameObject()->SetActive(false);
            tile->UpdateSelection(false);
        }
    SetShown(downloadPopUpPanel, false);
}

void ModelTypeSelectionPanelUI::Load_ModelSelectionPanel() {
    Reset();
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::ModelSelection);
    JsonManager* catalogue = JsonManager::Instance();
    // The pointer looks into the catalogue's optional, so it is used only to copy the list on the
    // next line; the panel then works on its own copy.
    const ModelType* model =
        catalogue && catalogue->currentModelType ? &*catalogue->currentModelType : nullptr;
    currentModelTypeList = model ? model->ModelTypeList : std::vector<ModelType>{};
    if (Text* t = seriesTxt.get()) t->text = catalogue ? catalogue->TypesHeaderText().value_or("") : "";

    Ref<ModelTypeSelectionPanelUI> self(this);
    // Listeners belong to this set-up function because the loop below runs over the same tiles on
    // each load. They hold Refs, so a click after the panel or tile is destroyed does nothing.
    GrowTiles<ModelTypePrefabCallback>(modelObjList, modelTileTemplate.get(), modelTileContent.get(),
                                       currentModelTypeList.size(), "TypeTile",
                                       [self](ModelTypePrefabCallback& tile, int index) {
                                           if (Button* b = tile.butRef.get())
                                               b->onClick.AddListener([self, index] {
                                                   if (ModelTypeSelectionPanelUI* p = self.get())
                                                       p->Select_ModelBut(index);
                                               });
                                           Ref<ModelTypePrefabCallback> tileRef(&tile);
                                           if (GameObject* del = tile.deleteButObj.get())
                                               if (Button* b = del->GetComponent<Button>())
                                                   b->onClick.AddListener([tileRef] {
                                                       if (ModelTypePrefabCallback* t = tileRef.get())
                                                           t->DeleteBut();
                                                   });
                                       });
    for (std::size_t i = 0; i < modelObjList.size(); ++i) {
        ModelTypePrefabCallback* tile = modelObjList[i].get();
        if (!tile) continue;
        // Surplus tiles of the pool are switched off: with four tiles and two types, tiles 2 and 3
        // are hidden and keep their old data unseen.
        tile->gameObject()->SetActive(i < currentModelTypeList.size());
        if (i < currentModelTypeList.size()) tile->LoadData(currentModelTypeList[i]);
    }
}

void ModelTypeSelectionPanelUI::Select_ModelBut(int index) {
    // The negative test comes before the casts, and both lengths count because the pool may be
    // longer or shorter than the list.
    if (index < 0 || static_cast<std::size_t>(index) >= currentModelTypeList.size() ||
        static_cast<std::size_t>(index) >= modelObjList.size())
        return;
    modelTypeIndex = index;
    // Clearing the whole pool first keeps a single tile highlighted.
    for (const auto& ref : modelObjList)
        if (ModelTypePrefabCallback* tile = ref.get()) tile->UpdateSelection(false);
    if (ModelTypePrefabCallback* tile = modelObjList[static_cast<std::size_t>(index)].get())
        tile->UpdateSelection(true);
}

void ModelTypeSelectionPanelUI::ProceedBut() {
    JsonManager* catalogue = JsonManager::Instance();
    if (!catalogue) return;
    // The index is stored in the catalogue before the model is requested, so the catalogue and
    // this panel agree on the chosen type.
    catalogue->modelTypeIndex = modelTypeIndex;
    auto model = catalogue->UpdateCurrentModelType();
    if (!model) return;
    // The index is tested against the model just fetched, not against the list copied at load
    // time. With three types, index 3 is logged and ends the call before curretModelType or
    // download_Ref changes.
    if (modelTypeIndex < 0 || static_cast<std::size_t>(modelTypeIndex) >= model->ModelTypeList.size()) {
        Debug::LogError("Model types: type " + std::to_string(modelTypeIndex) + " of " + model->ModelName +
                        " is not in the catalogue; nothing to open");
        return;
    }
    curretModelType = model->ModelTypeList[static_cast<std::size_t>(modelTypeIndex)];
    // The type is resolved under the catalogue's chosen model, which the store takes as its owner.
    download_Ref = modelpackages::TypeReference(*curretModelType);
    // A type the store refuses to name is never downloaded or opened.
    if (download_Ref.directory.empty()) return;
    // A type on the device opens without a further step; otherwise its reference waits in
    // download_Ref, where the model panel's popup handler reads it too.
    if (modelpackages::IsDownloaded(download_Ref)) {
        modelpackages::OpenPackage(download_Ref);
        return;
    }
    SwitchTo(MainPanelEnum::ServiceTagPanel);
}

void ModelTypeSelectionPanelUI::BackBut() {
    SwitchTo(MainPanelEnum::ModelSelectionPanel);
}

void ModelTypeSelectionPanelUI::GearBut() {
    if (MainPanelSwitcher* pm = MainPanelSwitcher::Current()) pm->GearBut();
}

void ModelTypeSelectionPanelUI::DownloadPopUp_YesBut() {
    SetShown(downloadPopUpPanel, false);
    // Until a ProceedBut has picked a type there is nothing to download, and the popup just
    // closes.
    if (!curretModelType) return;
    // The record passed is the type itself, whereas the model panel's "Yes" passes the model along
    // with this panel's reference.
    modelpackages::StartDownload(*curretModelType, download_Ref);
}

void ModelTypeSelectionPanelUI::DownloadPopUP_CancelBut() {
    // The picked type and its reference are kept, so a later "Yes" still has them.
    SetShown(downloadPopUpPanel, false);
}
