/*
 * Downloads a model's package (module data, archive and content bundle) in a coroutine, checks the
 * files against the version file, then records a new package or swaps an update into place, and
 * opens it. DownloadProduct runs the steps in order and awaits smaller tasks that return results
 * through callbacks. download_Ref names the package being worked on; installed_ has a value only
 * during an update and decides where a failure leads and how a success ends. A step that ends the
 * download goes through VersionFailed, DownloadFailed or DownloadDamaged. The byte counters must
 * be set before each file that shows progress.
 */
#include "content/AssertBundleDownloadManager.h"

#include <algorithm>
#include <utility>

#include "codec/Json.h"
#include "content/AssertBundleManager.h"
#include "content/CatalogueSelection.h"
#include "content/DownloadProgressBarPanelUI.h"
#include "content/InstalledVersion.h"
#include "content/MD5Encryption.h"
#include "content/OfflineManager.h"
#include "content/PackageDigests.h"
#include "content/PackageSpace.h"
#include "core/Debug.h"
#include "core/Result.h"
#include "engine/ImageConversion.h"
#include "engine/Time.h"
#include "formats/OfflineProductData.h"
#include "kit/AppSettings.h"
#include "kit/Extensions.h"
#include "kit/MainPanelEnum.h"
#include "kit/MainPanelSwitcher.h"
#include "kit/TransferTimeouts.h"
#include "localisation/NotificationUIManager.h"
#include "net/WebRequest.h"
#include "storage/FileSystem.h"

namespace {

// Null stands for a missing manager as well as a missing panel, so callers need a single test.
DownloadProgressBarPanelUI* Progress() {
    AssertBundleDownloadManager* downloads = AssertBundleDownloadManager::Instance();
    return downloads ? downloads->progressPanel.get() : nullptr;
}

}  // namespace

// Builds the name stem shared by the version file and the package files. Whitespace is removed
// from the model and type names, while the product name is used as it stands. For product "P1"
// with form factors and no categories, model "Model A" gives "P1_ModelA", and a type named "Big
// One" makes it "P1_ModelA_BigOne". Without a catalogue selection only the model name is used.
std::string AssertBundleDownloadManager::ModelKey(const ModelType& entry) {
    std::string key = Extensions::RemoveWhitespace(entry.ModelName);
    CatalogueSelection* json = CatalogueSelection::Current();
    if (!json) return key;
    if (json->currentProduct) {
        const Product& product = *json->currentProduct;
        if (product.isFactorAvaiable) key = product.ProductName + "_" + key;
        if (product.isCategoryAvailable && json->currentCategory && json->currentCategory->isFactorDependent)
            key = product.ProductName + "_" + key;
    }
    if (json->currentModelType && json->currentModelType->IsTypeAvaiable) {
        if (auto type = json->ModelTypeName()) key += "_" + Extensions::RemoveWhitespace(*type);
    }
    return key;
}

// The three files are versioned separately. Key "P1_ModelA" with json version 3, database version
// 5 and bundle version 7 gives "P1_ModelA_3.json", "P1_ModelA_5.zip" and "A-P1_ModelA_7.corvex".
AssertBundleDownloadManager::RemoteNames AssertBundleDownloadManager::GetRemoteNames(
    const std::string& key, const ProductVersion& version) {
    return {key + "_" + std::to_string(version.jsonVersion) + ".json",
            key + "_" + std::to_string(version.databaseVersion) + ".zip",
            "A-" + key + "_" + std::to_string(version.androidBundleVersion) + ".corvex"};
}

