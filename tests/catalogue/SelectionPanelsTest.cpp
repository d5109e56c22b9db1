// The product, form-factor and category panels of the real main scene, walked with the Driver
// against the real content service over the packed samples and variants of their catalogue.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CatalogueSceneTest.h"
#include "catalogue/CatalogueSceneData.h"
#include "catalogue/ProductCategoryPanelUI.h"
#include "catalogue/ProductFactorPanelUI.h"
#include "catalogue/ProductPanelUI.h"
#include "ui/Image.h"

namespace {

using namespace cataloguetest;

// Looks the panel up through UIManager_Main::Instance on each call instead of keeping it, so a
// test that calls NewRun gets the panel Instance points to afterwards. Nothing here checks for
// null, so the main scene has to be up first; the tests see to that with StartAtProducts.
ProductPanelUI& Products() {
    return *UIManager_Main::Instance->ProductPanelUIRef;
}
ProductFactorPanelUI& Factors() {
    return *UIManager_Main::Instance->productFactorPanelUIRef;
}
ProductCategoryPanelUI& Categories() {
    return *UIManager_Main::Instance->productCatPanelUIRef;
}
// The tests read the choices the panels make back from here: productIndex, factorIndex,
// categoryIndex and the reference data of the current product.
JsonManager& Manager() {
    return *JsonManager::Instance();
}

// Gives one flag per visible tile, in row order. Null and hidden tiles are skipped, so a position
// in the result equals the tile's index only while the hidden tiles sit at the end of the row.
std::vector<bool> Selected(const std::vector<Ref<ProductFactorCallback>>& tiles) {
    std::vector<bool> out;
    for (const auto& t : tiles)
        if (t && t->gameObject()->activeInHierarchy()) out.push_back(t->isSelected);
    return out;
}

// Uses the same filter as Selected, so tiles that stay in the list but are hidden for a shorter
// product do not show up among the captions.
std::vector<std::string> Captions(const std::vector<Ref<ProductFactorCallback>>& tiles) {
    std::vector<std::string> out;
    for (const auto& t : tiles)
        if (t && t->gameObject()->activeInHierarchy()) out.push_back(t->productFactorTxt->text);
    return out;
}

using SelectionPanels = CatalogueScene;

// Relies on the sample catalogue holding exactly these four products in this order, with the last
// one inactive.
TEST_F(SelectionPanels, ProductTilesFollowTheCatalogueAndAnInactiveOneCannotBeChosen) {
    StartAtProducts();
    const std::vector<std::string> names = {"Ardrel Desktop", "Belkom Laptop", "Cimrat Server",
                                            "Dovetan Workstation"};
    ASSERT_EQ(Products().productObjList.size(), names.size());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(TextAt(ProductTile(i) + "/productNameTxt"), names[i]);
        // Indices 0 to 2 are active and index 3, Dovetan Workstation, is not; an active tile shows
        // its button, an inactive one the notice in its place.
        const bool active = i < 3;
        EXPECT_EQ(driver().IsShown(ProductTile(i) + "/productBut"), active);
        EXPECT_EQ(driver().IsShown(ProductTile(i) + "/commingSoonTxtObj"), !active);
        EXPECT_EQ(Products().productObjList[i]->placeHolderBackImg->sprite,
                  active ? Products().productActiveSpr : Products().ProductDisableSpr);
    }
    EXPECT_EQ(TextAt(ProductTile(3) + "/commingSoonTxtObj"), "Coming Soon");
    // Without this the sprite comparison in the loop would prove nothing: it would also hold if
    // both pictures were the same one, or both null.
    EXPECT_NE(Products().productActiveSpr, Products().ProductDisableSpr);
    // The button is hidden, so the driver reports that the click did not happen, and the product
    // panel has to stay the one shown.
    EXPECT_FALSE(driver().Click(ProductTile(3) + "/productBut"));
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"ProductPanel"});
}

