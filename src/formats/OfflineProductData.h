#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/Download_Ref.h"

// One saved product: a model whose content package was downloaded, with the catalogue selection
// that leads to it. Stored in the saved-products file, so the members and their order are that
// file's format. factorName and productImagePath are never filled and are stored as nulls.
struct OfflineProductData {
    std::string ProductModelName;
    std::string productName;
    std::optional<std::string> factorName;
    std::string typeName;
    std::int32_t proudctIndex = 0;
    std::int32_t factorIndex = 0;
    std::int32_t typeIndex = 0;
    std::int32_t modelIndex = 0;
    bool isFactorAvaialble = false;
    bool isTypeAvailable = false;
    Download_Ref download_Ref;
    bool isCategoryAvailable = false;
    std::optional<std::string> productImagePath;
    std::int32_t categoryIndex = 0;

    template <class V>
    void Fields(V& v) {
        v("ProductModelName", ProductModelName);
        v("productName", productName);
        v("factorName", factorName);
        v("typeName", typeName);
        v("proudctIndex", proudctIndex);
        v("factorIndex", factorIndex);
        v("typeIndex", typeIndex);
        v("modelIndex", modelIndex);
        v("isFactorAvaialble", isFactorAvaialble);
        v("isTypeAvailable", isTypeAvailable);
        v("download_Ref", download_Ref);
        v("isCategoryAvailable", isCategoryAvailable);
        v("productImagePath", productImagePath);
        v("categoryIndex", categoryIndex);
    }

    bool operator==(const OfflineProductData&) const = default;
};
