/*
 * Fetches the product catalogue, checks and parses it, and holds the user's path through it:
 * product, category or factor, model and type. The indices are the selection, while the current...
 * members are copies that the lookup methods refresh, so a changed index takes effect only after
 * its method has run. The order matters: product first, then category, then the model list, then
 * the model. FetchJSON drives the start: download to a file, read it, wait for the language, open
 * the first panel, check for an app update. Names, headers and addresses are derived from the
 * selection and come back as none when a part is missing.
 */
#include "catalogue/JsonManager.h"

#include <locale.h>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cwctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "catalogue/ImageDownload.h"
#include "codec/Json.h"
#include "content/AppHost.h"
#include "core/Debug.h"
#include "core/Result.h"
#include "device/Device.h"
#include "formats/LanguageEnum.h"
#include "kit/AppSettings.h"
#include "kit/Extensions.h"
#include "kit/FetchToFile.h"
#include "kit/FullScreenVideoPlayer.h"
#include "kit/MainPanelSwitcher.h"
#include "localisation/LanguageManager.h"
#include "localisation/LanguageTextHolder.h"
#include "localisation/NotificationUIManager.h"
#include "storage/FileSystem.h"
#include "ui/Text.h"
#include "video/MediaPlayer.h"

namespace {

// Gives null for an index outside the list, so callers need no range checks of their own. The
// pointer leads into the list and goes stale when the list is replaced, which is why selections
// are kept as copies.
template <class T>
const T* At(const std::vector<T>& list, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
    return &list[static_cast<std::size_t>(index)];
}

// The factor-dependent category's factor that lists the model at `modelIndex` of the category's
// concatenated model list.
const Factor* FactorListingModel(const CategoryVariant& category, int modelIndex) {
    if (modelIndex < 0) return nullptr;
    std::size_t remaining = static_cast<std::size_t>(modelIndex);
    // Walks the factors, taking off each one's model count. With factors of 3 and 2 models, index
    // 4 is past the first (4 - 3 = 1) and falls in the second; index 5 runs off the end and gives
    // null.
    for (const Factor& f : category.FactorList) {
        if (remaining < f.ModelList.size()) return &f;
        remaining -= f.ModelList.size();
    }
    return nullptr;
}

// glibc's C.UTF-8 carries the Unicode case tables; a locale object of our own leaves the process
// locale alone.
locale_t CaseLocale() {
    // Made once and kept for the life of the process. It is null if the locale cannot be made, and
    // ToUpperText then changes ASCII letters only.
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

// --- selection ---

const Product* JsonManager::SelectedProduct() const {
    // Looks the product up by productIndex on each call, so it follows a newly read catalogue,
    // unlike the currentProduct copy, which stays as it was until GetCurrentProductData runs
    // again.
    return At(productModule.ProductList, productIndex);
}

// Selects as well as reads: the index is stored even when it is out of range, and the product
// copies are then none. Category, factor and model indices are left alone, so the caller sets
// those itself.
std::optional<Product> JsonManager::GetCurrentProductData(int index) {
    // A model chosen under the previous product must not supply names for this one.
    currentModelType.reset();
    productIndex = index;
    const Product* product = At(productModule.ProductList, index);
    // Pictures are matched to products by position; a product past the end of the picture list
    // simply has no picture data.
    const ProductRefData* refData = At(productRefList, index);
    currentProduct = product ? std::optional<Product>(*product) : std::nullopt;
    currentProductRefData = refData ? std::optional<ProductRefData>(*refData) : std::nullopt;
    return currentProduct;
}

// Also refreshes currentCategory, which ResolveFactor, GetProductList and the video address read.
// It has to run after categoryIndex or the product changes, or those go on using the old category.
std::optional<std::string> JsonManager::GetCurrentCategoryName() {
    const Product* product = SelectedProduct();
    const CategoryVariant* category = product ? At(product->CategoryList, categoryIndex) : nullptr;
    if (!category) {
        currentCategory.reset();
        return std::nullopt;
    }
    currentCategory = *category;
    return currentCategory->categoryName;
}

// Finds the factor for the present selection and stores a copy in currentFactor. A product with
// categories takes the category route; without them, factorIndex picks from the product's own
// factor list.
std::optional<Factor> JsonManager::ResolveFactor() {
    const Product* product = SelectedProduct();
    if (!product) {
        currentFactor.reset();
        return std::nullopt;
    }
    if (product->isCategoryAvailable) {
        // Needs an earlier GetCurrentCategoryName, since this method does not set the category
        // itself.
        if (!currentCategory) {
            currentFactor.reset();
            return std::nullopt;
        }
        // Categories that list their models directly have no factor to resolve.
        if (!currentCategory->isFactorDependent) return currentFactor;
        const CategoryVariant* category = At(product->CategoryList, categoryIndex);
        // factorIndex is only set by the factor panel, which a factor-dependent category skips:
        // whatever it holds was left by another product. The factor is the chosen model's.
        const Factor* factor = category ? FactorListingModel(*category, modelIndex) : nullptr;
        currentFactor = factor ? std::optional<Factor>(*factor) : std::nullopt;
        return currentFactor;
    }
    const Factor* factor = At(product->FactorList, factorIndex);
    currentFactor = factor ? std::optional<Factor>(*factor) : std::nullopt;
    return currentFactor;
}

// Resolves the factor again on each call, so the name follows the indices and is not read from an
// old currentFactor.
std::optional<std::string> JsonManager::GetCurrentFactorName() {
    auto factor = ResolveFactor();
    if (!factor) return std::nullopt;
    return factor->FactorName;
}

std::optional<std::string> JsonManager::GetCurrentFactorDisplayName() {
    auto factor = ResolveFactor();
    if (!factor) return std::nullopt;
    return factor->FactorDisplayName;
}

// Builds the model list that modelIndex counts in. The source is the chosen factor, the chosen
// category or the product itself, tested in that order.
std::optional<std::vector<ModelType>> JsonManager::GetProductList() {
    // Cleared first, so that after a failure UpdateCurrentModelType finds no model instead of one
    // from the previous list.
    currentModelTypeList.clear();
    if (!currentProduct) return std::nullopt;
    if (currentProduct->isFactorAvaiable) {
        const Factor* factor = At(currentProduct->FactorList, factorIndex);
        if (!factor) return std::nullopt;
        currentModelTypeList = factor->ModelList;
    } else if (currentProduct->isCategoryAvailable) {
        if (!currentCategory) return std::nullopt;
        if (currentCategory->isFactorDependent) {
            // The models of the factors are joined in list order. FactorListingModel undoes
            // exactly this, so a change of order here, or a filter, would make it name the wrong
            // factor.
            for (const Factor& f : currentCategory->FactorList)
                currentModelTypeList.insert(currentModelTypeList.end(), f.ModelList.begin(),
                                            f.ModelList.end());
        } else {
            currentModelTypeList = currentCategory->ModelList;
        }
    } else {
        currentModelTypeList = currentProduct->ModelList;
    }
    return currentModelTypeList;
}

// Copies the model at modelIndex out of the list GetProductList built last, so that must have run
// for the present selection. Without a model, the tools and picture are cleared along with it;
// with one, currentModelSpr is left as it is.
std::optional<ModelType> JsonManager::UpdateCurrentModelType() {
    const ModelType* model = At(currentModelTypeList, modelIndex);
    if (!model) {
        currentModelType.reset();
        currentToolsDetails.reset();
        currentModelSpr.reset();
        return std::nullopt;
    }
    currentModelType = *model;
    currentToolsDetails = ProductToolsFromName(model->ModelToolsGroupName);
    // An empty name gives no tools group; a misspelt one is a catalogue fault worth a line.
    if (!currentToolsDetails && !model->ModelToolsGroupName.empty())
        Debug::LogError("Catalogue: model " + model->ModelName + " names no known tools group: \"" +
                        model->ModelToolsGroupName + "\"");
    return currentModelType;
}

// None means that no model is chosen or that the model has no types; a model flagged as having
// types may still return an empty list.
std::optional<std::vector<ModelType>> JsonManager::GetModelTypeList() const {
    if (!currentModelType || !currentModelType->IsTypeAvaiable) return std::nullopt;
    return currentModelType->ModelTypeList;
}

// Replays a saved selection through the same lookups the panels use, and returns false at the
// first step that no longer fits the catalogue. The indices are already overwritten by then, so a
// failed restore does not bring the earlier selection back.
bool JsonManager::RestoreSelection(int proudctIndex, int savedFactorIndex, int savedCategoryIndex,
                                   int savedModelIndex, int typeIndex) {
    // The indices go in before any lookup, because the steps below read them from the members.
    modelIndex = savedModelIndex;
    modelTypeIndex = typeIndex;
    factorIndex = savedFactorIndex;
    categoryIndex = savedCategoryIndex;
    auto product = GetCurrentProductData(proudctIndex);
    if (!product) return false;
    // Comes before GetProductList, which reads the currentCategory set here.
    if (product->isCategoryAvailable && !GetCurrentCategoryName()) return false;
    if (!GetProductList()) return false;
    if (product->isFactorAvaiable && !GetCurrentFactorName()) return false;
    auto model = UpdateCurrentModelType();
    if (!model) return false;
    // A type position the model no longer has would name a package that does not exist.
    if (model->IsTypeAvaiable && !At(model->ModelTypeList, modelTypeIndex)) {
        // Without a current model, the model and type names come back as none, so the rejected
        // selection cannot be used to build them.
        currentModelType.reset();
        return false;
    }
    // The picture of the model chosen last from the model list is not this one's: show the
    // stored picture the download saved, or the placeholder.
    currentModelSpr.reset();
    if (auto path = ImageDownload::LocalPicturePath(model->ModelImageName))
        if (AppHost* app = AppHost::Current()) currentModelSpr = app->LoadImage_FromLocal(*path);
    return true;
}

// --- names ---

std::optional<std::string> JsonManager::ProductName() const {
    const Product* product = SelectedProduct();
    if (!product) return std::nullopt;
    return product->ProductName;
}

std::optional<std::string> JsonManager::ProductDisplayName() const {
    const Product* product = SelectedProduct();
    if (!product) return std::nullopt;
    return product->ProductDisplayName;
}

std::optional<std::string> JsonManager::ModelName() const {
    if (!currentModelType) return std::nullopt;
    return currentModelType->ModelName;
}

std::optional<std::string> JsonManager::ModelDisplayName() const {
    if (!currentModelType) return std::nullopt;
    return currentModelType->ModelDisplayName;
}

// A type is itself a ModelType entry, so its name is in the same ModelName field a model uses.
std::optional<std::string> JsonManager::ModelTypeName() const {
    if (!currentModelType) return std::nullopt;
    const ModelType* type = At(currentModelType->ModelTypeList, modelTypeIndex);
    if (!type) return std::nullopt;
    return type->ModelName;
}

// Puts the product's name in front when the models are grouped by factor: product "Ardrel" and
// model "M2" give "Ardrel M2". Otherwise the model's display name stands alone.
std::optional<std::string> JsonManager::ModelName_ContentScreen() const {
    const Product* product = SelectedProduct();
    if (!product || !currentModelType) return std::nullopt;
    bool byFactor = product->isFactorAvaiable;
    if (!byFactor && product->isCategoryAvailable) {
        if (!currentCategory) return std::nullopt;
        byFactor = currentCategory->isFactorDependent;
    }
    if (byFactor) return product->ProductDisplayName + " " + currentModelType->ModelDisplayName;
    return currentModelType->ModelDisplayName;
}

// Builds the folder address from the internal names, not the display names: product "Ardrel" with
// factor "Tower" gives videoBaseUrl followed by "Ardrel_Tower/". If a needed category or factor is
// missing, there is no address at all, instead of one for the wrong folder.
std::optional<std::string> JsonManager::SetCurrentProductVideo_SourceURL() {
    const Product* product = SelectedProduct();
    if (!product) return std::nullopt;
    std::string url = videoBaseUrl + Extensions::RemoveWhitespace(product->ProductName);
    if (product->isFactorAvaiable) {
        auto factor = GetCurrentFactorName();
        if (!factor) return std::nullopt;
        url += "_" + Extensions::RemoveWhitespace(*factor);
    }
    if (product->isCategoryAvailable) {
        if (!currentCategory) return std::nullopt;
        // Only a factor-dependent category adds a part to the address; its factor is worked out
        // from the chosen model.
        if (currentCategory->isFactorDependent) {
            auto factor = GetCurrentFactorName();
            if (!factor) return std::nullopt;
            url += "_" + Extensions::RemoveWhitespace(*factor);
        }
    }
    return url + "/";
}

std::optional<std::string> JsonManager::SeriesHeaderText() const {
    auto name = ProductDisplayName();
    if (!name) return std::nullopt;
    return *name + " Series";
}

std::optional<std::string> JsonManager::TypesHeaderText() const {
    auto name = ModelDisplayName();
    if (!name) return std::nullopt;
    return *name + " Types";
}

// Not const, because finding the name refreshes currentFactor.
std::optional<std::string> JsonManager::FactorHeaderText() {
    auto name = GetCurrentFactorDisplayName();
    if (!name) return std::nullopt;
    return ToUpperText(*name);
}

std::optional<std::string> JsonManager::CategoryHeaderText() {
    auto name = GetCurrentCategoryName();
    if (!name) return std::nullopt;
    return ToUpperText(*name);
}

// Works one code point at a time, so a multi-byte letter is never split: "é" (U+00E9) becomes "É"
// (U+00C9). The mapping is one to one, so a letter whose capital form needs two characters, such
// as "ß", stays as it is.
std::string JsonManager::ToUpperText(std::string_view utf8) {
    locale_t loc = CaseLocale();
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        std::size_t n = Extensions::DecodeUtf8(utf8, i, cp);
        if (n == 0) {
            out.push_back(utf8[i++]);  // not UTF-8: kept as it is
            continue;
        }
        char32_t upper = cp;
        // ASCII is done by arithmetic and works without the locale: 'a' is 97, and 97 - 32 is 65,
        // 'A'.
        if (cp < 0x80)
            upper = (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
        else if (loc)
            upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc));
        Extensions::AppendUtf8(out, upper);
        i += n;
    }
    return out;
}