// Which panel follows the product: form factors first, then categories, else the models.
TEST_F(SelectionPanels, ChoosingAProductOpensItsFactorsItsCategoriesOrItsModels) {
    // One way of setting the two flags on a product. The tile is both the product edited in the
    // catalogue and the index the manager must hold after the click.
    struct Case {
        const char* name;
        int tile;
        bool factors, categories;
        const char* panel;
    };
    const std::vector<Case> cases = {
        {"form factors", 0, true, false, "ProductFactorPanel"},
        {"categories", 1, false, true, "ProductCategoryPanel"},
        {"neither", 2, false, false, "ModelSelectionPanel"},
        {"both", 1, true, true, "ProductFactorPanel"},
    };
    // Kept unedited: each case changes its own copy, so the flags of one case do not reach the
    // next.
    const json samples = Catalogue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json variant = samples;
        json& product = variant["ProductList"][c.tile];
        product["isFactorAvaiable"] = c.factors;
        product["isCategoryAvailable"] = c.categories;
        // The "both" case switches form factors on for product 1. If the samples list none for it,
        // it borrows those of product 0, so that the flag and the list agree.
        if (c.factors && product["FactorList"].empty())
            product["FactorList"] = samples["ProductList"][0]["FactorList"];
        // The edited catalogue is served before the new run starts, so that the run loads this
        // case's variant and not the one of the case before.
        Serve(variant);
        NewRun();
        StartAtProducts();
        Click(ProductTile(c.tile) + "/productBut");
        EXPECT_EQ(ShownPanels(), std::vector<std::string>{c.panel});
        EXPECT_EQ(Manager().productIndex, c.tile);
        // Stops here on null, because the next check dereferences it.
        ASSERT_TRUE(Products().currentProductData);
        EXPECT_EQ(Products().currentProductData->ProductName, variant["ProductList"][c.tile]["ProductName"]);
    }
}

// The cases share one scene and depend on their order. The first two end on the product panel,
// which is where the next one starts; the product panel's own back button leaves for the terms, so
// it comes last.
TEST_F(SelectionPanels, BackButtonsReturnWhereTheyLead) {
    struct Case {
        int productTile;  // -1: the product panel's own back
        MainPanelEnum panel;
        const char* backTo;
    };
    StartAtProducts();
    for (const Case& c : std::vector<Case>{{0, MainPanelEnum::ProductFactorPanel, "ProductPanel"},
                                           {1, MainPanelEnum::ProductCategoryPanel, "ProductPanel"},
                                           {-1, MainPanelEnum::ProductPanel, "TermsAndConditionsPanel"}}) {
        SCOPED_TRACE(MainPanelName(c.panel));
        // With -1 no tile is clicked, as the product panel is already showing.
        if (c.productTile >= 0) Click(ProductTile(c.productTile) + "/productBut");
        ASSERT_TRUE(PanelShown(c.panel));
        Click(PanelPath(c.panel) + "/Header/BackBut");
        EXPECT_EQ(ShownPanels(), std::vector<std::string>{c.backTo});
    }
}

