/*
 * Stateless helpers that turn a catalogue model or type into a package reference, then use that
 * reference to test for, open, download or delete the package. Each call looks up the singleton it
 * needs and, when there is none, returns an empty or false result or does nothing, in some cases
 * logging an error. The one piece of shared state touched is the catalogue's chosen model, swapped
 * briefly while a model's reference is built.
 */
#include "catalogue/ModelPackages.h"

#include <optional>
#include <utility>

#include "catalogue/ImageDownload.h"
#include "catalogue/JsonManager.h"
#include "content/AssertBundleDownloadManager.h"
#include "content/AssertBundleManager.h"
#include "content/OfflineManager.h"
#include "core/Debug.h"
#include "formats/LanguageEnum.h"
#include "kit/Extensions.h"
#include "localisation/NotificationUIManager.h"
#include "storage/FileSystem.h"
#include "ui/Image.h"

namespace modelpackages {

bool IsPackageName(std::string_view modelName) {
    // White space goes first, so a name such as "Left Knee" is tested as "LeftKnee".
    return FileSystem::IsPlainName(Extensions::RemoveWhitespace(modelName));
}

Download_Ref ModelReference(const ModelType& model) {
    AssertBundleManager* store = AssertBundleManager::Instance();
    if (!store) return {};
    JsonManager* catalogue = JsonManager::Instance();
    // The store takes the chosen model as the owner of the entry it is given; a tile's model owns
    // itself, and the user's choice is left untouched.
    std::optional<ModelType> chosen;
    if (catalogue) {
        // The chosen model is moved out before `model` is copied in, so `model` must not refer to
        // currentModelType itself.
        chosen = std::move(catalogue->currentModelType);
        catalogue->currentModelType = model;
    }
    Download_Ref ref = store->GetModelDownloadRef(model);
    // Has to follow the store call on every path, or the tile's model would stay chosen; an empty
    // choice is put back as empty.
    if (catalogue) catalogue->currentModelType = std::move(chosen);
    return ref;
}

// Nothing is swapped here, so the owning model must already be the chosen one.
Download_Ref TypeReference(const ModelType& type) {
    AssertBundleManager* store = AssertBundleManager::Instance();
    return store ? store->GetModelDownloadRef(type) : Download_Ref{};
}

bool IsDownloaded(const Download_Ref& ref) {
    return AssertBundleManager::IsPackagePresent(ref);
}

void ConfirmDelete(std::function<void()> onYes) {
    NotificationUIManager* notifications = NotificationUIManager::Instance.get();
    if (!notifications) {
        Debug::LogError("Model panels: no NotificationUIManager to confirm a delete");
        return;
    }
    notifications->SetNotification(LanguageEnum::PoopUpPanel_Deleteprocedure, "Delete Procedure",
                                   "Are you sure you want to delete the selected product procedures?", "Yes",
                                   std::move(onYes), "No", [] {});
}

bool DeletePackage(const Download_Ref& ref) {
    auto directory = AssertBundleManager::ModelDirectory(ref);
    // A package that is not on the device returns false without a log line, and its saved product
    // is kept.
    if (!directory || !FileSystem::DirectoryExists(*directory)) return false;
    if (auto removed = AssertBundleManager::DeletePackage(ref); !removed) {
        Debug::LogError("Model panels: cannot delete " + ref.productModelName + ": " + removed.ErrorText());
        return false;
    }
    // Reached only after the removal succeeded, so a failed delete keeps the saved product.
    if (OfflineManager* saved = OfflineManager::Instance()) saved->RemoveProduct(ref.productModelName);
    return true;
}

// Also empty when the widget is null or has no ImageDownload.
std::string ShowPicture(Image* widget, std::string_view imageName) {
    if (!widget) return {};
    auto* download = widget->GetComponent<ImageDownload>();
    if (!download) return {};
    return download->ShowCataloguePicture(imageName).value_or("");
}

void OpenPackage(const Download_Ref& ref) {
    if (AssertBundleManager* store = AssertBundleManager::Instance()) store->OpenPackage(ref);
}

void StartDownload(const ModelType& modelOrType, const Download_Ref& ref) {
    AssertBundleDownloadManager* downloads = AssertBundleDownloadManager::Instance();
    if (!downloads) {
        Debug::LogError("Model panels: no AssertBundleDownloadManager to download " + modelOrType.ModelName);
        return;
    }
    downloads->DownloadProductModel(modelOrType, ref);
}

}  // namespace modelpackages