void AssertBundleDownloadManager::DownloadProductModel(const ModelType& entry,
                                                       const Download_Ref& downloadRef) {
    installed_.reset();
    download_Ref = downloadRef;
    // Ends a transfer that is still running before a new one starts, since both would use the same
    // download_Ref and byte counters.
    StopDownload();
    complete_ = false;
    // Extraction and bundle loading act on the store's current reference: make sure it is this one.
    if (AssertBundleManager* store = AssertBundleManager::Instance()) store->download_Ref = downloadRef;
    downloadProuctCoroutine = StartCoroutine(DownloadProduct(entry));

    // The position picture is fetched beside the package, and only when a path is given and no
    // file is there yet. Its failure is logged and does not affect the package.
    if (downloadRef.positionPath.empty() || FileSystem::FileExists(downloadRef.positionPath)) return;
    if (imageDownload.running()) return;
    CatalogueSelection* json = CatalogueSelection::Current();
    // The catalogue picture folder holds position pictures too; it is the one every
    // publisher fills.
    const std::string base = json ? json->imageBaseUrl : AppSettings::StorageBucketUrl() + "ProductImgage/";
    // The picture name comes from the current model type when there is one, and from the entry
    // otherwise.
    const ModelType& owner = json && json->currentModelType ? *json->currentModelType : entry;
    // Nobody needs the sprite here; the task is run for the file it stores.
    auto done = [](std::shared_ptr<Sprite>) {};
    imageDownload = StartCoroutine(
        LoadImage(base + owner.ModelPositionImageName + ".png", done, downloadRef.positionPath));
}

// Derives the reference for a folder beside the installed one: "models/abc/" becomes
// "models/abc.update/". The trailing slashes go first, because otherwise the suffix would name a
// folder inside the installed package. A directory that is empty or only slashes stays empty.
Download_Ref AssertBundleDownloadManager::StagingRef(const Download_Ref& installed) {
    Download_Ref staging = installed;
    std::string dir = installed.directory;
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    staging.directory = dir.empty() ? std::string() : dir + ".update/";
    return staging;
}

// Runs the ordinary download against the staging reference, so the installed package stays in
// place until SwapIn.
void AssertBundleDownloadManager::UpdateProductModel(const ModelType& entry, const Download_Ref& installed) {
    DownloadProductModel(entry, StagingRef(installed));
    // Set after the call because DownloadProductModel clears it; set earlier, the update would
    // finish as a new product.
    installed_ = installed;
}

// Replaces the installed directory by two renames. The installed package moves to a name ending in
// ".old", the staged one takes its place, and if that second rename fails the old one is moved
// back before the error is returned.
Result<void> AssertBundleDownloadManager::SwapIn(const std::filesystem::path& staging,
                                                 const std::filesystem::path& installed) {
    namespace fs = std::filesystem;
    const fs::path old = installed.string() + ".old";
    std::error_code ec;
    // A folder left by an earlier swap has to go first, since a directory cannot be renamed onto
    // one that still has contents.
    fs::remove_all(old, ec);
    fs::rename(installed, old, ec);
    if (ec) return Fail("cannot set the installed package aside: " + ec.message());
    fs::rename(staging, installed, ec);
    if (ec) {
        std::error_code back;
        fs::rename(old, installed, back);
        return Fail("cannot put the new package in place: " + ec.message());
    }
    // The new package is already in place, so leftovers that cannot be removed do not fail the
    // swap; the next swap tries to clear them again.
    fs::remove_all(old, ec);
    return Result<void>::Ok();
}

// With neither transfer running it returns early and leaves this component's other coroutines
// alone; otherwise all of them are stopped. The handles are then replaced by empty ones.
void AssertBundleDownloadManager::StopDownload() {
    if (!downloadProuctCoroutine.running() && !imageDownload.running()) return;
    StopAllCoroutines();
    downloadProuctCoroutine = TaskHandle();
    imageDownload = TaskHandle();
}

// Starts no transfer itself: it removes what the download left on disk and goes back to the panel
// where the user can start again. During an update download_Ref is the staging reference, so the
// installed package is not what gets deleted.
void AssertBundleDownloadManager::RetryBut() {
    if (auto dir = AssertBundleManager::ModelDirectory(download_Ref); dir && FileSystem::Exists(*dir))
        if (auto removed = AssertBundleManager::DeletePackage(download_Ref); !removed)
            Debug::LogError("Download: cannot remove " + dir->string() + ": " + removed.ErrorText());
    // An update came from the saved procedures, where the installed package still is.
    const MainPanelEnum back =
        installed_ ? MainPanelEnum::OfflineModelPanel : MainPanelEnum::ModelSelectionPanel;
    // Cleared only after the target panel has been chosen from it.
    installed_.reset();
    if (MainPanelSwitcher* panels = MainPanelSwitcher::Current()) panels->SwitchPanels(back);
}

