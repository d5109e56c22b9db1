/*
 * Checks that the parser refuses a catalogue that is too long or holds too many models, and says
 * why. The helpers build catalogue text with a chosen number of entries in each place a model can
 * stand, and the test feeds texts at and over the limits to ParseCatalogue.
 */
#include <gtest/gtest.h>

#include <string>

#include "catalogue/JsonManager.h"

namespace {

std::string Models(std::size_t count, const std::string& prefix) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        out += R"({"ModelName":")" + prefix + std::to_string(i) + R"(","ModelImageName":"Pic"})";
    }
    return out;
}

// One product of each grouping; `direct` models in the first, `inFactor` in a form factor of the
// second, `inCategory` in a category of the third, and `types` types under the first model.
std::string Catalogue(std::size_t direct, std::size_t inFactor, std::size_t inCategory, std::size_t types) {
    std::string first = Models(direct, "D");
    // The first '}' closes the first model, as these objects hold no inner braces. It is replaced
    // by the type list and a new '}': with two types, D0 ends in "ModelTypeList":[T0,T1]}.
    if (types > 0 && direct > 0)
        first.replace(first.find('}'), 1, R"(,"ModelTypeList":[)" + Models(types, "T") + "]}");
    return R"({"ProductList":[{"ProductName":"Direct","ModelList":[)" + first +
           R"(]},{"ProductName":"Factors","isFactorAvaiable":true,"FactorList":[{"FactorName":"F","ModelList":[)" +
           Models(inFactor, "F") +
           R"(]}]},{"ProductName":"Categories","isCategoryAvailable":true,"CategoryList":[{"categoryName":"C",)"
           R"("ModelList":[)" +
           Models(inCategory, "C") + R"(]}]}]})";
}

TEST(CatalogueLimits, ACatalogueOverTheDocumentedSizeIsRefusedWithTheReason) {
    const std::size_t max = JsonManager::kMaxCatalogueModels;
    struct Case {
        std::string name;
        std::string text;
        bool accepted;
        std::string reason;  // part of the error when refused
    };
    std::string padded = Catalogue(1, 0, 0, 0);
    // Spaces after the opening brace are legal JSON, so this one-model text can be refused for its
    // length alone.
    padded.insert(1, JsonManager::kMaxCatalogueBytes, ' ');
    // The first case adds up to exactly max, (max - 300) + 100 + 100 + 100; the extra category
    // model makes max + 1. The subtraction is unsigned, so max must stay above 300.
    const Case cases[] = {
        {"at the model limit", Catalogue(max - 300, 100, 100, 100), true, ""},
        {"one model over, in a category", Catalogue(max - 300, 100, 101, 100), false,
         std::to_string(max + 1) + " models and types"},
        {"types count as models", Catalogue(10, 0, 0, max), false, "more than the " + std::to_string(max)},
        {"a file over the byte limit", padded, false, "MiB a catalogue may have"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<ProductModule> catalogue = JsonManager::ParseCatalogue(c.text);
        if (c.accepted) {
            ASSERT_TRUE(catalogue) << catalogue.ErrorText();
            ASSERT_EQ(catalogue->ProductList.size(), 3u);
            EXPECT_EQ(catalogue->ProductList[0].ModelList.size(), max - 300);
        } else {
            ASSERT_FALSE(catalogue);
            EXPECT_NE(catalogue.ErrorText().find(c.reason), std::string::npos) << catalogue.ErrorText();
        }
    }
}

}  // namespace
