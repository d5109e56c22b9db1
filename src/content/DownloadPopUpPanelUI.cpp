/*
 * Fills the download confirmation from the catalogue's current selection. LoadData sets the names
 * at once and leaves the slower parts to coroutines: FetchSize asks the download manager for the
 * version file, and FetchPicture runs only when the picture is not on disk. A fetched picture is
 * stored under the path LoadData checks first, so the next opening needs no request.
 */
#include "content/DownloadPopUpPanelUI.h"

#include <memory>
#include <optional>

#include "content/AppHost.h"
#include "content/AssertBundleDownloadManager.h"
#include "content/CatalogueSelection.h"
#include "content/PackageSpace.h"
#include "core/Debug.h"
#include "engine/ImageConversion.h"
#include "kit/TransferTimeouts.h"
#include "net/WebRequest.h"
#include "storage/FileSystem.h"

void DownloadPopUpPanelUI::LoadData() {
    CatalogueSelection* json = CatalogueSelection::Current();
    if (!json) return;
    if (auto* t = seriesTxt.get())
        if (auto name = json->ProductDisplayName()) t->text = *name + " Series";
    if (!json->currentModelType) return;
    const ModelType& model = *json->currentModelType;
    if (auto* t = modelNameTxt.get()) t->text = model.ModelDisplayName;
    // The old size is cleared and its fetch stopped before the new one starts, so the size of a
    // model chosen earlier cannot appear beside this name.
    if (auto* t = sizeTxt.get()) t->text.clear();
    StopCoroutine(sizeFetch_);
    sizeFetch_ = StartCoroutine(FetchSize(AssertBundleDownloadManager::ModelKey(model)));

    const std::string path = json->GetProductImage_LocalDirectory() + model.ModelImageName + ".png";
    if (FileSystem::FileExists(path)) {
        AppHost* app = AppHost::Current();
        if (auto* img = modelImg.get(); img && app)
            if (auto sprite = app->LoadImage_FromLocal(path)) img->sprite = sprite;
        return;
    }
    if (auto* img = modelImg.get())
        if (AppHost* app = AppHost::Current()) img->sprite = app->productPlaceHolderSpr;
    StopCoroutine(pictureFetch_);
    pictureFetch_ = StartCoroutine(FetchPicture(json->imageBaseUrl + model.ModelImageName + ".png", path));
}

std::string DownloadPopUpPanelUI::SizeText(std::uint64_t bytes, std::uint64_t held) {
    std::string text = "Download " + PackageSpace::Format(bytes) + "?";
    // The second sentence appears only for a true part: with 100 bytes in total, 40 held adds it,
    // while 0 or 100 held leaves the bare question.
    if (held > 0 && held < bytes)
        text += " " + PackageSpace::Format(held) + " of it " + (held == 1 ? "is" : "are") + " already here.";
    return text;
}

// The key is taken by value because the coroutine goes on after LoadData has returned.
Task DownloadPopUpPanelUI::FetchSize(std::string key) {
    AssertBundleDownloadManager* downloads = AssertBundleDownloadManager::Instance();
    if (!downloads) co_return;
    std::optional<ProductVersion> version;
    co_await downloads->GetProductversion(
        key, [&version](std::optional<ProductVersion> v) { version = std::move(v); });
    if (!version) co_return;  // the download itself will say what is wrong
    auto bytes = AssertBundleDownloadManager::PackageBytes(*version);
    if (!bytes) co_return;  // an older version file: no lengths to tell
    const auto names = AssertBundleDownloadManager::GetRemoteNames(key, *version);
    // Adds up what is already here of all three files of the package, to compare with the
    // package's total.
    const std::uint64_t held = PackageSpace::PartialBytes({names.moduleData, names.archive, names.bundle});
    if (auto* t = sizeTxt.get()) t->text = SizeText(*bytes, held);
}

Task DownloadPopUpPanelUI::FetchPicture(std::string url, std::string path) {
    auto request = WebRequest::Get(url);
    co_await TransferTimeouts::Send(request);
    if (request->result() != WebRequest::Result::Success) {
        Debug::LogError("Download pop-up: the model picture " + WebRequest::LoggableUrl(url) +
                        " failed: " + request->error());
        co_return;
    }
    // Decoding comes before storing, so a reply that is not a picture never lands in the folder,
    // where LoadData would take it for the stored one.
    std::shared_ptr<Texture2D> texture = ImageConversion::Decode(request->data());
    if (!texture) {
        Debug::LogError("Download pop-up: " + WebRequest::LoggableUrl(url) + " is not a PNG or JPEG picture");
        co_return;
    }
    std::string error;
    // A failed write is only logged; the picture is still shown from memory.
    if (!FileSystem::WriteAllBytes(path, request->data(), &error))
        Debug::LogError("Download pop-up: cannot store " + path + ": " + error);
    if (auto* img = modelImg.get())
        img->sprite = Sprite::Create(
            texture, Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
            Vector2{0.5f, 0.5f}, 100.0f);
}