// --- fetch ---

// A catalogue is an object with a product list; anything else (a language file, an error page
// that happens to be JSON, a cut-off body) is refused whole. Inside it, a value of the wrong type
// only costs that value: it reads as absent, with one line saying where it was.
namespace {
// The models and types of a product, form factor, category or model, and below it.
std::size_t CountModels(const std::vector<ModelType>& models) {
    // Counts the entries at this level and then those nested in each one, so a model with 3 plain
    // types counts as 4.
    std::size_t count = models.size();
    for (const ModelType& model : models) count += CountModels(model.ModelTypeList);
    return count;
}
std::size_t CountModels(const std::vector<Factor>& factors) {
    std::size_t count = 0;
    for (const Factor& factor : factors) count += CountModels(factor.ModelList);
    return count;
}
// Adds up the product's own models, its factors and its categories whatever its availability flags
// say, since the limit concerns what is held in memory, not what is shown.
std::size_t CountModels(const Product& product) {
    std::size_t count = CountModels(product.ModelList) + CountModels(product.FactorList);
    for (const CategoryVariant& category : product.CategoryList)
        count += CountModels(category.ModelList) + CountModels(category.FactorList);
    return count;
}
}  // namespace

// The size is checked before parsing, so oversized text costs no parsing work; the number of
// models can only be checked afterwards. Warnings are logged before the result is looked at, so
// they also appear for a catalogue that is refused.
Result<ProductModule> JsonManager::ParseCatalogue(std::string_view text) {
    if (text.size() > kMaxCatalogueBytes)
        return Fail("the catalogue is " + std::to_string(text.size()) + " bytes, more than the " +
                    std::to_string(kMaxCatalogueBytes >> 20) + " MiB a catalogue may have");
    // Handed to the tolerant parser because a missing or mistyped ProductList would otherwise be
    // just another absent value and give an empty catalogue.
    const auto hasProductList = [](const JsonTopLevel& top) -> Result<void> {
        if (top.document != JsonKind::Object || top.Member("ProductList") != JsonKind::Array)
            return Fail("no ProductList at the top level");
        return Result<void>::Ok();
    };
    std::vector<std::string> warnings;
    std::string error;
    auto catalogue = JsonUtility::FromJsonTolerant<ProductModule>(text, warnings, &error, hasProductList);
    for (const std::string& warning : warnings) Debug::Log("Catalogue: " + warning);
    if (!catalogue) return Fail(error);
    std::size_t models = 0;
    for (const Product& product : catalogue->ProductList) models += CountModels(product);
    if (models > kMaxCatalogueModels)
        return Fail("the catalogue lists " + std::to_string(models) + " models and types, more than the " +
                    std::to_string(kMaxCatalogueModels) + " a catalogue may have");
    return std::move(*catalogue);
}

