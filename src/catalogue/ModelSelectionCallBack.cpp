/*
 * Fills one model tile and keeps its look in step with the disk. LoadData first puts the tile into
 * its plain state, then resolves the package reference of a model without types and lets
 * StorageCheck apply the downloaded look. A delete runs from DeleteBut through the confirmation to
 * DeleteOkBut, which checks the disk again.
 */
#include "catalogue/ModelSelectionCallBack.h"

#include "catalogue/ModelPackages.h"
#include "localisation/LanguageManager.h"

namespace {

void SetShown(const Ref<GameObject>& obj, bool shown) {
    if (GameObject* g = obj.get()) g->SetActive(shown);
}

}  // namespace

bool ModelSelectionCallBack::IsSelectable() const {
    return modelData.IsActive && modelpackages::IsPackageName(modelData.ModelName);
}

void ModelSelectionCallBack::LoadData(const ModelType& model) {
    // The copy comes first because IsSelectable reads modelData.
    modelData = model;
    const bool selectable = IsSelectable();
    SetShown(disableProductBox, !selectable);
    if (Button* b = butRef.get()) b->interactable = selectable;

    // Tiles are reused, so colours and the delete button of an earlier downloaded model are undone
    // here; a model with types never reaches StorageCheck, which would otherwise set them.
    if (Text* t = additionalTxt.get()) {
        t->text.clear();
        t->color = additionalColor;
    }
    SetShown(deleteButObj, false);
    if (Image* bg = tileBackgroundImg.get()) bg->color = Color::white();
    if (Text* t = modelNumberTxt.get()) t->color = Color::black();
    SetShown(languageNotavailableObj, false);

    imagePath = modelpackages::ShowPicture(modelImg.get(), model.ModelImageName);

    if (model.IsActive)
        if (Text* t = additionalTxt.get()) t->text = model.AdditionalTxt;
    if (Text* t = modelNumberTxt.get()) t->text = model.ModelDisplayName;

    // Models with types have their packages per type; the type panel shows those.
    if (!model.IsTypeAvaiable) {
        download_Ref = modelpackages::ModelReference(model);
        if (StorageCheck()) return;  // a downloaded model never shows the language marker
    } else {
        // StorageCheck is skipped on this path, so the flag of the tile's former model is cleared
        // by hand.
        isDownloaded = false;
    }
    LanguageManager* languages = LanguageManager::Instance();
    SetShown(languageNotavailableObj,
             languages && languages->CheckProductModelLanguageAvailblity(model.languageAvailableIDList));
}

bool ModelSelectionCallBack::StorageCheck() {
    isDownloaded = modelpackages::IsDownloaded(download_Ref);
    SetShown(deleteButObj, isDownloaded);
    if (Image* bg = tileBackgroundImg.get()) bg->color = isDownloaded ? highlightColor : Color::white();
    if (Text* t = modelNumberTxt.get()) t->color = isDownloaded ? Color::white() : Color::black();
    if (Text* t = additionalTxt.get()) t->color = isDownloaded ? additionalDownloadedColor : additionalColor;
    return isDownloaded;
}

void ModelSelectionCallBack::UpdateSelection(bool selected) {
    isSelected = selected;
    SetShown(highLightObj, selected);
}

void ModelSelectionCallBack::DeleteBut() {
    // The answer may come after the tile is destroyed; the Ref then yields null and "Yes" does
    // nothing.
    Ref<ModelSelectionCallBack> self(this);
    modelpackages::ConfirmDelete([self] {
        if (ModelSelectionCallBack* tile = self.get()) tile->DeleteOkBut();
    });
}

void ModelSelectionCallBack::DeleteOkBut() {
    modelpackages::DeletePackage(download_Ref);
    // The disk decides, not the result of the delete: if the package is still there, the tile
    // stays highlighted.
    StorageCheck();
}