// Accepts only a JSON object at the top level, so a well-formed array or bare number is an error
// rather than a version with default values.
Result<ProductVersion> AssertBundleDownloadManager::ParseProductVersion(std::string_view text) {
    const auto isObject = [](const JsonTopLevel& top) -> Result<void> {
        if (top.document != JsonKind::Object) return Fail("not a JSON object");
        return Result<void>::Ok();
    };
    std::string error;
    auto version = JsonUtility::FromJson<ProductVersion>(text, &error, isObject);
    if (!version) return Fail(error);
    return std::move(*version);
}

// Reports through the callback on success and on failure alike; an empty optional covers both a
// failed request and a reply that cannot be parsed.
Task AssertBundleDownloadManager::GetProductversion(
    std::string key, std::function<void(std::optional<ProductVersion>)> callback) {
    auto request = WebRequest::Get(AppSettings::StorageBucketUrl() + "BundleVersion/" + key + ".json");
    co_await TransferTimeouts::Send(request);
    std::optional<ProductVersion> version;
    if (request->result() != WebRequest::Result::Success) {
        Debug::LogError("Download: no version file for " + key + ": " + request->error());
    } else {
        auto parsed = ParseProductVersion(request->text());
        if (parsed)
            version = std::move(parsed).Value();
        else
            Debug::LogError("Download: the version file of " + key +
                            " is not a version file: " + JsonUtility::WithoutInputText(parsed.ErrorText()));
    }
    if (callback) callback(version);
}

// Saves one remote file and passes on its byte count, or an empty optional when the transfer
// fails. It judges the transfer only; the contents are checked by the caller.
Task AssertBundleDownloadManager::DownloadFile(std::string url, std::string savePath,
                                               std::function<void(std::optional<std::uint64_t>)> callback,
                                               bool isProgressBarNeeded, std::string partialPath) {
    auto request = WebRequest::Get(url);
    // Without a partial path the file is written directly to savePath and a cut-off transfer
    // cannot be continued later.
    if (partialPath.empty())
        request->DownloadToFile(savePath);
    else
        request->DownloadToFileResuming(savePath, partialPath);
    std::function<void(float)> progress;
    // Makes the first progress figure of this file start a new time estimate.
    timing_ = false;
    if (isProgressBarNeeded) {
        Ref<AssertBundleDownloadManager> self(this);
        progress = [self](float p) {
            if (AssertBundleDownloadManager* manager = self.get()) manager->ShowProgress(p);
        };
    }
    co_await TransferTimeouts::Send(request, progress);
    std::optional<std::uint64_t> bytes;
    if (request->result() == WebRequest::Result::Success) {
        bytes = request->downloadedBytes();
        if (request->resumedFrom() > 0)
            Debug::Log("Download: " + WebRequest::LoggableUrl(url) + " continued from byte " +
                       std::to_string(request->resumedFrom()));
    } else
        Debug::LogError("Download: " + WebRequest::LoggableUrl(url) + " failed: " + request->error());
    // Lets go of the request before the callback runs, so the callback does not run while this
    // task still holds it.
    request.reset();
    if (callback) callback(bytes);
}

// Adds up the package size for the time estimate. The archive and bundle lengths are required,
// while a negative module data length counts as zero: 1000, 5000000 and 20000000 bytes give
// 25001000, and with -1 for the module data 25000000.
std::optional<std::uint64_t> AssertBundleDownloadManager::PackageBytes(const ProductVersion& version) {
    if (version.databaseLength < 0 || version.androidBundleLength < 0) return std::nullopt;
    return static_cast<std::uint64_t>(version.databaseLength) +
           static_cast<std::uint64_t>(version.androidBundleLength) +
           static_cast<std::uint64_t>(std::max<std::int64_t>(version.jsonLength, 0));
}

void AssertBundleDownloadManager::ShowProgress(float p) {
    DownloadProgressBarPanelUI* panel = Progress();
    if (!panel) return;
    // The bar shows the share of the current file; only the time estimate looks at the whole
    // package.
    panel->UpdateProgressBar(p);
    // The whole download when the version file gives the lengths; the current file otherwise.
    const bool whole = wholeBytes_ > 0 && fileBytes_ >= 0 && bytesBefore_ >= 0;
    // With 1000 bytes before this file, a file of 5000000 bytes and p at 0.5, done is 2501000 out
    // of wholeBytes_. Without usable lengths it is simply p out of 1.
    const double done = whole ? static_cast<double>(bytesBefore_) + p * static_cast<double>(fileBytes_) : p;
    const double total = whole ? static_cast<double>(wholeBytes_) : 1.0;
    if (!timing_) {
        // The first figure of a file includes what a resumed file already held: not pace.
        timeLeft_.Begin(done, Time::time());
        timing_ = true;
    }
    panel->UpdateTimeLeft(timeLeft_.Seconds(done, total, Time::time()));
}