// Walks one panel through its states: nothing chosen, second tile chosen, first tile chosen,
// proceeded, and loaded again. Each step builds on the state the one before left.
TEST_F(SelectionPanels, AFactorChoiceShowsItsHeaderAndEnablesProceedUntilTheNextLoad) {
    StartAtProducts();
    Click(ProductTile(0) + "/productBut");
    const std::string panel = PanelPath(MainPanelEnum::ProductFactorPanel);
    // Index 0 matches the tile just clicked: the scene's picture data is lined up with the
    // catalogue by position.
    const ProductRefData& ref = Manager().productRefList.at(0);
    // A reference to the live image, so each later read of header.sprite sees what the panel shows
    // at that moment.
    const Image& header = *Factors().productHeaderImg;

    EXPECT_EQ(TextAt(panel + "/Body/Split/Details/productNameTxt"), "Ardrel Desktop");
    EXPECT_EQ(TextAt(panel + "/Body/Split/Details/descriptionTxt"), "Choose a Form Factor");
    EXPECT_EQ(TextAt(panel + "/Body/Split/Details/factorNameTxt"), "");
    EXPECT_EQ(header.sprite, ref.factorHeaderDefaultSpr);
    // Two null sprites would also have passed the comparison above; this rules that out.
    ASSERT_NE(header.sprite, nullptr) << "the sample product has a header picture";
    EXPECT_EQ(Captions(Factors().productFactorObjList),
              (std::vector<std::string>{"Tower", "Small Form Factor"}));
    EXPECT_FALSE(Factors().proceedBoxUIRef->IsReady());
    // A proceed button that is not ready is drawn at half alpha, picture and text alike, and its
    // click is refused; after a choice the alpha is 1.
    EXPECT_FLOAT_EQ(Factors().proceedBoxUIRef->proceedImg->color.a, 0.5f);
    EXPECT_FLOAT_EQ(Factors().proceedBoxUIRef->proceedTxt->color.a, 0.5f);
    EXPECT_FALSE(driver().Click(ChoiceProceed(MainPanelEnum::ProductFactorPanel)));

    Click(ChoiceTile(MainPanelEnum::ProductFactorPanel, 1));
    // The details show the name in upper case, while the tile's own caption keeps the catalogue's
    // spelling, "Small Form Factor".
    EXPECT_EQ(TextAt(panel + "/Body/Split/Details/factorNameTxt"), "SMALL FORM FACTOR");
    EXPECT_EQ(TextAt(panel + "/Body/Split/Details/descriptionTxt"), "Please confirm your selection");
    // Tile 1 takes entry 1 of the product's factor pictures, which replaces the default header.
    EXPECT_EQ(header.sprite, ref.productFactorRefList.at(1).factorHeaderSpr);
    EXPECT_EQ(Selected(Factors().productFactorObjList), (std::vector<bool>{false, true}));
    EXPECT_EQ(Factors().productFactorObjList[1]->productFactorTxt->color,
              Factors().productFactorObjList[1]->highlightColor);
    EXPECT_EQ(Factors().productFactorObjList[0]->productFactorTxt->color, Color::black());
    EXPECT_EQ(Manager().factorIndex, 1);
    EXPECT_TRUE(Factors().proceedBoxUIRef->IsReady());
    EXPECT_FLOAT_EQ(Factors().proceedBoxUIRef->proceedImg->color.a, 1.0f);

    // Another tile moves the highlight; proceed stays enabled.
    Click(ChoiceTile(MainPanelEnum::ProductFactorPanel, 0));
    // Exactly one tile is selected at a time: choosing tile 0 also has to clear tile 1.
    EXPECT_EQ(Selected(Factors().productFactorObjList), (std::vector<bool>{true, false}));
    EXPECT_EQ(TextAt(panel + "/Body/Split/Details/factorNameTxt"), "TOWER");
    EXPECT_TRUE(Factors().proceedBoxUIRef->IsReady());
    Click(ChoiceProceed(MainPanelEnum::ProductFactorPanel));
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"ModelSelectionPanel"});

    // Loading again clears the choice.
    PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::ProductFactorPanel);
    // The panel was left with tile 0 chosen, so these checks fail if loading keeps the old
    // highlight, the ready state or the chosen header.
    EXPECT_EQ(Selected(Factors().productFactorObjList), (std::vector<bool>{false, false}));
    EXPECT_FALSE(Factors().proceedBoxUIRef->IsReady());
    EXPECT_EQ(header.sprite, ref.factorHeaderDefaultSpr);
}

// The scene file: the shipped one reads with its pictures; a missing or broken one says why.
TEST(CatalogueSceneFile, ReadsTheShippedFileOrSaysWhyNot) {
    // Load returns a result that tests false on failure and then carries an error text, so it is
    // asserted before anything is read through it.
    auto shipped = CatalogueSceneData::Load(CatalogueSceneData::AssetDirectory());
    ASSERT_TRUE(shipped) << shipped.ErrorText();
    EXPECT_FALSE(shipped->productRefList.empty());
    EXPECT_NE(shipped->productActiveSpr, nullptr);

    struct Case {
        const char* what;
        const char* text;  // the file's text, or none for no file
        const char* reason;
    };
    for (const Case& c :
         {Case{"no file", nullptr, "ProductRefData.json"}, Case{"not JSON", "{ productRefList", ""},
          Case{"a list where an object is", "[]", ""}}) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir assets;
        // The folder is made in each case, so that in the "no file" case the file alone is absent
        // and the reason has to name it.
        std::filesystem::create_directories(assets / "catalogue");
        if (c.text) testsupport::WriteFile(assets / "catalogue" / "ProductRefData.json", c.text);
        auto data = CatalogueSceneData::Load(assets.path());
        // An assertion, not an expectation, since the error text is read next and belongs to a
        // failed load.
        ASSERT_FALSE(data);
        EXPECT_NE(data.ErrorText().find(c.reason), std::string::npos) << data.ErrorText();
    }
}

