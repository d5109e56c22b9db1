#pragma once

#include <string>
#include <vector>

#include "formats/ModelType.h"

// A form factor of a product or of a factor-dependent category.
struct Factor {
    std::string FactorName;
    std::string FactorDisplayName;
    int FactorIndex = 0;
    std::vector<ModelType> ModelList;

    template <class V>
    void Fields(V& v) {
        v("FactorName", FactorName);
        v("FactorDisplayName", FactorDisplayName);
        v("FactorIndex", FactorIndex);
        v("ModelList", ModelList);
    }
};
