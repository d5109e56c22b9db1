/*
 * Flattens the nested catalogue into one list of entries, each with its model key and its place
 * for messages. List picks one branch per product and hands the model lists it finds there to
 * AddModels, which asks ModelKey for the names. The entries hold pointers into the catalogue that
 * was passed in, so that object must outlive the list and its own lists must not change meanwhile.
 */
#include "tools/pack/CatalogueModels.h"

#include "kit/Extensions.h"

// For a product "Pro One" with form factors, model "M 1" and type "T 2" the key is "Pro
// One_M1_T2"; a null type leaves out the last piece. List passes no category for a product with
// form factors, so keys made there get the product name at most once.
std::string CatalogueModels::ModelKey(const Product& product, const CategoryVariant* category,
                                      const ModelType& model, const ModelType* type) {
    std::string key = Extensions::RemoveWhitespace(model.ModelName);
    if (product.isFactorAvaiable) key = product.ProductName + "_" + key;
    if (product.isCategoryAvailable && category && category->isFactorDependent)
        key = product.ProductName + "_" + key;
    // Appended piece by piece: g++ 12 misreports "_" + string at -O3 (-Wrestrict).
    if (type) key.append("_").append(Extensions::RemoveWhitespace(type->ModelName));
    return key;
}

namespace {

void AddModels(std::vector<CatalogueModel>& out, int productIndex, const Product& product,
               const Factor* factor, const CategoryVariant* category, const std::vector<ModelType>& models,
               const std::string& where) {
    for (std::size_t m = 0; m < models.size(); ++m) {
        const ModelType& model = models[m];
        std::string at = where + ".ModelList[" + std::to_string(m) + "]";
        out.push_back({productIndex, &product, factor, category, &model, nullptr,
                       CatalogueModels::ModelKey(product, category, model, nullptr), at});
        // The entry for the model itself has gone in already, so a model marked as having types
        // but with an empty type list still appears once.
        if (!model.IsTypeAvaiable) continue;
        for (std::size_t t = 0; t < model.ModelTypeList.size(); ++t) {
            const ModelType& type = model.ModelTypeList[t];
            out.push_back({productIndex, &product, factor, category, &model, &type,
                           CatalogueModels::ModelKey(product, category, model, &type),
                           at + ".ModelTypeList[" + std::to_string(t) + "]"});
        }
    }
}

}  // namespace

std::vector<CatalogueModel> CatalogueModels::List(const ProductModule& catalogue) {
    std::vector<CatalogueModel> out;
    for (std::size_t p = 0; p < catalogue.ProductList.size(); ++p) {
        const Product& product = catalogue.ProductList[p];
        const int pi = static_cast<int>(p);
        std::string at = "ProductList[" + std::to_string(p) + "]";
        // The app lists a product's models the same way round: form factors first, then categories.
        if (product.isFactorAvaiable) {
            // The flags choose the branch, not what the lists hold: a product flagged for form
            // factors whose FactorList is empty adds nothing, even if its CategoryList or
            // ModelList has entries.
            for (std::size_t f = 0; f < product.FactorList.size(); ++f)
                AddModels(out, pi, product, &product.FactorList[f], nullptr, product.FactorList[f].ModelList,
                          at + ".FactorList[" + std::to_string(f) + "]");
        } else if (product.isCategoryAvailable) {
            for (std::size_t c = 0; c < product.CategoryList.size(); ++c) {
                const CategoryVariant& category = product.CategoryList[c];
                std::string cat = at + ".CategoryList[" + std::to_string(c) + "]";
                if (category.isFactorDependent) {
                    for (std::size_t f = 0; f < category.FactorList.size(); ++f)
                        AddModels(out, pi, product, &category.FactorList[f], &category,
                                  category.FactorList[f].ModelList,
                                  cat + ".FactorList[" + std::to_string(f) + "]");
                } else {
                    AddModels(out, pi, product, nullptr, &category, category.ModelList, cat);
                }
            }
        } else {
            AddModels(out, pi, product, nullptr, nullptr, product.ModelList, at);
        }
    }
    return out;
}
