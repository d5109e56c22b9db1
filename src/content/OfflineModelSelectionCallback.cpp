#include "content/OfflineModelSelectionCallback.h"

#include "content/AppHost.h"
#include "content/AssertBundleDownloadManager.h"
#include "content/AssertBundleManager.h"
#include "content/CatalogueSelection.h"
#include "content/InstalledVersion.h"
#include "content/OfflineManager.h"
#include "content/OfflineModelPanelUI.h"
#include "content/PackageSpace.h"
#include "core/Debug.h"
#include "localisation/NotificationUIManager.h"
#include "storage/FileSystem.h"

void OfflineModelSelectionCallback::LoadData(const OfflineProductData& record) {
    offlineProductData = record;
    if (Image* background = backgroundImg.get()) background->color = Color::FromHex(0xFFFFFF);
    if (Text* name = modelNumberTxt.get()) {
        name->color = Color::FromHex(0x000000);
        name->text = record.ProductModelName;
    }
    if (AssertBundleManager* store = AssertBundleManager::Instance())
        download_Ref = store->GetModelDownloadRef_Offline(record);
    if (GameObject* mark = updateButObj.get()) mark->SetActive(false);
    StopCoroutine(updateCheck_);
    if (gameObject()->activeInHierarchy()) updateCheck_ = StartCoroutine(CheckForUpdate());
    if (!download_Ref.imagePath.empty() && FileSystem::FileExists(download_Ref.imagePath)) {
        AppHost* app = AppHost::Current();
        Image* picture = modelImg.get();
        if (app && picture) {
            if (auto sprite = app->LoadImage_FromLocal(download_Ref.imagePath)) picture->sprite = sprite;
        }
    }
}

Task OfflineModelSelectionCallback::CheckForUpdate() {
    auto dir = AssertBundleManager::ModelDirectory(download_Ref);
    auto installed = dir ? InstalledVersion::Read(*dir) : std::nullopt;
    AssertBundleDownloadManager* downloads = AssertBundleDownloadManager::Instance();
    if (!installed || !downloads) co_return;
    std::optional<ProductVersion> remote;
    co_await downloads->GetProductversion(
        installed->key, [&remote](std::optional<ProductVersion> v) { remote = std::move(v); });
    if (GameObject* mark = updateButObj.get()) mark->SetActive(remote && installed->OlderThan(*remote));
}

void OfflineModelSelectionCallback::UpdateBut() {
    CatalogueSelection* catalogue = CatalogueSelection::Current();
    AssertBundleDownloadManager* downloads = AssertBundleDownloadManager::Instance();
    if (!downloads) return;
    // The catalogue's selection names the remote files, as for the first download.
    if (!catalogue || !catalogue->SetOffline_ProductData(offlineProductData) ||
        !catalogue->currentModelType) {
        NotificationUIManager::RaiseProblem("OfflineModelSelectionCallback", "Update",
                                            "The catalogue does not list this model now, so it cannot be "
                                            "updated. The version you have stays.",
                                            "Ok", [] {});
        return;
    }
    if (GameObject* mark = updateButObj.get()) mark->SetActive(false);
    downloads->UpdateProductModel(*catalogue->currentModelType, download_Ref);
}

void OfflineModelSelectionCallback::UpdateSelection(bool selected) {
    isSelected = selected;
    if (GameObject* highlight = highLightObj.get()) highlight->SetActive(selected);
}

void OfflineModelSelectionCallback::DeleteBut() {
    NotificationUIManager* notifications = NotificationUIManager::Instance.get();
    if (!notifications) return;
    Ref<OfflineModelSelectionCallback> self(this);
    notifications->SetNotification(
        LanguageEnum::PoopUpPanel_Deleteprocedure, "Delete Procedure",
        "Are you sure you want to delete the selected product procedures?", "Yes",
        [self] {
            if (OfflineModelSelectionCallback* tile = self.get()) tile->DeleteOkBut();
        },
        "No",
        [self] {
            if (OfflineModelSelectionCallback* tile = self.get()) tile->DeleteCancelBut();
        });
    // The question, in the language's words, then which model goes and the room it gives back: names
    // and sizes read the same in every language.
    if (Text* message = notifications->notificatinMessageTxt.get()) message->text += "\n\n" + DeleteDetail();
}

std::string OfflineModelSelectionCallback::DeleteDetail() const {
    std::string name = offlineProductData.ProductModelName;
    // Saved names may carry the catalogue's leading blank.
    name.erase(0, name.find_first_not_of(' '));
    return name + " (" + PackageSpace::Format(PackageSpace::PackageBytes(download_Ref)) + ")";
}

void OfflineModelSelectionCallback::DeleteOkBut() {
    // The saved product goes only together with a package directory that was really there, so an
    // entry whose package has gone stays listed.
    if (FileSystem::DirectoryExists(download_Ref.directory)) {
        if (auto removed = AssertBundleManager::DeletePackage(download_Ref)) {
            if (OfflineManager* saved = OfflineManager::Instance())
                saved->RemoveProduct(download_Ref.productModelName);
        } else {
            Debug::LogError("Saved procedure " + download_Ref.productModelName +
                            " not deleted: " + removed.ErrorText());
        }
    }
    if (OfflineModelPanelUI* panel = panelRef.get()) panel->Load_ModelSelectionPanel();
}
