/*
 * Fills one type tile and ties its look to the presence of the type's package. LoadData resolves
 * the package reference, from which both selectability and the downloaded look follow. Deleting
 * passes through a confirmation and ends in a new StorageCheck.
 */
#include "catalogue/ModelTypePrefabCallback.h"

#include "catalogue/ModelPackages.h"

namespace {

void SetShown(const Ref<GameObject>& obj, bool shown) {
    if (GameObject* g = obj.get()) g->SetActive(shown);
}

}  // namespace

void ModelTypePrefabCallback::LoadData(const ModelType& type) {
    modelTypeData = type;
    // The reference must be set before IsSelectable is called, since an empty directory in it is
    // what marks a type as not selectable.
    download_Ref = modelpackages::TypeReference(type);
    const bool selectable = IsSelectable();
    SetShown(disableProductBox, !selectable);
    if (Button* b = butRef.get()) b->interactable = selectable;
    modelpackages::ShowPicture(modelImg.get(), type.ModelImageName);
    if (Text* t = modelNumberTxt.get()) t->text = type.ModelDisplayName;
    // This runs for each type, so a reused tile loses the colours and delete button of its former
    // type.
    StorageCheck();
}

bool ModelTypePrefabCallback::StorageCheck() {
    isDownloaded = modelpackages::IsDownloaded(download_Ref);
    SetShown(deleteButObj, isDownloaded);
    if (Image* bg = tileBackgroundImg.get()) bg->color = isDownloaded ? highlightColor : Color::white();
    if (Text* t = modelNumberTxt.get()) t->color = isDownloaded ? Color::white() : Color::black();
    return isDownloaded;
}

void ModelTypePrefabCallback::UpdateSelection(bool selected) {
    isSelected = selected;
    SetShown(highLightObj, selected);
}

void ModelTypePrefabCallback::DeleteBut() {
    // A Ref is captured instead of `this`, as the tile may be gone when the user answers.
    Ref<ModelTypePrefabCallback> self(this);
    modelpackages::ConfirmDelete([self] {
        if (ModelTypePrefabCallback* tile = self.get()) tile->DeleteOkBut();
    });
}

void ModelTypePrefabCallback::DeleteOkBut() {
    modelpackages::DeletePackage(download_Ref);
    // Presence is read again, so a failed delete keeps the downloaded look.
    StorageCheck();
}