std::string JsonManager::ApplicationVersion() {
    return Application::version();
}

void JsonManager::Start() {
    if (!IsRegistered()) return;
    ApplySettings();
}

// Derives the addresses from the settings and can be run again after they change. The parts are
// joined without a separator, so the bucket address has to end in a slash.
void JsonManager::ApplySettings() {
    jsonLocalPath = FileSystem::DataFile("/ProductsData.json").string();
    const std::string bucket = AppSettings::StorageBucketUrl();
    // The app version is part of the file name, so each version reads its own catalogue: version
    // 1.4 asks for ProductsData_v1.4.json.
    catalogueUrl = bucket + "ProductsData_v" + ApplicationVersion() + ".json";
    videoBaseUrl = AppSettings::ClipHostUrl();
    imageBaseUrl = bucket + "ProductImgage/";
    positionBaseUrl = bucket + "PositionImage/";
    // Only the bucket is required here; a non-empty missingSetting makes FetchJSON stop before any
    // request.
    missingSetting = bucket.empty() ? AppSettings::kStorageBucketUrl : "";
    settingsApplied = true;
}

// Reads the stored file. A file that is not there returns false without a log line.
bool JsonManager::ReadProduct_Details() {
    if (!FileSystem::FileExists(jsonLocalPath)) return false;
    std::string error;
    // Refused before it is read: a file far past the limit is never held in memory.
    std::error_code ec;
    // If the size cannot be found, reading goes ahead, and the read reports its own error.
    if (auto size = std::filesystem::file_size(jsonLocalPath, ec); !ec && size > kMaxCatalogueBytes) {
        Debug::LogError("Catalogue: the file is not a catalogue: the catalogue is " + std::to_string(size) +
                        " bytes, more than the " + std::to_string(kMaxCatalogueBytes >> 20) +
                        " MiB a catalogue may have");
        return false;
    }
    auto bytes = FileSystem::ReadAllBytes(jsonLocalPath, &error);
    if (!bytes) {
        Debug::LogError("Catalogue: cannot read " + jsonLocalPath + ": " + error);
        return false;
    }
    return ReadProduct_Details(*bytes);
}