// The parameters are taken by value because the task is started without being awaited and goes on
// after the caller's strings are gone.
Task AssertBundleDownloadManager::LoadImage(std::string url,
                                            std::function<void(std::shared_ptr<Sprite>)> callback,
                                            std::string path) {
    auto request = WebRequest::Get(url);
    co_await TransferTimeouts::Send(request);
    co_await EndOfFrame{};
    std::shared_ptr<Sprite> sprite;
    if (request->result() == WebRequest::Result::Success) {
        // Decoding comes before storing. An undecodable reply therefore leaves no file at the
        // path, and the existence test in DownloadProductModel lets a later download try again.
        if (auto texture = ImageConversion::Decode(request->data())) {
            std::string error;
            // A failed write is only logged; the sprite is still made from the bytes in memory.
            if (!FileSystem::WriteAllBytes(path, request->data(), &error))
                Debug::LogError("Download: cannot store the position picture " + path + ": " + error);
            sprite = Sprite::Create(
                texture,
                Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
                Vector2{0, 0}, 100.0f);
        } else {
            Debug::LogError("Download: the position picture " + WebRequest::LoggableUrl(url) +
                            " is not a PNG or JPEG picture; nothing is stored");
        }
    } else {
        Debug::LogError("Download: the position picture " + WebRequest::LoggableUrl(url) +
                        " failed: " + request->error());
    }
    request.reset();
    if (callback) callback(std::move(sprite));
}

