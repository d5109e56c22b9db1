/*
 * Builds the references that say where a model's package lies on disk, and unpacks, checks, opens
 * and removes those packages. A reference comes from a catalogue entry or is rebuilt from a saved
 * product, and is kept in download_Ref, which unpacking and bundle loading read, so it must name
 * the right package before either runs. File access to a package goes through ModelDirectory,
 * which turns a reference into a path or gives none. Opening goes from the stored digests to the
 * module data, the bundle and then its scene, with the bundle arriving through a callback. Damaged
 * content removes the package; a failure of the surroundings during loading leaves it on disk.
 */
#include "content/AssertBundleManager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "codec/Zip.h"
#include "content/AppHost.h"
#include "content/AssertBundleLoad.h"
#include "content/CatalogueSelection.h"
#include "content/DownloadProgressBarPanelUI.h"
#include "content/OfflineManager.h"
#include "content/PackageDigests.h"
#include "core/Debug.h"
#include "engine/AssetBundle.h"
#include "formats/ModelSourceData.h"
#include "kit/ConstantVariable.h"
#include "kit/Extensions.h"
#include "localisation/NotificationUIManager.h"
#include "storage/FileSystem.h"

namespace {

// Null while no store runs or no panel has been given to it, so callers test the result before
// using it.
DownloadProgressBarPanelUI* ProgressPanel() {
    AssertBundleManager* store = AssertBundleManager::Instance();
    return store ? store->progressPanel.get() : nullptr;
}

// The product picture folders, created when first asked for.
std::string PictureFolder(bool position) {
    if (CatalogueSelection* json = CatalogueSelection::Current())
        return position ? json->GetPositionImage_LocalDirectory() : json->GetProductImage_LocalDirectory();
    // Without a catalogue selection the path is put together here. It ends in "/" because callers
    // append the picture's file name directly.
    std::string dir = FileSystem::persistentDataPath().string() + "/SupportFiles/" +
                      (position ? "PositionImage" : "ProductImage") + "/";
    FileSystem::CreateDirectories(dir);
    return dir;
}

// The last "/"-separated segment of a stored path.
std::string LastSegment(const std::string& path) {
    // "a/b/M1.png" gives "M1.png", a path without a slash comes back whole, and one ending in a
    // slash gives an empty string.
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder name from a catalogue name, or empty when it is not one plain folder name.
std::string FolderName(std::string_view name) {
    // White space goes before the test, so "Model 1" passes as "Model1". Callers take the empty
    // result as a refusal.
    std::string folder = Extensions::RemoveWhitespace(name);
    return FileSystem::IsPlainName(folder) ? folder : std::string();
}

// For base "M1" the names are M1.zip, M1.corvex and M1Data.json. Other code picks them by position
// through Download_Ref::File, so their order must stay as it is.
void SetFileNames(Download_Ref& ref, const std::string& base) {
    ref.fileName = {base + ".zip", base + ".corvex", base + "Data.json"};
}

// An empty directory is the mark of a refused reference: ModelDirectory gives none for it, so
// presence test, unpacking, reading and deletion all stop there. The other fields stay filled in.
void Refuse(Download_Ref& ref, const std::string& what) {
    Debug::LogError("Package store: " + what + " gives no usable folder name; the package is refused.");
    ref.directory.clear();
}

}  // namespace

std::string AssertBundleManager::GetMainDirectory() {
    return FileSystem::persistentDataPath().string() + "/SupportFiles/" + kVersionFolderName;
}

// Besides returning the reference, this makes it the current one, and it selects the entry as the
// current model when none is selected yet.
Download_Ref AssertBundleManager::GetModelDownloadRef(const ModelType& modelType) {
    Download_Ref ref;
    CatalogueSelection* json = CatalogueSelection::Current();
    if (json && !json->currentModelType) json->currentModelType = modelType;
    // The owner is the selected model and modelType the entry asked for. They differ when the
    // entry is one of the model's types, and then the owner gives the outer folder and the
    // pictures.
    const ModelType& owner = json && json->currentModelType ? *json->currentModelType : modelType;

    const std::string base = Extensions::RemoveWhitespace(modelType.ModelName);
    SetFileNames(ref, base);
    // The doubled slash is part of the format: ModelDirectory compares a reference's directory
    // with the same "//" prefix and rejects one written with a single slash.
    const std::string root = GetMainDirectory() + "/" + "/";
    if (owner.IsTypeAvaiable) {
        // Model "Model 1" with type "Type A" gives the name " Model1 TypeA" and the folder
        // Model1/TypeA/. RebuildDownloadRef relies on the leading blank and on the blank between
        // the two parts.
        const std::string modelFolder = Extensions::RemoveWhitespace(owner.ModelName);
        ref.productModelName = " " + modelFolder + " " + base;
        ref.directory = root + modelFolder + "/" + base + "/";
        if (!FileSystem::IsPlainName(modelFolder) || !FileSystem::IsPlainName(base))
            Refuse(ref, "model \"" + owner.ModelName + "\", type \"" + modelType.ModelName + "\"");
    } else {
        // The prefix keeps the product name's own blanks: product "Pump X" with model "M1" gives
        // "Pump X M1". Where neither condition holds it stays empty and the name is " M1", with a
        // leading blank.
        std::string prefix;
        if (json && json->currentProduct) {
            const Product& product = *json->currentProduct;
            const bool factorDependent = product.isCategoryAvailable && json->currentCategory &&
                                         json->currentCategory->isFactorDependent;
            if (product.isFactorAvaiable || factorDependent) prefix = product.ProductName;
        }
        ref.productModelName = prefix + " " + base;
        ref.directory = root + base + "/";
        if (!FileSystem::IsPlainName(base)) Refuse(ref, "model \"" + modelType.ModelName + "\"");
    }
    ref.imagePath = PictureFolder(false) + owner.ModelImageName + ".png";
    ref.positionPath = PictureFolder(true) + owner.ModelPositionImageName + ".png";
    // Set for a refused reference too, so the current reference never keeps pointing at the
    // previously chosen package.
    download_Ref = ref;
    return ref;
}

// Of the stored paths only the file names and the last segments of the picture paths are used. The
// folders are worked out again under the present main directory, and the stored directory is not
// read.
Download_Ref AssertBundleManager::RebuildDownloadRef(bool isTypeAvailable,
                                                     const std::string& productModelName,
                                                     const std::string& typeName,
                                                     const Download_Ref& stored) {
    Download_Ref ref;
    ref.fileName = stored.fileName;
    ref.productModelName = stored.productModelName.empty() ? productModelName : stored.productModelName;
    const std::string root = GetMainDirectory() + "/" + "/";
    if (isTypeAvailable) {
        // " M1 TypeA": the model folder is the first piece, or the second when the name begins
        // with a blank.
        std::vector<std::string> pieces;
        // Cuts at single blanks and stops after two pieces. " M1 TypeA" gives "" and "M1", so the
        // second is taken; "M1 TypeA" gives "M1" and "TypeA", so the first is. With no blank left,
        // the piece runs to the end of the name.
        std::string::size_type start = 0;
        while (pieces.size() < 2) {
            auto blank = productModelName.find(' ', start);
            pieces.push_back(productModelName.substr(start, blank - start));
            if (blank == std::string::npos) break;
            start = blank + 1;
        }
        const std::string& piece = pieces[0].empty() && pieces.size() > 1 ? pieces[1] : pieces[0];
        const std::string modelFolder = FolderName(piece);
        const std::string typeFolder = FolderName(typeName);
        ref.directory = root + modelFolder + "/" + typeFolder + "/";
        if (modelFolder.empty() || typeFolder.empty())
            Refuse(ref, "saved product \"" + productModelName + "\"");
    } else {
        const std::string& archive = stored.File(Download_Ref::kArchive);
        // Without types the folder is the archive's name up to its first dot, so M1.zip leads to
        // M1/. A name without a dot is taken whole, and an empty one is refused below.
        const std::string modelFolder = FolderName(archive.substr(0, archive.find('.')));
        ref.directory = root + modelFolder + "/";
        if (modelFolder.empty()) Refuse(ref, "saved product \"" + productModelName + "\"");
    }
    // The stored file names are outside data too: each must be a plain name.
    for (const std::string& name : ref.fileName)
        if (!FileSystem::IsPlainName(name))
            Refuse(ref, "a file name of saved product \"" + productModelName + "\"");
    // Exactly the three names that SetFileNames writes are expected; a shorter or longer list is
    // refused even if each name is plain.
    if (ref.fileName.size() != 3) Refuse(ref, "the file list of saved product \"" + productModelName + "\"");
    ref.imagePath = PictureFolder(false) + LastSegment(stored.imagePath);
    ref.positionPath = PictureFolder(true) + LastSegment(stored.positionPath);
    download_Ref = ref;
    return ref;
}

// Accepts only the main directory, "//", one or two plain folder names and a closing slash. The
// main directory alone gives none, so DeletePackage cannot be led to remove the whole store.
std::optional<std::filesystem::path> AssertBundleManager::ModelDirectory(const Download_Ref& ref) {
    const std::string root = GetMainDirectory() + "//";
    const std::string& dir = ref.directory;
    if (dir.size() <= root.size() || dir.compare(0, root.size(), root) != 0 || dir.back() != '/')
        return std::nullopt;
    std::vector<std::string> pieces;
    // The closing slash is dropped before splitting, since it would otherwise add an empty last
    // piece that fails the plain-name test. "M1/TypeA/" becomes "M1/TypeA" and then two pieces.
    std::string rest = dir.substr(root.size(), dir.size() - root.size() - 1);
    std::string::size_type start = 0;
    while (true) {
        auto slash = rest.find('/', start);
        pieces.push_back(rest.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // Model folder and type folder are the deepest layout the two reference builders produce.
    if (pieces.size() > 2) return std::nullopt;
    for (const std::string& piece : pieces)
        if (!FileSystem::IsPlainName(piece)) return std::nullopt;
    return FileSystem::Confine(GetMainDirectory(), pieces);
}

// The bundle file alone stands for the package. The archive could not serve, because
// ExtractDataBase deletes it after unpacking.
bool AssertBundleManager::IsPackagePresent(const Download_Ref& ref) {
    auto dir = ModelDirectory(ref);
    if (!dir || !FileSystem::DirectoryExists(*dir)) return false;
    const std::string& bundle = ref.File(Download_Ref::kBundle);
    return FileSystem::IsPlainName(bundle) && FileSystem::FileExists(*dir / bundle);
}

Result<void> AssertBundleManager::DeletePackage(const Download_Ref& ref) {
    auto dir = ModelDirectory(ref);
    if (!dir) return Fail("the reference names no model directory");
    std::string error;
    if (!FileSystem::DeleteDirectoryRecursive(*dir, &error)) return Fail(error);
    return Result<void>::Ok();
}

// Works on download_Ref and unpacks into the model directory itself, beside the bundle and the
// module data.
Result<void> AssertBundleManager::ExtractDataBase() {
    auto fail = [](std::string reason) -> Result<void> {
        Debug::LogError("Package store: cannot unpack the archive: " + reason);
        return Fail(std::move(reason));
    };
    auto dir = ModelDirectory(download_Ref);
    const std::string& archiveName = download_Ref.File(Download_Ref::kArchive);
    if (!dir || !FileSystem::IsPlainName(archiveName)) return fail("the package has no model directory");
    const std::filesystem::path archive = *dir / archiveName;
    ZipExtractResult result = ZipExtract::ExtractFileTo(archive, *dir);
    // The archive goes whether or not unpacking succeeded. The outcome is already held in result,
    // so the error text is still there for the check that follows.
    FileSystem::Delete(archive);
    if (!result.ok) return fail(result.error);
    return Result<void>::Ok();
}

// Puts the parsed data into the application host, where it replaces that of the package opened
// before.
Result<void> AssertBundleManager::ReadModuleData(const Download_Ref& ref) {
    auto fail = [](std::string reason) -> Result<void> {
        Debug::LogError("Package store: " + reason);
        return Fail(std::move(reason));
    };
    auto dir = ModelDirectory(ref);
    const std::string& name = ref.File(Download_Ref::kModuleData);
    if (!dir || !FileSystem::IsPlainName(name)) return fail("the package has no module data file");
    if (!FileSystem::FileExists(*dir / name)) return fail("the module data file " + name + " is missing");
    AppHost* app = AppHost::Current();
    auto data = ModelSourceData::ReadFile((*dir / name).string());
    if (!data) {
        // An unreadable file empties the host's data, so the previous model's data is not shown
        // for this one. A missing file returns earlier and leaves the data as it was.
        if (app) app->modelSourceData = ModelSourceData{};
        return fail("the module data file " + name + " cannot be read: " + data.ErrorText());
    }
    if (!app) return fail("no application manager is running");
    app->modelSourceData = std::move(*data);
    return Result<void>::Ok();
}

// Returns before the bundle is open; the outcome arrives in the callback. The failure handlers
// read download_Ref as well, so it has to name the same package until loading has ended. An empty
// onFailure means the package was opened from disk.
void AssertBundleManager::LoadBundle(std::function<void()> onFailure) {
    AssertBundleLoad* loader = AssertBundleLoad::Instance();
    auto dir = ModelDirectory(download_Ref);
    const std::string& bundleName = download_Ref.File(Download_Ref::kBundle);
    if (!loader || !dir || !FileSystem::IsPlainName(bundleName)) {
        BundleFailed(!loader ? "no bundle loader is running" : "the package has no model directory",
                     onFailure);
        return;
    }
    // The bundle arrives on a later frame, when this manager may be gone. The callback therefore
    // holds a Ref and does nothing if it has become null.
    Ref<AssertBundleManager> self(this);
    auto done = [self, onFailure](std::shared_ptr<AssetBundle> bundle) {
        AssertBundleManager* manager = self.get();
        if (!manager) return;
        // A file that does not load as a bundle counts as damaged content, so the package is
        // removed. The failures below that go to BundleFailed keep it.
        if (!bundle) {
            manager->ContentDamaged("the content bundle does not load", onFailure);
            return;
        }
        AppHost* app = AppHost::Current();
        if (!app) {
            // No host can take the bundle over, so it is unloaded here before the failure is
            // reported.
            bundle->Unload(true);
            manager->BundleFailed("no application manager is running", onFailure);
            return;
        }
        // The host holds the bundle before the scene is asked for. If the scene is refused, the
        // reference is taken back first and the bundle unloaded after it, so the host is not left
        // with an unloaded bundle.
        app->moduleBundle = bundle;
        // Failures once the procedure scene is on its way come back here too.
        auto openFailed = [self, onFailure](const std::string& reason, bool contentDamaged) {
            AssertBundleManager* m = self.get();
            if (!m) return;
            // The reporter of the failure decides whether the content is at fault, and with that
            // whether the package is removed or kept.
            if (contentDamaged)
                m->ContentDamaged(reason, onFailure);
            else
                m->BundleFailed(reason, onFailure);
        };
        if (!app->LoadModuleUIScene(ConstantVariable::bundleSceneName, openFailed)) {
            app->moduleBundle.reset();
            bundle->Unload(true);
            manager->BundleFailed(
                std::string("the scene ") + ConstantVariable::bundleSceneName + " cannot be loaded",
                onFailure);
        }
    };
    loader->StartCoroutine(loader->FetchFileFromLocal_Stream((*dir / bundleName).string(), done));
}

// True means only that loading has begun; later failures reach the user through ContentDamaged or
// BundleFailed. False means the package was handed to PackageDamaged.
bool AssertBundleManager::OpenPackage(const Download_Ref& ref) {
    download_Ref = ref;
    // A reference without a model directory skips the digest check, and ReadModuleData then fails
    // with the reason.
    if (auto dir = ModelDirectory(ref)) {
        if (auto checked = PackageDigests::VerifyStored(*dir); !checked) {
            PackageDamaged(ref, "stored", checked.ErrorText());
            return false;
        }
    }
    if (auto read = ReadModuleData(ref); !read) {
        PackageDamaged(ref, "stored", read.ErrorText());
        return false;
    }
    // Shown only after both checks have passed, so their early returns have no loading screen to
    // take down. Later failures hide it.
    if (DownloadProgressBarPanelUI* panel = ProgressPanel()) panel->LoadingScreen();
    LoadBundle();
    return true;
}

// Removes the files first, then the saved product, then tells the user. A folder that cannot be
// deleted is only logged, and the remaining steps still run. The stage word, "stored" or
// "downloaded", goes into both the log and the pop-up.
void AssertBundleManager::PackageDamaged(const Download_Ref& ref, const std::string& stage,
                                         const std::string& reason) {
    Debug::LogError("Package store: the " + stage + " files of " + ref.productModelName + " are damaged (" +
                    reason + "); the package is removed");
    if (auto dir = ModelDirectory(ref); dir && FileSystem::Exists(*dir))
        if (auto removed = DeletePackage(ref); !removed)
            Debug::LogError("Package store: cannot remove " + dir->string() + ": " + removed.ErrorText());
    // The saved entry goes with the files, so the list does not offer a package that has been
    // removed.
    if (OfflineManager* saved = OfflineManager::Instance(); saved && saved->Find(ref.productModelName))
        saved->RemoveProduct(ref.productModelName);
    // Product-model names of models without a product prefix begin with a blank.
    const std::string name = ref.productModelName.substr(
        std::min(ref.productModelName.find_first_not_of(' '), ref.productModelName.size()));
    if (NotificationUIManager* notifications = NotificationUIManager::Instance.get())
        notifications->SetNotificationText("Damaged Download",
                                           "The " + stage + " files of " + name +
                                               " are damaged and have been removed. Please download the "
                                               "model again.",
                                           "Ok", [] {});
}

void AssertBundleManager::ContentDamaged(const std::string& reason, const std::function<void()>& onFailure) {
    Debug::LogError("Package store: cannot open " + download_Ref.productModelName + ": " + reason);
    if (DownloadProgressBarPanelUI* panel = ProgressPanel()) panel->Hide();
    // A fresh download passes onFailure; a package opened from disk was stored earlier. The
    // reference is taken first: the panel onFailure returns to makes its own references current.
    const Download_Ref ref = download_Ref;
    const bool fresh = static_cast<bool>(onFailure);
    // The caller's own handling comes before the removal, so the damage pop-up is raised after the
    // panel it returns to.
    if (onFailure) onFailure();
    PackageDamaged(ref, fresh ? "downloaded" : "stored", reason);
}

// For failures that do not show the content to be bad, such as no running loader or host. Files
// and saved product stay, so the same package can be opened again without a new download.
void AssertBundleManager::BundleFailed(const std::string& reason, const std::function<void()>& onFailure) {
    Debug::LogError("Package store: cannot open " + download_Ref.productModelName + ": " + reason);
    if (DownloadProgressBarPanelUI* panel = ProgressPanel()) panel->Hide();
    if (onFailure) onFailure();
    // The button only closes the pop-up: the panel underneath lets the user try again or delete.
    NotificationUIManager::RaiseInternetIssue("AssertBundleManager", [] {});
}