// Also takes a downloaded body that never reached the disk, so the size limit is checked here as
// well as on the file.
bool JsonManager::ReadProduct_Details(const std::string& bytes) {
    if (bytes.size() > kMaxCatalogueBytes) {
        Debug::LogError("Catalogue: the file is not a catalogue: the catalogue is " +
                        std::to_string(bytes.size()) + " bytes, more than the " +
                        std::to_string(kMaxCatalogueBytes >> 20) + " MiB a catalogue may have");
        return false;
    }
    auto parsed = ParseCatalogue(bytes);
    if (!parsed) {
        Debug::LogError("Catalogue: the file is not a catalogue: " + parsed.ErrorText());
        return false;
    }
    // Replaced only after the whole text has been accepted; a refused catalogue leaves the
    // previous one in use.
    productModule = std::move(parsed).Value();
    return true;
}

Task JsonManager::FetchJSON() {
    // One fetch at a time: a second call ends here and leaves the running one to finish the job.
    if (isFetching) co_return;
    if (!settingsApplied) ApplySettings();
    if (!missingSetting.empty()) {
        ShowMissingSetting();
        co_return;
    }
    isFetching = true;
    // The task may run on another manager and outlive this one.
    Ref<JsonManager> self(this);
    // Clears the flag however the task ends, whether by an early return or by being destroyed
    // while it waits. Without it, one failed fetch would block each later retry.
    struct FetchingFlag {
        Ref<JsonManager> owner;
        ~FetchingFlag() {
            if (JsonManager* m = owner.get()) m->isFetching = false;
        }
    } fetching{self};

    bool stored = false;
    std::string body;
    // Both results are locals of the task, so they stay valid across the wait even if the manager
    // is destroyed meanwhile.
    co_await FetchToFile(catalogueUrl, jsonLocalPath, "Catalogue", stored, &body);
    // Checked after each wait, before any member is touched, because the manager may have gone in
    // the meantime.
    if (!self) co_return;
    // A catalogue that arrived but cannot be kept (a full disk) still serves this run.
    const bool read = stored ? ReadProduct_Details() : !body.empty() && ReadProduct_Details(body);
    // Covers a failed download as well as a catalogue that arrived but was refused; both offer the
    // same retry.
    if (!read) {
        ShowConnectionError();
        co_return;
    }
    // The first panel opens in the chosen language: the language fetch started beside this one
    // settles first.
    if (LanguageManager* language = LanguageManager::Instance()) {
        co_await language->WaitForLanguageData();
        if (!self) co_return;
    }
    // Cleared before the panel opens and not left to the end of the task, so that code run by
    // EnableAppPanel or CheckAppUpdate already sees the fetch as finished.
    isFetching = false;
    if (MainPanelSwitcher* panels = MainPanelSwitcher::Current())
        panels->EnableAppPanel();
    else
        Debug::LogError("Catalogue: no PanelManager_Main to show the first panel");
    // Runs after the panel is enabled, because the version to compare with comes from the
    // catalogue just read.
    CheckAppUpdate();
}