// Works through the version file, the content URLs, an emptied model directory, the three files
// and finally the record or swap. Each failure exit calls a failure method and then leaves with
// co_return, so no later step runs on an incomplete package.
Task AssertBundleDownloadManager::DownloadProduct(ModelType entry) {
    const std::string key = ModelKey(entry);
    if (DownloadProgressBarPanelUI* panel = Progress()) panel->StartProgreesBar(1);

    // A reference whose names were refused has no model directory: nothing may be created.
    auto dir = AssertBundleManager::ModelDirectory(download_Ref);
    if (!dir) {
        Debug::LogError("Download: " + key + " has no usable model directory; nothing is downloaded");
        VersionFailed();
        co_return;
    }

    std::optional<ProductVersion> version;
    // This and the later callbacks write to locals by reference. The locals live in the
    // coroutine's frame, and each task is awaited before its result is read.
    auto onVersion = [&version](std::optional<ProductVersion> v) { version = std::move(v); };
    co_await GetProductversion(key, onVersion);
    if (!version) {
        VersionFailed();
        co_return;
    }

    const RemoteNames names = GetRemoteNames(key, *version);
    std::string archiveUrl, bundleUrl, moduleDataUrl;
    if (MD5Encryption* tokens = MD5Encryption::Instance()) {
        auto onArchive = [&archiveUrl](std::string url) { archiveUrl = std::move(url); };
        co_await tokens->GetHash(names.archive, onArchive);
        auto onBundle = [&bundleUrl](std::string url) { bundleUrl = std::move(url); };
        co_await tokens->GetHash(names.bundle, onBundle);
        auto onModuleData = [&moduleDataUrl](std::string url) { moduleDataUrl = std::move(url); };
        co_await tokens->GetHash(names.moduleData, onModuleData);
    } else {
        Debug::LogError("Download: no MD5Encryption to obtain content URLs");
    }

    std::string error;
    // Cut-off transfers of these very files (their names carry their versions) wait here.
    auto partialOf = [](const std::string& remote) {
        // A name that gives no partial file becomes an empty string, which DownloadFile takes as a
        // transfer that cannot be resumed.
        auto file = PackageSpace::PartialFile(remote);
        return file ? file->string() : std::string();
    };
    if (!FileSystem::CreateDirectories(PackageSpace::PartialDirectory(), &error))
        Debug::LogError("Download: no folder for partial downloads, so a cut-off one starts again: " + error);
    // Leftovers of an earlier attempt must not mix with the new files. In an update this directory
    // is the staging one.
    if (FileSystem::Exists(*dir) && !FileSystem::DeleteDirectoryRecursive(*dir, &error)) {
        DownloadFailed("cannot clear " + dir->string() + ": " + error);
        co_return;
    }
    if (!FileSystem::CreateDirectories(*dir, &error)) {
        DownloadFailed("cannot create " + dir->string() + ": " + error);
        co_return;
    }

    std::optional<std::uint64_t> received;
    auto onFile = [&received](std::optional<std::uint64_t> bytes) { received = bytes; };
    // The module data goes first and is read as soon as it passes its check, so unusable module
    // data ends the download before the archive and the bundle are fetched.
    co_await DownloadFile(moduleDataUrl, (*dir / download_Ref.File(Download_Ref::kModuleData)).string(),
                          onFile, false, partialOf(names.moduleData));
    // A missing byte count means the transfer failed and goes to DownloadFailed; a file that
    // arrived but does not pass its check goes to DownloadDamaged.
    if (!received) {
        DownloadFailed("the module data file " + names.moduleData);
        co_return;
    }
    const std::filesystem::path moduleDataFile = *dir / download_Ref.File(Download_Ref::kModuleData);
    if (auto checked = CheckDownloaded(moduleDataFile, version->jsonLength, version->jsonSha256); !checked) {
        DownloadDamaged(checked.ErrorText());
        co_return;
    }
    if (auto read = AssertBundleManager::ReadModuleData(download_Ref); !read) {
        DownloadDamaged(read.ErrorText());
        co_return;
    }

    // Emptied so that the module data's byte count cannot pass for the archive's.
    received.reset();
    // The value -1 makes ShowProgress measure each file by itself when the version file does not
    // give the lengths.
    wholeBytes_ = PackageBytes(*version) ? static_cast<std::int64_t>(*PackageBytes(*version)) : -1;
    bytesBefore_ = std::max<std::int64_t>(version->jsonLength, 0);
    fileBytes_ = version->databaseLength;
    co_await DownloadFile(archiveUrl, (*dir / download_Ref.File(Download_Ref::kArchive)).string(), onFile,
                          true, partialOf(names.archive));
    if (!received) {
        DownloadFailed("the archive " + names.archive);
        co_return;
    }
    if (auto checked = CheckDownloaded(*dir / download_Ref.File(Download_Ref::kArchive),
                                       version->databaseLength, version->databaseSha256);
        !checked) {
        DownloadDamaged(checked.ErrorText());
        co_return;
    }
    AssertBundleManager* store = AssertBundleManager::Instance();
    // The later uses of store, after the swap and for opening the bundle, rely on this null test.
    if (!store || !store->ExtractDataBase()) {
        DownloadFailed("the archive " + names.archive + " cannot be unpacked");
        co_return;
    }

    // Stage 1 covered the module data and the archive; stage 2 is the bundle.
    if (DownloadProgressBarPanelUI* panel = Progress()) panel->StartProgreesBar(2);
    received.reset();
    // Both earlier files now count as done, so the estimate continues from their sum: 1000 and
    // 5000000 bytes give 5001000.
    bytesBefore_ =
        std::max<std::int64_t>(version->jsonLength, 0) + std::max<std::int64_t>(version->databaseLength, 0);
    fileBytes_ = version->androidBundleLength;
    co_await DownloadFile(bundleUrl, (*dir / download_Ref.File(Download_Ref::kBundle)).string(), onFile, true,
                          partialOf(names.bundle));
    if (!received) {
        DownloadFailed("the content bundle " + names.bundle);
        co_return;
    }
    if (auto checked = CheckDownloaded(*dir / download_Ref.File(Download_Ref::kBundle),
                                       version->androidBundleLength, version->androidBundleSha256);
        !checked) {
        DownloadDamaged(checked.ErrorText());
        co_return;
    }
    // What stays on disk is checked again before each later opening.
    if (auto recorded = PackageDigests::Record(
            *dir, {download_Ref.File(Download_Ref::kModuleData), download_Ref.File(Download_Ref::kBundle)});
        !recorded)
        Debug::LogError("Download: the digests of " + download_Ref.productModelName +
                        " are not kept; it will open unchecked: " + recorded.ErrorText());

    // Written before the swap, so that in an update the version record moves into place together
    // with the package.
    if (auto kept = InstalledVersion::Of(key, *version).Write(*dir); !kept)
        Debug::LogError("Download: " + download_Ref.productModelName + ": " + kept.ErrorText() +
                        "; it will not be marked when an update comes");
    if (installed_) {
        // Verified: the new package takes the installed one's place, with the installed one's
        // record of its saved product.
        const Download_Ref installed = *installed_;
        auto target = AssertBundleManager::ModelDirectory(installed);
        if (!target) {
            DownloadFailed("the installed package has no model directory");
            co_return;
        }
        // The saved product's record has to be copied before SwapIn, which moves the installed
        // directory away. Its error code keeps a failed copy from throwing.
        std::error_code copied;
        std::filesystem::copy_file(*target / OfflineManager::kPackageRecordName,
                                   *dir / OfflineManager::kPackageRecordName,
                                   std::filesystem::copy_options::overwrite_existing, copied);
        if (auto swapped = SwapIn(*dir, *target); !swapped) {
            DownloadFailed(swapped.ErrorText());
            co_return;
        }
        // The staging directory no longer exists under its name, so both references must point to
        // the installed place before LoadBundle uses the store's one.
        installed_.reset();
        download_Ref = installed;
        store->download_Ref = installed;
        Debug::Log("Download: " + download_Ref.productModelName + " is updated");
    } else {
        RecordSavedProduct();
    }
    complete_ = true;
    if (DownloadProgressBarPanelUI* panel = Progress()) panel->LoadingScreen();
    if (onProductDownloaded) onProductDownloaded();
    Debug::Log("Download: " + download_Ref.productModelName + " is complete; opening it");
    Ref<AssertBundleDownloadManager> self(this);
    // The callback may run after this coroutine has ended, so it holds a Ref to the manager
    // instead of a plain pointer.
    store->LoadBundle([self] {
        if (AssertBundleDownloadManager* manager = self.get()) manager->BundleDidNotOpen();
    });
}