// Scene data whose header pictures are gone: each header shows the placeholder, before a choice
// and after one.
TEST_F(SelectionPanels, AMissingHeaderPictureShowsThePlaceholder) {
    // Works on a copy of the asset folder, so that removing pictures leaves the shipped files as
    // they are.
    testsupport::TempDir assets;
    std::filesystem::copy(CatalogueSceneData::AssetDirectory(), assets.path(),
                          std::filesystem::copy_options::recursive);
    // For each of the two products this removes the default header and the second tile's header.
    // The first tile's header stays, to show that the placeholder stands in per picture and not
    // for the whole panel.
    for (const char* gone : {"Ardrel_Header", "Ardrel_SFF_Header", "Belkom_Header", "Belkom_Rugged_Header"})
        std::filesystem::remove(assets / "catalogue" / (std::string(gone) + ".png"));
    ::setenv("FIXLANE_ASSET_DIR", assets.str().c_str(), 1);
    // The variable stays set until the new scene is up, so that its data is read from the copy. It
    // is cleared afterwards so that later tests in the process do not inherit the copy's path.
    NewRun();
    StartAtProducts();
    ::unsetenv("FIXLANE_ASSET_DIR");
    const auto placeholder = AppManager::Instance()->productPlaceHolderSpr;
    ASSERT_NE(placeholder, nullptr);
    struct Case {
        int product;
        MainPanelEnum panel;
        // Bound to the panel's own member, so it stays valid through the loop and follows the
        // picture as tiles are clicked.
        const Ref<Image>& header;
    };
    for (const Case& c : {Case{0, MainPanelEnum::ProductFactorPanel, Factors().productHeaderImg},
                          Case{1, MainPanelEnum::ProductCategoryPanel, Categories().productHeaderImg}}) {
        SCOPED_TRACE(MainPanelName(c.panel));
        Click(ProductTile(c.product) + "/productBut");
        ASSERT_TRUE(PanelShown(c.panel));
        EXPECT_EQ(c.header->sprite, placeholder) << "before a choice";
        Click(ChoiceTile(c.panel, 1));
        EXPECT_EQ(c.header->sprite, placeholder) << "the second tile's header is gone too";
        Click(ChoiceTile(c.panel, 0));
        // Going from the second tile to the first also shows that a placeholder already on screen
        // is replaced once a picture exists.
        EXPECT_NE(c.header->sprite, placeholder) << "the first tile's header is there";
        // Null would differ from the placeholder too, so it needs its own check.
        EXPECT_NE(c.header->sprite, nullptr);
        // Returns to the product panel, where the next case clicks its product tile.
        Click(PanelPath(c.panel) + "/Header/BackBut");
    }
}

// The category panel follows the same steps as the form-factor panel, but reads the category lists
// and stores its choice in categoryIndex.
TEST_F(SelectionPanels, ACategoryChoiceShowsItsNameUpperCased) {
    StartAtProducts();
    Click(ProductTile(1) + "/productBut");
    const std::string panel = PanelPath(MainPanelEnum::ProductCategoryPanel);
    const ProductRefData& ref = Manager().productRefList.at(1);
    // The prompt is the same one the form-factor panel shows; categories have no wording of their
    // own.
    EXPECT_EQ(TextAt(panel + "/Body/Split/Details/descriptionTxt"), "Choose a Form Factor");
    EXPECT_EQ(Categories().productHeaderImg->sprite, ref.categoryHeaderDefaultSpr);
    EXPECT_EQ(Captions(Categories().productcatObjList), (std::vector<std::string>{"Business", "Rugged"}));
    EXPECT_FALSE(Categories().proceedBoxUIRef->IsReady());

    Click(ChoiceTile(MainPanelEnum::ProductCategoryPanel, 0));
    EXPECT_EQ(TextAt(panel + "/Body/Split/Details/categoryNameTxt"), "BUSINESS");
    // Category pictures come from productCatRefList, although the field in its entries is called
    // factorHeaderSpr.
    EXPECT_EQ(Categories().productHeaderImg->sprite, ref.productCatRefList.at(0).factorHeaderSpr);
    EXPECT_EQ(Manager().categoryIndex, 0);
    Click(ChoiceTile(MainPanelEnum::ProductCategoryPanel, 1));
    EXPECT_EQ(TextAt(panel + "/Body/Split/Details/categoryNameTxt"), "RUGGED");
    EXPECT_EQ(Selected(Categories().productcatObjList), (std::vector<bool>{false, true}));
    Click(ChoiceProceed(MainPanelEnum::ProductCategoryPanel));
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"ModelSelectionPanel"});
    // The index has moved from 0 to 1 with the second click, and proceeding leaves it there.
    EXPECT_EQ(Manager().categoryIndex, 1);
}

