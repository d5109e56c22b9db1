/*
 * Holds one product family of the catalogue and lists its keys for the JSON code.
 */
#pragma once

#include <string>
#include <vector>

#include "formats/CategoryVariant.h"
#include "formats/Factor.h"
#include "formats/ModelType.h"

// A product family: its models grouped by form factor, by category, or listed directly.
struct Product {
    std::string ProductName;
    std::string ProductDisplayName;
    int ProductIndex = 0;
    // This flag and the next are stored apart from the lists, and nothing here keeps them in step.
    bool isFactorAvaiable = false;
    bool isCategoryAvailable = false;
    std::vector<Factor> FactorList;
    std::vector<ModelType> ModelList;
    std::vector<CategoryVariant> CategoryList;
    bool IsActive = false;

    template <class V>
    void Fields(V& v) {
        // The quoted names are the file's keys, so their spelling must stay even if a member is
        // renamed.
        v("ProductName", ProductName);
        v("ProductDisplayName", ProductDisplayName);
        v("ProductIndex", ProductIndex);
        v("isFactorAvaiable", isFactorAvaiable);
        v("isCategoryAvailable", isCategoryAvailable);
        v("FactorList", FactorList);
        v("ModelList", ModelList);
        v("CategoryList", CategoryList);
        v("IsActive", IsActive);
    }
};