// Ends a download whose version file or model directory could not be had. With a progress panel
// the cancelling is left to the panel; without one it happens here. A missing notification manager
// only means that no message appears.
void AssertBundleDownloadManager::VersionFailed() {
    Ref<AssertBundleDownloadManager> self(this);
    if (NotificationUIManager* notifications = NotificationUIManager::Instance.get())
        notifications->SetNotification(LanguageEnum::PoopUpPanel_InterNetIssue, "Internal Connection Error",
                                       "Please retry after some time", "Ok", [self] {
                                           if (AssertBundleDownloadManager* m = self.get()) m->RetryBut();
                                       });
    if (DownloadProgressBarPanelUI* panel = Progress())
        panel->DownloadCancel_NotificationOkBut();
    else {
        // Stopping comes first, so that no transfer goes on writing while RetryBut removes the
        // directory.
        StopDownload();
        RetryBut();
    }
}

// Handles failed transfers as well as folders, unpacking and swaps that did not work. The text in
// what goes to the log only; the user gets the connection notice, whose button calls RetryBut.
void AssertBundleDownloadManager::DownloadFailed(const std::string& what) {
    Debug::LogError("Download: " + download_Ref.productModelName + " failed: " + what);
    Ref<AssertBundleDownloadManager> self(this);
    NotificationUIManager::RaiseInternetIssue("AssertBundleDownloadManager", [self] {
        if (AssertBundleDownloadManager* m = self.get()) m->RetryBut();
    });
    if (DownloadProgressBarPanelUI* panel = Progress())
        panel->DownloadCancel_NotificationOkBut();
    else {
        StopDownload();
        RetryBut();
    }
}

Result<void> AssertBundleDownloadManager::CheckDownloaded(const std::filesystem::path& file,
                                                          std::int64_t length, const std::string& sha256) {
    // A negative length together with an empty digest means that the version file gives nothing to
    // compare, so the file passes. If either one is given, both go to FromVersion, and a malformed
    // pair is an error.
    if (length < 0 && sha256.empty()) return Result<void>::Ok();
    auto expected = PackageDigests::FromVersion(length, sha256);
    if (!expected)
        return Fail("the version file gives a malformed length or SHA-256 for " + file.filename().string());
    return PackageDigests::Verify(file, *expected);
}