void JsonManager::RetryBut() {
    if (isFetching) return;
    StartCoroutine(FetchJSON());
}

void JsonManager::ShowMissingSetting() {
    // Without the bucket address every request would go to a bare file name; say what to set.
    const std::string message = "The setting " + missingSetting + " is not set.";
    Debug::LogError("Catalogue: " + message);
    Ref<JsonManager> self(this);
    NotificationUIManager::RaiseProblem("Catalogue", "Setting Missing", message, "Retry", [self] {
        if (JsonManager* m = self.get()) {
            // FetchJSON applies the settings only the first time, so the retry must read them
            // again or it would stop at the same missing setting.
            m->ApplySettings();
            m->RetryBut();
        }
    });
}

void JsonManager::ShowConnectionError() {
    // The button may be pressed long after this call, so the handler holds a Ref and does nothing
    // if the manager is gone.
    Ref<JsonManager> self(this);
    NotificationUIManager::RaiseInternetIssue("Catalogue", [self] {
        if (JsonManager* m = self.get()) m->RetryBut();
    });
}

// --- app update ---

bool JsonManager::AppUpdateStatus() const {
    if (!productModule.appVersionModule) return false;
    // A plain test for difference, with no ordering of version numbers; a catalogue without
    // version data never asks for an update.
    return ApplicationVersion() != productModule.appVersionModule->andoridVersion;
}

