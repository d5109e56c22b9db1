#pragma once

#include <vector>

#include "formats/OfflineProductData.h"

// The saved-products file's root record: every saved product, oldest download first.
struct SavedProduct {
    std::vector<OfflineProductData> productList;

    template <class V>
    void Fields(V& v) {
        v("productList", productList);
    }

    bool operator==(const SavedProduct&) const = default;
};
