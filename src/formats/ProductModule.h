#pragma once

#include <optional>
#include <vector>

#include "formats/AppVersionModule.h"
#include "formats/Product.h"

// The catalogue file's root object.
struct ProductModule {
    std::vector<Product> ProductList;
    // None when the file carries no version record (or null): then no update check runs.
    std::optional<AppVersionModule> appVersionModule;

    template <class V>
    void Fields(V& v) {
        v("ProductList", ProductList);
        v("appVersionModule", appVersionModule);
    }
};
