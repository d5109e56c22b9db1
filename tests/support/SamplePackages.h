#pragma once

// The sample content packed by the real packer once per test program, and where each downloadable
// model's package files are in it.
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "codec/Json.h"
#include "formats/ProductModule.h"
#include "kit/Extensions.h"
#include "support/TestSupport.h"

namespace samplepackages {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

// One downloadable model of the packed catalogue and where its package and clips are.
struct SampleModel {
    std::string key;     // remote base name
    std::string base;    // model (or type) name without white space: the module scene's name
    std::string folder;  // its folder on the clip host
    std::set<int> languages;
    fs::path bundle, data, archive;
};

// The packed service root, made once for the program.
struct Packed {
    TempDir dir;
    fs::path root;
    std::string error;
    std::vector<SampleModel> models;
};

// The packed root, made on first use and removed when the program ends.
inline Packed& Samples() {
    static Packed packed;
    static const bool made = [](Packed* p) {
        p->root = p->dir / "root";
        std::string output;
        // FIXLANE_PACKED_SAMPLES names a root the packer made before, to look at steps again
        // without packing every time.
        const char* packed = std::getenv("FIXLANE_PACKED_SAMPLES");
        int rc = 0;
        if (packed && *packed)
            p->root = packed;
        else
            rc = testsupport::Run({(testsupport::BinaryDir() / "tools" / "fixlane-pack").string(),
                                   (testsupport::SourceDir() / "samples").string(), p->root.string()},
                                  &output);
        if (rc != 0) {
            p->error = "fixlane-pack failed: " + output;
            return true;
        }
        auto catalogue = JsonUtility::FromJson<ProductModule>(
            ReadFile(p->root / "bucket" / "ProductsData_v1.5.4.json"), &p->error);
        if (!catalogue) return true;
        // The app's names: the model key prefixes the product name for form factors and
        // factor-dependent categories; the clip folder appends the form factor's name.
        auto add = [&](const Product& product, const Factor* factor, bool prefixed, const ModelType& model,
                       const ModelType* type) {
            SampleModel m;
            m.key = Extensions::RemoveWhitespace(model.ModelName);
            if (prefixed) m.key = product.ProductName + "_" + m.key;
            if (type) m.key += "_" + Extensions::RemoveWhitespace(type->ModelName);
            m.base = Extensions::RemoveWhitespace(type ? type->ModelName : model.ModelName);
            m.folder = Extensions::RemoveWhitespace(product.ProductName);
            if (factor) m.folder += "_" + Extensions::RemoveWhitespace(factor->FactorName);
            m.languages = {0};
            for (int id : model.languageAvailableIDList)
                if (id == 1 || id == 2) m.languages.insert(id);
            auto version =
                nlohmann::json::parse(ReadFile(p->root / "bucket" / "BundleVersion" / (m.key + ".json")));
            const fs::path content = p->root / "content";
            m.data = content / (m.key + "_" + std::to_string(version["jsonVersion"].get<int>()) + ".json");
            m.archive =
                content / (m.key + "_" + std::to_string(version["databaseVersion"].get<int>()) + ".zip");
            m.bundle = content / ("A-" + m.key + "_" +
                                  std::to_string(version["androidBundleVersion"].get<int>()) + ".corvex");
            p->models.push_back(std::move(m));
        };
        auto models = [&](const Product& product, const Factor* factor, bool prefixed,
                          const std::vector<ModelType>& list) {
            for (const ModelType& model : list) {
                if (!model.IsActive) continue;
                if (!model.IsTypeAvaiable) add(product, factor, prefixed, model, nullptr);
                for (const ModelType& type :
                     model.IsTypeAvaiable ? model.ModelTypeList : std::vector<ModelType>{})
                    add(product, factor, prefixed, model, &type);
            }
        };
        for (const Product& product : catalogue->ProductList) {
            if (!product.IsActive) continue;
            if (product.isFactorAvaiable) {
                for (const Factor& f : product.FactorList) models(product, &f, true, f.ModelList);
            } else if (product.isCategoryAvailable) {
                for (const CategoryVariant& c : product.CategoryList) {
                    if (c.isFactorDependent)
                        for (const Factor& f : c.FactorList) models(product, &f, true, f.ModelList);
                    else
                        models(product, nullptr, false, c.ModelList);
                }
            } else {
                models(product, nullptr, false, product.ModelList);
            }
        }
        return true;
    }(&packed);
    (void)made;
    return packed;
}

}  // namespace samplepackages