// One tile per form factor the catalogue lists: the scene's pictures where it has them, the
// catalogue's name over the placeholder where it has none; the row is 360 wide per tile and
// tiles left from a longer product are hidden.
TEST_F(SelectionPanels, TheFactorRowHasOneTilePerFactorWhateverTheSceneDataHolds) {
    json variant = Catalogue();
    // A complete sample factor serves as the template, so the made-up ones differ from it in their
    // names alone.
    const json tower = variant["ProductList"][0]["FactorList"][0];
    for (int p = 0; p < 4; ++p) {
        json& product = variant["ProductList"][p];
        // The fourth sample product is inactive and would offer no button to click.
        product["IsActive"] = true;
        product["isFactorAvaiable"] = true;
        product["isCategoryAvailable"] = false;
        // Products 0 to 3 get 4, 3, 2 and 1 factors. Visiting them in that order makes each panel
        // after the first open with tiles left over that must be hidden.
        const int count = 4 - p;
        product["FactorList"] = json::array();
        for (int f = 0; f < count; ++f) {
            json factor = tower;
            factor["FactorName"] = factor["FactorDisplayName"] = "Shape " + std::to_string(f);
            product["FactorList"].push_back(factor);
        }
    }
    Serve(variant);
    StartAtProducts();
    const AppManager& app = *AppManager::Instance();
    for (int p = 0; p < 4; ++p) {
        const int count = 4 - p;
        SCOPED_TRACE(count);
        Click(ProductTile(p) + "/productBut");
        ASSERT_TRUE(PanelShown(MainPanelEnum::ProductFactorPanel));
        // The content width follows the current count, not the tiles that exist: 1440, 1080, 720
        // and 360.
        EXPECT_FLOAT_EQ(Factors().factorContentRect->sizeDelta.x, 360.0f * count);
        std::vector<std::string> expected;
        for (int f = 0; f < count; ++f) {
            // For product 0 this expects Tower, Small Form Factor, Shape 2 and Shape 3: where the
            // scene has an entry its name wins over the catalogue's. The other products expect
            // Shape names and placeholders throughout.
            const bool sceneHasIt = p == 0 && f < 2;  // the samples' scene data: Ardrel's two factors
            expected.push_back(sceneHasIt ? (f == 0 ? "Tower" : "Small Form Factor")
                                          : "Shape " + std::to_string(f));
            if (!sceneHasIt) {
                EXPECT_EQ(Factors().productFactorObjList[f]->productFactorImg->sprite,
                          app.productPlaceHolderSpr);
            }
        }
        EXPECT_EQ(Captions(Factors().productFactorObjList), expected);
        // The last tile can be chosen and names the catalogue's factor.
        Click(ChoiceTile(MainPanelEnum::ProductFactorPanel, count - 1));
        // For product 0 the last tile is 3, which gives "SHAPE 3"; for product 3 it is tile 0 and
        // "SHAPE 0".
        EXPECT_EQ(TextAt(PanelPath(MainPanelEnum::ProductFactorPanel) + "/Body/Split/Details/factorNameTxt"),
                  "SHAPE " + std::to_string(count - 1));
        Click(PanelPath(MainPanelEnum::ProductFactorPanel) + "/Header/BackBut");
    }
    EXPECT_EQ(Factors().productFactorObjList.size(), 4u) << "tiles are made once and reused";
}

