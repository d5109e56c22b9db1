#pragma once

#include <string>
#include <vector>

#include "formats/Factor.h"
#include "formats/ModelType.h"

// A category of a product; its models are listed directly or, when factor-dependent, by form factor.
struct CategoryVariant {
    std::string categoryName;
    int catgoryIndex = 0;
    bool isFactorDependent = false;
    std::vector<ModelType> ModelList;
    std::vector<Factor> FactorList;

    template <class V>
    void Fields(V& v) {
        v("categoryName", categoryName);
        v("catgoryIndex", catgoryIndex);
        v("isFactorDependent", isFactorDependent);
        v("ModelList", ModelList);
        v("FactorList", FactorList);
    }
};
