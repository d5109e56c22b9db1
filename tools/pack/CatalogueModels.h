#pragma once

#include <string>
#include <vector>

#include "formats/ProductModule.h"

// One downloadable entry of the catalogue: a model without types, or one type of a model, with the
// remote base name the app builds for it (the model key) and where it sits in the catalogue.
struct CatalogueModel {
    int productIndex = 0;
    const Product* product = nullptr;
    const Factor* factor = nullptr;             // the form factor it is listed under, if any
    const CategoryVariant* category = nullptr;  // the category it is listed under, if any
    const ModelType* model = nullptr;
    const ModelType* type = nullptr;  // set for a type of a model with types
    std::string key;
    std::string where;  // "ProductList[0].FactorList[1].ModelList[0]" for messages
};

class CatalogueModels {
public:
    // Every model (and every type of a model with types) the app can list, in catalogue order. A
    // model with types appears once as itself (type none) and once per type.
    static std::vector<CatalogueModel> List(const ProductModule& catalogue);

    // The model key, as the app builds it: the model name without white space, prefixed with the
    // product name (blanks kept) when the product has form factors, and again when it sits in a
    // factor-dependent category; the type name without white space appended for a type.
    static std::string ModelKey(const Product& product, const CategoryVariant* category,
                                const ModelType& model, const ModelType* type);
};