TEST_F(SelectionPanels, IndicesOutsideTheCatalogueChangeNothing) {
    json variant = Catalogue();
    // Longer than the scene data: two more products, one with form factors the scene has no
    // pictures for.
    variant["ProductList"].push_back(variant["ProductList"][2]);
    // The four samples grow to six. Index 4 copies product 2, and index 5 copies product 0 along
    // with its form factors.
    variant["ProductList"].push_back(variant["ProductList"][0]);
    Serve(variant);
    StartAtProducts();
    ASSERT_EQ(Products().productObjList.size(), 6u);
    EXPECT_TRUE(driver().IsShown(ProductTile(5) + "/productBut"));

    // Valid indices are 0 to 5, so these are the first one past the end and the one just below the
    // start. They are passed in directly because no tile exists that could be clicked for them.
    Products().SelectProduct(6);
    Products().SelectProduct(-1);
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"ProductPanel"});

    Click(ProductTile(5) + "/productBut");
    ASSERT_TRUE(PanelShown(MainPanelEnum::ProductFactorPanel));
    EXPECT_FALSE(Manager().currentProductRefData) << "the scene has no pictures for a sixth product";
    EXPECT_EQ(Factors().productHeaderImg->sprite, AppManager::Instance()->productPlaceHolderSpr);
    // With no scene data for this product, both captions come from the catalogue.
    EXPECT_EQ(Captions(Factors().productFactorObjList),
              (std::vector<std::string>{"Tower", "Small Form Factor"}));
    // The product has two factors, so 2 is the first index past the end. A refused index must
    // leave factorIndex at 0 and must not enable proceed.
    for (int outside : {2, -1, 99}) {
        SCOPED_TRACE(outside);
        Factors().Select_ProductFactorBut(outside);
        EXPECT_EQ(Manager().factorIndex, 0);
        EXPECT_FALSE(Factors().proceedBoxUIRef->IsReady());
    }
    // A valid choice still works after the refused ones, even though there is no picture to show
    // for it.
    Click(ChoiceTile(MainPanelEnum::ProductFactorPanel, 1));
    EXPECT_EQ(Factors().productHeaderImg->sprite, AppManager::Instance()->productPlaceHolderSpr);
    EXPECT_TRUE(Factors().proceedBoxUIRef->IsReady());

    // Shorter than the scene data: one product, one tile.
    variant["ProductList"] = json::array({variant["ProductList"][2]});
    Serve(variant);
    NewRun();
    StartAtProducts();
    EXPECT_EQ(Products().productObjList.size(), 1u);
    // The product left is a copy of sample 2, which has neither form factors nor categories, so
    // its tile leads straight to the models.
    Click(ProductTile(0) + "/productBut");
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"ModelSelectionPanel"});
}

TEST_F(SelectionPanels, TextsFollowTheChosenLanguage) {
    // 1 selects German, as the expected texts show. It is stored before the product panel opens,
    // so the first texts shown are already in that language.
    PlayerPrefs::SetInt(ConstantVariable::LanguageSelectionKey, 1);
    StartAtProducts();
    EXPECT_EQ(TextAt(PanelPath(MainPanelEnum::ProductPanel) + "/Header/Title"), "Produkt wählen");
    EXPECT_EQ(TextAt(ProductTile(3) + "/commingSoonTxtObj"), "Demnächst");
    Click(ProductTile(0) + "/productBut");
    const std::string panel = PanelPath(MainPanelEnum::ProductFactorPanel);
    EXPECT_EQ(TextAt(panel + "/Header/Title"), "Bauform wählen");
    EXPECT_EQ(TextAt(ChoiceProceed(MainPanelEnum::ProductFactorPanel)), "Weiter");
    EXPECT_EQ(TextAt(panel + "/Body/Split/Details/descriptionTxt"), "Wählen Sie eine Bauform");
    Click(ChoiceTile(MainPanelEnum::ProductFactorPanel, 0));
    // The prompt changes with the choice here just as it does in English, so both wordings need a
    // translation.
    EXPECT_EQ(TextAt(panel + "/Body/Split/Details/descriptionTxt"), "Bitte bestätigen Sie Ihre Auswahl");
    Click(panel + "/Header/BackBut");
    Click(ProductTile(1) + "/productBut");
    EXPECT_EQ(TextAt(PanelPath(MainPanelEnum::ProductCategoryPanel) + "/Body/Split/Details/descriptionTxt"),
              "Wählen Sie eine Bauform");
}

}  // namespace