// Handles a file that arrived but failed its check or could not be read. An update returns to the
// saved procedures, a first download to model selection.
void AssertBundleDownloadManager::DownloadDamaged(const std::string& reason) {
    if (installed_) {
        // Only the update goes; the installed package and its saved product stay.
        Debug::LogError("Download: the update of " + download_Ref.productModelName + " is damaged (" +
                        reason + "); the installed package stays");
        // download_Ref is still the staging reference at this point, so this deletes the update
        // and not the installed package.
        if (auto removed = AssertBundleManager::DeletePackage(download_Ref); !removed)
            Debug::LogError("Download: cannot remove the damaged update: " + removed.ErrorText());
        NotificationUIManager::RaiseProblem("AssertBundleDownloadManager", "Damaged Download",
                                            "The update arrived damaged and was not installed; the version "
                                            "you have stays. Please try the update again.",
                                            "Ok", [] {});
        if (DownloadProgressBarPanelUI* panel = Progress()) panel->Hide();
        StopDownload();
        // Cleared last, since this branch depends on it and the next download must not be taken
        // for an update.
        installed_.reset();
        if (MainPanelSwitcher* panels = MainPanelSwitcher::Current())
            panels->SwitchPanels(MainPanelEnum::OfflineModelPanel);
        return;
    }
    AssertBundleManager::PackageDamaged(download_Ref, "downloaded", reason);
    if (DownloadProgressBarPanelUI* panel = Progress()) panel->Hide();
    StopDownload();
    if (MainPanelSwitcher* panels = MainPanelSwitcher::Current())
        panels->SwitchPanels(MainPanelEnum::ModelSelectionPanel);
}

// Stores the catalogue selection as it stands when the package is complete. Only a first download
// comes here; an update carries over the record file of the installed package instead.
void AssertBundleDownloadManager::RecordSavedProduct() {
    OfflineManager* saved = OfflineManager::Instance();
    CatalogueSelection* json = CatalogueSelection::Current();
    if (!saved || !json) {
        Debug::LogError("Download: no OfflineManager to record " + download_Ref.productModelName);
        return;
    }
    OfflineProductData record;
    record.factorIndex = json->factorIndex;
    record.proudctIndex = json->productIndex;
    record.typeIndex = json->modelTypeIndex;
    record.modelIndex = json->modelIndex;
    record.categoryIndex = json->categoryIndex;
    // Without a current product the name and both flags keep the record's initial values, and the
    // product is still saved.
    if (json->currentProduct) {
        record.productName = json->currentProduct->ProductName;
        record.isCategoryAvailable = json->currentProduct->isCategoryAvailable;
        record.isFactorAvaialble = json->currentProduct->isFactorAvaiable;
    }
    const bool hasTypes = json->currentModelType && json->currentModelType->IsTypeAvaiable;
    record.isTypeAvailable = hasTypes;
    // The type name is left empty unless the current model type has types.
    record.typeName = hasTypes ? json->ModelTypeName().value_or("") : "";
    record.ProductModelName = download_Ref.productModelName;
    record.download_Ref = download_Ref;
    // First into the package, so a stop while the list is saved cannot orphan it.
    std::string error;
    if (!OfflineManager::WritePackageRecord(record, &error))
        Debug::LogError("Download: the record of " + download_Ref.productModelName +
                        " could not be kept in its package: " + error);
    // Runs even when the record could not be written into the package, so the product is still
    // added to the saved list.
    saved->AddProduct(record, download_Ref.productModelName);
}

// An updated package can end up here too. By then installed_ is empty and download_Ref names the
// installed place, so RetryBut removes the package that was swapped in and returns to model
// selection.
void AssertBundleDownloadManager::BundleDidNotOpen() {
    // A freshly downloaded package that does not open is removed with its saved product, so the
    // next proceed downloads it afresh instead of opening the same broken bundle.
    if (OfflineManager* saved = OfflineManager::Instance())
        saved->RemoveProduct(download_Ref.productModelName);
    StopDownload();
    RetryBut();
    if (DownloadProgressBarPanelUI* panel = Progress()) panel->Hide();
}
