#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/ProductRefData.h"
#include "content/CatalogueSelection.h"
#include "core/Result.h"
#include "engine/Task.h"
#include "engine/Texture.h"
#include "formats/CategoryVariant.h"
#include "formats/Factor.h"
#include "formats/ModelType.h"
#include "formats/Product.h"
#include "formats/ProductModule.h"
#include "formats/ProductTools_enum.h"
#include "kit/Singleton.h"

// The catalogue manager: fetches the catalogue at every start, keeps it for the run, holds the
// user's selection as indices and resolved records, and answers every name, path and URL question
// about the selection. Also runs the app-update check.
//
// Selection records are copies taken from `productModule` when they are resolved. A lookup whose
// indices fall outside the catalogue (a saved product's positions in a catalogue that has changed
// since, an index left over from another product) resolves to none instead of failing, and clears
// the record it would have resolved, so nothing stale is mistaken for the selection.
// Downloads and saved products reach it through its face, CatalogueSelection.
class JsonManager : public Singleton<JsonManager, CatalogueSelection> {
    FX_COMPONENT(JsonManager)
public:
    // The face answers with this class's instance from the first copy made on.
    JsonManager() {
        lookup_ = [] { return static_cast<CatalogueSelection*>(JsonManager::Instance()); };
    }
    // --- fields ---
    std::string jsonLocalPath;  // persistent data directory + "/ProductsData.json"
    ProductModule productModule;
    std::optional<Factor> currentFactor;
    std::vector<ModelType> currentModelTypeList;
    std::optional<ProductRefData> currentProductRefData;
    std::string catalogueUrl;                    // the release's catalogue file on the storage bucket
    std::string videoBaseUrl;                    // root of the clip host
    std::vector<ProductRefData> productRefList;  // scene data, one per catalogue product
    std::shared_ptr<Sprite> currentModelSpr;
    // None when the chosen model names no known tools group.
    std::optional<ProductTools_enum> currentToolsDetails;

    // --- fetch ---
    // Fetches the catalogue, stores it as received, parses it, then shows the first panel and runs
    // the update check. Any failure (no answer, an HTTP error, a body that is not a catalogue, a
    // store that cannot be written) raises the "Internet Connection Error" pop-up whose "Retry"
    // runs RetryBut; the logo stays and the previous catalogue, if any, stays in use.
    Task FetchJSON();
    // Starts FetchJSON again (does nothing while a fetch is under way).
    void RetryBut();
    // Parses the stored file into productModule when it exists; true when it held a catalogue.
    // On failure productModule is left as it was.
    bool ReadProduct_Details();
    // The catalogue from `bytes` as fetched, when it could not be stored: refused past the size
    // limit or when it is not a catalogue, like the stored file.
    bool ReadProduct_Details(const std::string& bytes);
    // Takes the catalogue and picture URLs from the app settings and the local path from the
    // persistent data directory. Runs on the first frame, and before a fetch when it has not yet.
    void ApplySettings();
    bool IsFetching() const { return isFetching; }

    // --- app update ---
    void CheckAppUpdate();
    // True when the running version differs in any way from the catalogue's andoridVersion.
    bool AppUpdateStatus() const;
    void AppUpdate_ConfirmBut();
    // The version string the update check compares (the build's).
    static std::string ApplicationVersion();
    // The largest catalogue the app takes: bytes of the file, and models and types counted over
    // every product, form factor and category. Past either it is refused whole with a clear reason
    // (and the previous catalogue stays), rather than exhausting memory building its panels.
    static constexpr std::size_t kMaxCatalogueBytes = std::size_t(16) << 20;
    static constexpr std::size_t kMaxCatalogueModels = 20000;
    // The catalogue in `text`: an object with a product list within the limits above; anything else
    // is refused whole with the reason. Inside it a value of the wrong type reads as absent, with one
    // line saying where.
    static Result<ProductModule> ParseCatalogue(std::string_view text);

    // --- selection ---
    // Chooses product `index`: clears the chosen model, resolves currentProduct and
    // currentProductRefData. None when the catalogue has no such product.
    std::optional<Product> GetCurrentProductData(int index);
    // Resolves currentCategory from categoryIndex; its categoryName.
    std::optional<std::string> GetCurrentCategoryName();
    // Resolves currentFactor (from the product's factors, or the factor-dependent category's);
    // its FactorName / FactorDisplayName.
    std::optional<std::string> GetCurrentFactorName();
    std::optional<std::string> GetCurrentFactorDisplayName();
    // Builds currentModelTypeList, the models the model selection panel lists (cleared on none).
    std::optional<std::vector<ModelType>> GetProductList();
    // Takes currentModelTypeList[modelIndex] as the chosen model.
    std::optional<ModelType> UpdateCurrentModelType();
    // The chosen model's types when it has them.
    std::optional<std::vector<ModelType>> GetModelTypeList() const;
    void UpdateFactorIndex(int index) { factorIndex = index; }
    void UpdateCategoryIndex(int index) { categoryIndex = index; }
    void UpdateModelIndex(int index) { modelIndex = index; }
    void UpdateModelTypeIndex(int index) { modelTypeIndex = index; }

    // Restores a saved product's selection (SetOffline_ProductData, on the face).
    bool RestoreSelection(int proudctIndex, int savedFactorIndex, int savedCategoryIndex, int savedModelIndex,
                          int typeIndex) override;

    // --- names ---
    std::optional<std::string> ProductName() const;
    std::optional<std::string> ProductDisplayName() const override;
    std::optional<std::string> ModelName() const;
    std::optional<std::string> ModelDisplayName() const;
    std::optional<std::string> ModelTypeName() const override;
    // Title of the step screen: product and model display names for products grouped by form
    // factor (directly or through a factor-dependent category), the model's alone otherwise.
    std::optional<std::string> ModelName_ContentScreen() const;
    // The clip directory of the selection: videoBaseUrl + product name (+ "_" + factor name) + "/",
    // names without white space.
    std::optional<std::string> SetCurrentProductVideo_SourceURL();
    // Headers shown by the selection panels.
    std::optional<std::string> SeriesHeaderText() const;  // ProductDisplayName + " Series"
    std::optional<std::string> TypesHeaderText() const;   // chosen model's ModelDisplayName + " Types"
    std::optional<std::string> FactorHeaderText();        // FactorDisplayName upper-cased
    std::optional<std::string> CategoryHeaderText();      // categoryName upper-cased
    // Upper case by Unicode's simple mapping (names are shown upper-cased in headers).
    static std::string ToUpperText(std::string_view utf8);

    // --- local picture folders (created when missing), ending in "/" ---
    std::string GetProductImage_LocalDirectory() const override;
    std::string GetPositionImage_LocalDirectory() const override;

protected:
    void Start() override;

private:
    void ShowConnectionError();
    void ShowMissingSetting();
    const Product* SelectedProduct() const;
    std::optional<Factor> ResolveFactor();
    static std::string PictureDirectory(const char* leaf);

    bool settingsApplied = false;
    std::string missingSetting;  // the settings key without which nothing can be fetched
    bool isFetching = false;
};