void JsonManager::CheckAppUpdate() {
    if (!productModule.appVersionModule) return;
    NotificationUIManager* notifications = NotificationUIManager::Instance.get();
    if (!notifications) {
        Debug::LogError("Catalogue: no NotificationUIManager for the update check");
        return;
    }
    if (!AppUpdateStatus()) {
        if (GameObject* popup = notifications->notificationMessageObject.get()) popup->SetActive(false);
        return;
    }
    Ref<JsonManager> self(this);
    notifications->SetNotification(
        LanguageEnum::PoopUpPanel_AppUpdate, "Upgrade Required",
        "You are using the previous version. Please click confirm to upgrade to our latest version.",
        "Confirm", [self] {
            if (JsonManager* m = self.get()) m->AppUpdate_ConfirmBut();
        });
}

// Opens the store page, then checks again, so the notice is raised anew as long as the running
// version still differs.
void JsonManager::AppUpdate_ConfirmBut() {
    if (productModule.appVersionModule)
        Application::OpenURL(productModule.appVersionModule->andoridStoreLink);
    CheckAppUpdate();
}

// --- local picture folders ---

std::string JsonManager::PictureDirectory(const char* leaf) {
    // The path ends in a slash so that callers can append a file name directly. The folder is
    // created on each request, so it is there again even if it was deleted while the app runs.
    std::string dir = FileSystem::persistentDataPath().string() + "/SupportFiles/" + leaf + "/";
    std::string error;
    // A folder that cannot be made shows up as failed picture writes; the path is still the path.
    if (!FileSystem::CreateDirectories(dir, &error))
        Debug::LogError("Catalogue: cannot create " + dir + ": " + error);
    return dir;
}

std::string JsonManager::GetProductImage_LocalDirectory() const {
    return PictureDirectory("ProductImage");
}

std::string JsonManager::GetPositionImage_LocalDirectory() const {
    return PictureDirectory("PositionImage");
}
