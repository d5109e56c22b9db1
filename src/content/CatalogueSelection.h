#pragma once

#include <concepts>
#include <optional>
#include <string>

#include "engine/Component.h"
#include "formats/CategoryVariant.h"
#include "formats/ModelType.h"
#include "formats/Product.h"

// A saved product's record, as far as restoring the selection needs it: the catalogue positions
// it was downloaded from.
template <class T>
concept SavedCatalogueSelection = requires(const T& s) {
    { s.proudctIndex } -> std::convertible_to<int>;
    { s.factorIndex } -> std::convertible_to<int>;
    { s.categoryIndex } -> std::convertible_to<int>;
    { s.modelIndex } -> std::convertible_to<int>;
    { s.typeIndex } -> std::convertible_to<int>;
};

// The catalogue manager (JsonManager, above the package store in the app) as downloads and saved
// products see it: the user's selection, the picture hosts and folders, and restoring a saved
// product's selection. JsonManager derives from this face; Current() is JsonManager::Instance().
class CatalogueSelection : public Behaviour {
public:
    // The live catalogue manager, or none.
    static CatalogueSelection* Current() { return lookup_ ? lookup_() : nullptr; }

    int productIndex = 0;
    int factorIndex = 0;
    int categoryIndex = 0;
    int modelIndex = 0;
    int modelTypeIndex = 0;
    std::optional<Product> currentProduct;
    std::optional<CategoryVariant> currentCategory;
    std::optional<ModelType> currentModelType;
    std::string imageBaseUrl;     // "ProductImgage/" of the storage bucket
    std::string positionBaseUrl;  // "PositionImage/" of the storage bucket

    // Restores a saved product's selection into the current catalogue. False (and the chosen
    // model none) when any of its positions no longer exists.
    template <SavedCatalogueSelection Saved>
    bool SetOffline_ProductData(const Saved& offlineProduct) {
        return RestoreSelection(offlineProduct.proudctIndex, offlineProduct.factorIndex,
                                offlineProduct.categoryIndex, offlineProduct.modelIndex,
                                offlineProduct.typeIndex);
    }
    virtual bool RestoreSelection(int proudctIndex, int savedFactorIndex, int savedCategoryIndex,
                                  int savedModelIndex, int typeIndex) = 0;

    virtual std::optional<std::string> ProductDisplayName() const = 0;
    virtual std::optional<std::string> ModelTypeName() const = 0;
    // Local picture folders (created when missing), ending in "/".
    virtual std::string GetProductImage_LocalDirectory() const = 0;
    virtual std::string GetPositionImage_LocalDirectory() const = 0;

protected:
    // Set by the catalogue manager when it comes alive.
    static inline CatalogueSelection* (*lookup_)() = nullptr;
};
