/*
 * Checks the lookups that turn chosen positions into names, model lists, headers and video
 * directories. A fixed catalogue is written to a temporary file and read by one JsonManager, so no
 * fetch is involved. The manager keeps state between calls and their order matters: choose the
 * product, set and resolve the factor or category, build the model list, then set the model index
 * and update the current model. A position that names nothing gives std::nullopt, and several
 * tests look at what state such a step leaves behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/JsonManager.h"
#include "core/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "support/TestSupport.h"

namespace {

// Four products covering every grouping. Names carry white space of every kind the platform
// classes as such (JSON escapes), and one zero-width space, which is not white space.
const char* kCatalogue = R"({
  "ProductList": [
    { "ProductName": "Product One", "ProductDisplayName": "Product One", "isFactorAvaiable": true,
      "IsActive": true,
      "FactorList": [
        { "FactorName": "Tower A", "FactorDisplayName": "Tour à côté",
          "ModelList": [ { "ModelName": "Model 1", "ModelDisplayName": "M1", "ModelToolsGroupName": "Belkom_L" },
                         { "ModelName": "Model 2", "ModelDisplayName": "M2", "ModelToolsGroupName": "Nope" } ] },
        { "FactorName": "Small Form", "FactorDisplayName": "Small Form",
          "ModelList": [ { "ModelName": "Model 3", "ModelDisplayName": "M3" } ] } ] },
    { "ProductName": "Cat Product", "ProductDisplayName": "Cat Product", "isCategoryAvailable": true,
      "CategoryList": [
        { "categoryName": "Desk tops", "isFactorDependent": true,
          "FactorList": [
            { "FactorName": "A", "FactorDisplayName": "A",
              "ModelList": [ { "ModelName": "m1", "ModelDisplayName": "m1" },
                             { "ModelName": "m2", "ModelDisplayName": "m2" } ] },
            { "FactorName": "B", "FactorDisplayName": "B",
              "ModelList": [ { "ModelName": "m3", "ModelDisplayName": "m3" } ] } ] },
        { "categoryName": "Work stations", "isFactorDependent": false,
          "ModelList": [ { "ModelName": "w1", "ModelDisplayName": "w1" },
                         { "ModelName": "w2", "ModelDisplayName": "w2" } ] } ] },
    { "ProductName": "Plain\tProduct", "ProductDisplayName": "Plain", 
      "ModelList": [
        { "ModelName": "p1", "ModelDisplayName": "P One", "IsTypeAvaiable": true,
          "ModelTypeList": [ { "ModelName": "p1 type a", "ModelDisplayName": "A" },
                             { "ModelName": "p1 type b", "ModelDisplayName": "B" } ] },
        { "ModelName": "p2", "ModelDisplayName": "P Two" } ] },
    { "ProductName": " Pro\u0009\u000A\u000B\u000C\u000Dduct\u0020\u0085\u00A0\u1680Two\u2000\u2001\u2002\u2003\u2004\u2005",
      "ProductDisplayName": "Two", "isFactorAvaiable": true,
      "FactorList": [ { "FactorName": "\u2006\u2007\u2008\u2009\u200ATower\u2028\u2029\u202F\u205F\u3000B\u200B",
                        "ModelList": [ { "ModelName": "t", "ModelDisplayName": "T" } ] } ] }
  ],
  "appVersionModule": { "andoridVersion": "1.5.4" }
})";

// Ends in a slash, because the product directory is appended to it as it is.
const std::string kBase = "http://clips.example/";

// Names of a model list, for readable comparisons.
std::vector<std::string> Names(const std::optional<std::vector<ModelType>>& list) {
    // A missing list and an empty one both come out as an empty vector, so tests that care about
    // the difference compare with std::nullopt directly.
    std::vector<std::string> out;
    if (list)
        for (const auto& m : *list) out.push_back(m.ModelName);
    return out;
}

// A saved product's positions, as the saved-products list records them.
struct SavedPositions {
    // The tables fill these by position: {2, 0, 0, 0, 1} means product 2, factor 0, category 0,
    // model 0, type 1.
    int proudctIndex = 0, factorIndex = 0, categoryIndex = 0, modelIndex = 0, typeIndex = 0;
};

class CatalogueLookups : public ::testing::Test {
protected:
    // State left by an earlier test is dropped before the component is made. The path must be set
    // and the file written before ReadProduct_Details() reads it. The check is an EXPECT because
    // GoogleTest's ASSERT macros cannot be used in a constructor.
    CatalogueLookups() {
        JsonManager::ResetForTests();
        GameObject* go = GameObject::Create("Managers", scene);
        manager = go->AddComponent<JsonManager>();
        manager->jsonLocalPath = (dir / "ProductsData.json").string();
        manager->videoBaseUrl = kBase;
        testsupport::WriteFile(manager->jsonLocalPath, kCatalogue);
        EXPECT_TRUE(manager->ReadProduct_Details());
    }
    // A destructor's body runs before the members are destroyed, so the shared state is cleared
    // while the engine and its scene still exist.
    ~CatalogueLookups() override { JsonManager::ResetForTests(); }

    testsupport::TempDir dir;
    // Must be declared before `scene`, which is a reference obtained from it; members are
    // initialised in the order of declaration.
    Engine engine{std::make_unique<ManualClock>()};
    Scene& scene = engine.CreateScene("Test");
    JsonManager* manager = nullptr;
};

// The way a panel walk reaches a model: the product, then the factor or category, then the model.
struct Walk {
    const char* name;
    int product;
    int factor;    // -1: the factor panel is not visited
    int category;  // -1: the category panel is not visited
    // Counts in the whole list given by `listed`, not within one factor's own models.
    int model;
    std::vector<std::string> listed;
    std::string chosen;
    std::optional<std::string> videoUrl;
    // Where a form factor applies, the title is the product's display name followed by the
    // model's, as in "Product One M2"; otherwise it is the model's display name alone, as in "P
    // Two".
    std::optional<std::string> contentTitle;
};

TEST_F(CatalogueLookups, PanelWalksResolveListsNamesAndVideoDirectories) {
    const std::vector<Walk> walks = {
        {"form factor",
         0,
         0,
         -1,
         1,
         {"Model 1", "Model 2"},
         "Model 2",
         kBase + "ProductOne_TowerA/",
         "Product One M2"},
        {"second form factor",
         0,
         1,
         -1,
         0,
         {"Model 3"},
         "Model 3",
         kBase + "ProductOne_SmallForm/",
         "Product One M3"},
        // A factor-dependent category lists all its factors' models, in factor and model order.
        {"factor-dependent category",
         1,
         -1,
         0,
         2,
         {"m1", "m2", "m3"},
         "m3",
         kBase + "CatProduct_B/",  // m3 is factor B's
         "Cat Product m3"},
        {"category listing models", 1, -1, 1, 1, {"w1", "w2"}, "w2", kBase + "CatProduct/", "w2"},
        {"neither grouping", 2, -1, -1, 1, {"p1", "p2"}, "p2", kBase + "PlainProduct/", "P Two"},
        // Every white-space character goes; the zero-width space is not white space and stays.
        {"white space of every kind", 3, 0, -1, 0, {"t"}, "t", kBase + "ProductTwo_TowerB\u200B/", "Two T"},
    };
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.name);
        // All walks share one manager, so an index left by one of them, such as the 1 of the
        // second walk, would otherwise carry over into the next.
        manager->factorIndex = 0;
        ASSERT_TRUE(manager->GetCurrentProductData(w.product));
        if (w.factor >= 0) {
            manager->factorIndex = w.factor;
            EXPECT_TRUE(manager->GetCurrentFactorName());
        }
        if (w.category >= 0) {
            manager->categoryIndex = w.category;
            // Called for its effect as much as for its answer: it resolves currentCategory from
            // categoryIndex, and GetProductList() gives none for a product with categories while
            // that is unset.
            EXPECT_TRUE(manager->GetCurrentCategoryName());
        }
        EXPECT_EQ(Names(manager->GetProductList()), w.listed);
        // The list is returned and also kept in the manager. Both must agree, because modelIndex
        // is a position in this list.
        EXPECT_EQ(Names(manager->currentModelTypeList), w.listed);
        manager->modelIndex = w.model;
        auto chosen = manager->UpdateCurrentModelType();
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->ModelName, w.chosen);
        EXPECT_EQ(manager->ModelName(), w.chosen);
        // The directory is the product name, then "_" and the factor name where a factor applies,
        // with white space removed: "Product One" and "Small Form" become "ProductOne_SmallForm/".
        EXPECT_EQ(manager->SetCurrentProductVideo_SourceURL(), w.videoUrl);
        EXPECT_EQ(manager->ModelName_ContentScreen(), w.contentTitle);
    }
}

TEST_F(CatalogueLookups, FactorOfADependentCategoryOutsideItsFactorsIsTheChosenModelsFactor) {
    // factorIndex is left at 5 by a product with many factors; the category has two.
    manager->GetCurrentProductData(1);
    manager->categoryIndex = 0;
    manager->GetCurrentCategoryName();
    manager->factorIndex = 5;
    EXPECT_EQ(Names(manager->GetProductList()), (std::vector<std::string>{"m1", "m2", "m3"}));
    // Factor A has two models, so positions 0 and 1 of the joined list are m1 and m2, and position
    // 2 is m3, the first model of factor B.
    manager->modelIndex = 2;
    manager->UpdateCurrentModelType();
    EXPECT_EQ(manager->GetCurrentFactorName(), "B");
    EXPECT_EQ(manager->SetCurrentProductVideo_SourceURL(), kBase + "CatProduct_B/");
    // No UpdateCurrentModelType() follows, so the chosen model is still m3; the factor
    // nevertheless changes to A because it is worked out from modelIndex at the time of the call.
    manager->modelIndex = 1;
    EXPECT_EQ(manager->GetCurrentFactorName(), "A");
    // The list has three models, so 7 names none. currentFactor is emptied as well and does not
    // keep factor A from the call before.
    manager->modelIndex = 7;
    EXPECT_EQ(manager->GetCurrentFactorName(), std::nullopt);
    EXPECT_EQ(manager->currentFactor, std::nullopt);
}

// A factor index left by another product's factor panel names nothing here, even when it is in
// range of the category's factors.
TEST_F(CatalogueLookups, FactorOfADependentCategoryIgnoresALeftoverFactorIndexInRange) {
    manager->GetCurrentProductData(1);
    manager->categoryIndex = 0;
    manager->GetCurrentCategoryName();
    manager->GetProductList();
    struct Case {
        int leftover, model;
        const char* factor;
    };
    // Index 0 would name A and index 1 would name B, so the first three cases pair an index in
    // range with a model of the other factor. The last shows that -1 does no harm either.
    for (const Case& c : {Case{1, 0, "A"}, Case{1, 1, "A"}, Case{0, 2, "B"}, Case{-1, 2, "B"}}) {
        SCOPED_TRACE(std::to_string(c.leftover) + " model " + std::to_string(c.model));
        manager->factorIndex = c.leftover;
        manager->modelIndex = c.model;
        manager->UpdateCurrentModelType();
        EXPECT_EQ(manager->GetCurrentFactorName(), c.factor);
        EXPECT_EQ(manager->SetCurrentProductVideo_SourceURL(), kBase + "CatProduct_" + c.factor + "/");
    }
}

TEST_F(CatalogueLookups, ComposedHeaders) {
    manager->GetCurrentProductData(0);
    manager->factorIndex = 0;
    EXPECT_EQ(manager->SeriesHeaderText(), "Product One Series");
    // Built from FactorDisplayName, not from the FactorName "Tower A", and the accented letters
    // are raised too.
    EXPECT_EQ(manager->FactorHeaderText(), "TOUR À CÔTÉ");
    EXPECT_EQ(manager->GetCurrentFactorDisplayName(), "Tour à côté");
    manager->GetCurrentProductData(1);
    manager->categoryIndex = 1;
    // GetCurrentCategoryName() is not called first: setting categoryIndex is enough for this
    // header, unlike for the model list.
    EXPECT_EQ(manager->CategoryHeaderText(), "WORK STATIONS");
    manager->GetCurrentProductData(2);
    manager->GetProductList();
    manager->modelIndex = 0;
    manager->UpdateCurrentModelType();
    // Needs a chosen model, since the text is made from its display name "P One" and not from its
    // ModelName "p1".
    EXPECT_EQ(manager->TypesHeaderText(), "P One Types");
    // Unicode's simple mapping (ß has no single upper-case letter); bytes that are not UTF-8 stay.
    EXPECT_EQ(JsonManager::ToUpperText("straße ǆ ω я 1.5\xff"), "STRAßE Ǆ Ω Я 1.5\xff");
}

TEST_F(CatalogueLookups, ModelTypesAndToolsGroups) {
    manager->GetCurrentProductData(2);
    manager->GetProductList();
    manager->modelIndex = 0;
    manager->UpdateCurrentModelType();
    EXPECT_EQ(Names(manager->GetModelTypeList()), (std::vector<std::string>{"p1 type a", "p1 type b"}));
    // Counts within the types of the chosen model, so position 1 is the second of p1's two types.
    manager->modelTypeIndex = 1;
    EXPECT_EQ(manager->ModelTypeName(), "p1 type b");
    manager->modelIndex = 1;
    manager->UpdateCurrentModelType();
    EXPECT_EQ(manager->GetModelTypeList(), std::nullopt);  // a model without types

    manager->GetCurrentProductData(0);
    manager->factorIndex = 0;
    manager->GetProductList();
    manager->modelIndex = 0;
    manager->UpdateCurrentModelType();
    // The group is text in the catalogue and is matched to the enumerator spelled the same way.
    EXPECT_EQ(manager->currentToolsDetails, ProductTools_enum::Belkom_L);
    LogCapture cap;
    manager->modelIndex = 1;  // "Nope" names no tools group
    manager->UpdateCurrentModelType();
    // The group of the model chosen before must not linger: a name that matches nothing empties
    // the field, and the log names it.
    EXPECT_EQ(manager->currentToolsDetails, std::nullopt);
    EXPECT_TRUE(cap.Contains("Nope"));
}

TEST_F(CatalogueLookups, ChoosingAProductForgetsTheChosenModel) {
    manager->GetCurrentProductData(2);
    manager->GetProductList();
    manager->modelIndex = 1;
    ASSERT_TRUE(manager->UpdateCurrentModelType());
    // Choosing the same product again is enough, so the clearing does not depend on the product
    // having changed.
    manager->GetCurrentProductData(2);
    EXPECT_EQ(manager->currentModelType, std::nullopt);
    EXPECT_EQ(manager->ModelName(), std::nullopt);
    // The tab is kept here; white space is removed for the video directory, not from the name
    // itself.
    EXPECT_EQ(manager->ProductName(), "Plain\tProduct");
    EXPECT_EQ(manager->ProductDisplayName(), "Plain");
}

// Each case puts one position outside the catalogue; every lookup that depends on it answers none.
TEST_F(CatalogueLookups, PositionsOutsideTheCatalogueResolveToNone) {
    struct Case {
        const char* name;
        std::function<void(JsonManager&)> select;
    };
    const std::vector<Case> cases = {
        {"product below the list", [](JsonManager& m) { m.GetCurrentProductData(-1); }},
        {"product past the list", [](JsonManager& m) { m.GetCurrentProductData(4); }},
        {"factor past the product's factors",
         [](JsonManager& m) {
             m.GetCurrentProductData(0);
             // Product 0 has two factors, so 2 is the first position past the end. The same holds
             // for category 2 of product 1 and for product 4 of the four.
             m.factorIndex = 2;
         }},
        {"category past the product's categories",
         [](JsonManager& m) {
             m.GetCurrentProductData(1);
             m.categoryIndex = 2;
             m.GetCurrentCategoryName();
         }},
        {"category never resolved",
         [](JsonManager& m) {
             // categoryIndex is a valid 0 here; what is missing is the step that resolves it. The
             // explicit reset keeps the case independent of what earlier ones resolved.
             m.currentCategory.reset();
             m.GetCurrentProductData(1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both start from a valid 0, so the position or step spoiled by `select` is the one cause
        // of the empty answers.
        manager->factorIndex = 0;
        manager->categoryIndex = 0;
        c.select(*manager);
        EXPECT_EQ(manager->GetProductList(), std::nullopt);
        EXPECT_TRUE(manager->currentModelTypeList.empty());
        // 0 would be a valid position in any list that has models, so the missing model below
        // comes from the empty list and not from the index.
        manager->modelIndex = 0;
        EXPECT_EQ(manager->UpdateCurrentModelType(), std::nullopt);
        EXPECT_EQ(manager->ModelName(), std::nullopt);
        EXPECT_EQ(manager->ModelName_ContentScreen(), std::nullopt);
        EXPECT_EQ(manager->TypesHeaderText(), std::nullopt);
        EXPECT_EQ(manager->SetCurrentProductVideo_SourceURL(), std::nullopt);
    }
    // Past the product list, the product names are none too.
    manager->GetCurrentProductData(9);
    EXPECT_EQ(manager->currentProduct, std::nullopt);
    EXPECT_EQ(manager->currentProductRefData, std::nullopt);
    EXPECT_EQ(manager->ProductName(), std::nullopt);
    EXPECT_EQ(manager->SeriesHeaderText(), std::nullopt);
    EXPECT_EQ(manager->GetCurrentFactorName(), std::nullopt);
    EXPECT_EQ(manager->GetCurrentCategoryName(), std::nullopt);

    // A model past the list, and a type past the model's types.
    manager->GetCurrentProductData(2);
    manager->GetProductList();
    // Product 2 lists p1 and p2, so 2 is just past the end; so is type 2 of p1 further down.
    manager->modelIndex = 2;
    EXPECT_EQ(manager->UpdateCurrentModelType(), std::nullopt);
    manager->modelIndex = 0;
    manager->UpdateCurrentModelType();
    manager->modelTypeIndex = 2;
    EXPECT_EQ(manager->ModelTypeName(), std::nullopt);
    // Tested apart from the upper end, because a signed comparison with the size alone would let a
    // negative position through.
    manager->modelTypeIndex = -1;
    EXPECT_EQ(manager->ModelTypeName(), std::nullopt);
}

TEST_F(CatalogueLookups, SavedProductSelectionIsRestoredOrRefused) {
    struct Case {
        const char* name;
        SavedPositions saved;
        std::optional<std::string> model;  // none: the saved positions no longer exist
        // Still present when just the model or type is gone, because the directory depends on the
        // product and its grouping. Losing the product, factor or category takes it away too.
        std::optional<std::string> videoUrl;
    };
    // In {1, 0, 0, 2, 0}, position 2 of category 0 is m3, so the directory uses factor B although
    // the saved factor is 0. A saved type 0 is accepted for a model without types, as with Model
    // 3, whereas type 2 of p1 is refused.
    const std::vector<Case> cases = {
        {"form factor", {0, 1, 0, 0, 0}, "Model 3", kBase + "ProductOne_SmallForm/"},
        {"factor-dependent category", {1, 0, 0, 2, 0}, "m3", kBase + "CatProduct_B/"},
        {"category listing models", {1, 0, 1, 0, 0}, "w1", kBase + "CatProduct/"},
        {"model type", {2, 0, 0, 0, 1}, "p1", kBase + "PlainProduct/"},
        {"product gone", {7, 0, 0, 0, 0}, std::nullopt, std::nullopt},
        {"factor gone", {0, 3, 0, 0, 0}, std::nullopt, std::nullopt},
        {"category gone", {1, 0, 4, 0, 0}, std::nullopt, std::nullopt},
        {"model gone", {2, 0, 0, 5, 0}, std::nullopt, kBase + "PlainProduct/"},
        {"type gone", {2, 0, 0, 0, 2}, std::nullopt, kBase + "PlainProduct/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the category resolved by the case before, so the category cases succeed only if
        // SetOffline_ProductData() resolves it itself.
        manager->currentCategory.reset();
        EXPECT_EQ(manager->SetOffline_ProductData(c.saved), c.model.has_value());
        // After a refusal no model stays chosen, not even in "type gone", where model 0 itself
        // exists.
        EXPECT_EQ(manager->ModelName(), c.model);
        // The saved positions are taken over even when the selection is refused: after "product
        // gone", productIndex is 7. A caller has to go by the returned bool, not by the indices.
        EXPECT_EQ(manager->productIndex, c.saved.proudctIndex);
        EXPECT_EQ(manager->modelTypeIndex, c.saved.typeIndex);
        EXPECT_EQ(manager->SetCurrentProductVideo_SourceURL(), c.videoUrl);
    }
}

}  // namespace
