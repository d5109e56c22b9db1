// The model selection, model-type and model-variant panels of the real main scene, walked with
// the Driver against the real content service over the packed samples and variants of their
// catalogue; packages "on the device" are laid out by the test where the package store looks.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CatalogueSceneTest.h"
#include "catalogue/ImageDownload.h"
#include "catalogue/ModelSelectionPanelUI.h"
#include "catalogue/ModelTypeSelectionPanelUI.h"
#include "catalogue/ModelTypeVaraintPanelUI.h"
#include "codec/Zip.h"
#include "content/AssertBundleManager.h"
#include "content/OfflineManager.h"
#include "player/scene/BundleUISceneBuilder.h"
#include "ui/Image.h"

namespace {

namespace fs = std::filesystem;
using namespace cataloguetest;

// Drives the real main scene by clicks and compares what tiles, panels, the pop-up, the disk and
// the service's request log show with what the catalogue says. The chosen product and model live
// in JsonManager and the panels, so they are shared between steps: a test calls StartHome, then
// ToModels, before it reads a tile. PutPackage writes only to disk, and the tests open the panel
// again before they expect its tiles to count as downloaded. The helpers below dereference the
// live scene unchecked, so they work only once the main scene is loaded.
ModelSelectionPanelUI& Models() {
    return *UIManager_Main::Instance->modelSelectionPanelUIRef;
}
// Looked up on each call instead of being kept, so a test that calls NewRun gets the panel of the
// new scene.
ModelTypeSelectionPanelUI& Types() {
    return *UIManager_Main::Instance->modelTypeSelectionPanelUIRef;
}
ModelTypeVaraintPanelUI& Variants() {
    return *UIManager_Main::Instance->modelTypeVaraintPanelUIRef;
}

// `i` is the zero-based place in the grid and matches the index taken by Tile(), so ModelTile(1)
// and Tile(1) are the same tile. The path repeats the scene's object names and has to change with
// them.
std::string ModelTile(int i) {
    return PanelPath(MainPanelEnum::ModelSelectionPanel) + "/Body/ModelScroll/Viewport/Content/ModelTile_" +
           std::to_string(i);
}
// The type and variant panels have the same layout under their own root, so the panel is a
// parameter here.
std::string TypeTile(MainPanelEnum panel, int i) {
    return PanelPath(panel) + "/Body/TypeScroll/Viewport/Content/TypeTile_" + std::to_string(i);
}

// A content bundle the engine opens: one module scene.
std::string MinimalBundle() {
    ZipWriter zip;
    // The path listed under "scenes" has to equal the name of the entry added next, or the
    // manifest points at nothing.
    zip.Add("manifest.json", R"({"name":"Module","scenes":["scenes/Module.scene.json"],"assets":[]})");
    zip.Add("scenes/Module.scene.json", R"({"objects":[{"name":"ModuleRoot"}]})");
    return zip.Finish().value();
}

class ModelPanels : public CatalogueScene {
public:
    // Product tile, then (for products with form factors or categories) the choice tile, then
    // proceed to the model panel.
    void ToModels(int productTile, int choiceTile = -1) {
        // Starting from the product panel, whatever is shown now, lets a test call this repeatedly
        // and in the middle of a walk.
        PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::ProductPanel);
        Click(ProductTile(productTile) + "/productBut");
        // The product click decides which of the two panels is up. A product with neither skips
        // the loop body, so the default choiceTile of -1 is never used as an index.
        for (MainPanelEnum panel : {MainPanelEnum::ProductFactorPanel, MainPanelEnum::ProductCategoryPanel})
            if (PanelShown(panel)) {
                Click(ChoiceTile(panel, choiceTile));
                Click(ChoiceProceed(panel));
            }
        // A failed ASSERT returns from the function it stands in without a value, which is why
        // this helper is void. The calling test still carries on after a failure here.
        ASSERT_TRUE(PanelShown(MainPanelEnum::ModelSelectionPanel));
    }
    // Skips empty references and hidden tiles, so the result is what the user sees, in list order.
    std::vector<std::string> TileNames() const {
        std::vector<std::string> out;
        for (const auto& t : Models().modelObjList)
            if (t && t->gameObject()->activeInHierarchy()) out.push_back(t->modelNumberTxt->text);
        return out;
    }
    // at() throws on an index outside the list, so a missing tile ends the test there instead of
    // reading past the end.
    ModelSelectionCallBack& Tile(int i) { return *Models().modelObjList.at(static_cast<std::size_t>(i)); }

    // Lays out a package where the store looks for `model` (a model, or a type of the chosen
    // model), as a finished download leaves it; returns its reference.
    // A type's package lies under its model (`owner`).
    Download_Ref PutPackage(const ModelType& model, const ModelType* owner = nullptr,
                            const std::string& bundle = "bundle") {
        auto chosen = JsonManager::Instance()->currentModelType;
        // GetModelDownloadRef works out the folder with the help of the current model. It is set
        // to the owner for a type, or to the model itself otherwise, and put back two lines later
        // so that laying out a package chooses nothing for the user.
        JsonManager::Instance()->currentModelType = owner ? *owner : model;
        Download_Ref ref = AssertBundleManager::Instance()->GetModelDownloadRef(model);
        JsonManager::Instance()->currentModelType = chosen;
        // EXPECT and not ASSERT, because the function returns a value and ASSERT compiles only in
        // void functions.
        EXPECT_FALSE(ref.directory.empty());
        fs::create_directories(ref.directory);
        // This one file is enough for a tile to count as downloaded. The default content is not an
        // archive, so a test that wants the package to open has to pass MinimalBundle().
        testsupport::WriteFile(fs::path(ref.directory) / ref.fileName[Download_Ref::kBundle], bundle);
        return ref;
    }
    // Refers into the panel's live list, so the index counts within the choice shown now, and the
    // reference should be used up before another ToModels refills the list.
    const ModelType& CatalogueModel(int tile) const { return Models().currentModelTypeList.at(tile); }
};

// The models listed for each way a product groups them, in catalogue order; an inactive model
// shows its overlay and name but no extra line, and cannot be chosen.
TEST_F(ModelPanels, TheGridListsTheModelsOfTheChoice) {
    struct Case {
        const char* name;
        int product, choice;
        std::vector<std::string> models;
        std::string series;
    };
    // `product` and `choice` are tile positions; -1 stands for a product without a choice panel.
    const std::vector<Case> cases = {
        {"form factor", 0, 0, {"AT 3500", "AT 3700"}, "Ardrel Desktop Series"},
        {"form factor with an inactive model", 0, 1, {"AS 1200", "AS 1400"}, "Ardrel Desktop Series"},
        {"category", 1, 0, {"BL 14", "BL 16"}, "Belkom Laptop Series"},
        {"factor-dependent category: every factor's models, in order",
         1,
         1,
         {"BR 11", "BR 13"},
         "Belkom Laptop Series"},
        {"neither", 2, -1, {"CS 220", "CS 440"}, "Cimrat Server Series"},
    };
    StartHome();
    // All cases run in one scene, so tiles, a title or a selection left over from the case before
    // would show up as a mismatch.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToModels(c.product, c.choice);
        EXPECT_EQ(TileNames(), c.models);
        EXPECT_EQ(TextAt(PanelPath(MainPanelEnum::ModelSelectionPanel) + "/Body/seriesTxt"), c.series);
        EXPECT_FALSE(Models().proceedBoxUIRef->IsReady());
        // Building the tiles' package references chooses no model for the user.
        EXPECT_FALSE(JsonManager::Instance()->currentModelType);
    }
    // Product 0 with choice 1 is the second case above: tile 0 is AS 1200, which is active, and
    // tile 1 is AS 1400, which is not.
    ToModels(0, 1);
    EXPECT_TRUE(driver().IsShown(ModelTile(1) + "/disableProductBox"));
    EXPECT_FALSE(driver().IsShown(ModelTile(0) + "/disableProductBox"));
    EXPECT_EQ(TextAt(ModelTile(1) + "/additionalTxt"), "") << "an inactive model shows no extra line";
    EXPECT_EQ(TextAt(ModelTile(1) + "/modelNumberTxt"), "AS 1400");
    EXPECT_NE(Tile(1).modelImg->sprite, nullptr);
    // Goes to the driver directly because a refused click is the expected result here.
    EXPECT_FALSE(driver().Click(ModelTile(1)));
    EXPECT_FALSE(Models().proceedBoxUIRef->IsReady());

    ToModels(0, 0);
    EXPECT_EQ(TextAt(ModelTile(0) + "/additionalTxt"), "Tool-less side panel");
    Click(ModelTile(1));
    EXPECT_TRUE(Tile(1).isSelected);
    EXPECT_TRUE(driver().IsShown(ModelTile(1) + "/highLightObj"));
    EXPECT_TRUE(Models().proceedBoxUIRef->IsReady());
    // Choosing a second tile has to release the first: the selection moves from tile 1 to tile 0,
    // and modelIndex goes with it.
    Click(ModelTile(0));
    EXPECT_FALSE(Tile(1).isSelected);
    EXPECT_TRUE(Tile(0).isSelected);
    EXPECT_EQ(Models().modelIndex, 0);
}

// Proceed follows the chosen model: its types' panel by typeIndex, or the service-tag entry.
TEST_F(ModelPanels, ProceedLeadsByTypeIndexOrToTheServiceTagEntry) {
    // Gives product 2 three extra models that carry the types of AT 3700. `cimrat` refers into
    // `variant`, so each push_back changes the catalogue served below.
    json variant = Catalogue();
    json& cimrat = variant["ProductList"][2]["ModelList"];
    const json types = variant["ProductList"][0]["FactorList"][0]["ModelList"][1]["ModelTypeList"];
    // The product starts with two models, so typeIndex 0, 1 and 2 end up on tiles 2, 3 and 4.
    for (int typeIndex : {0, 1, 2}) {
        json model = cimrat[0];
        model["ModelName"] = model["ModelDisplayName"] = "CS T" + std::to_string(typeIndex);
        model["IsTypeAvaiable"] = true;
        model["typeIndex"] = typeIndex;
        model["ModelTypeList"] = types;
        cimrat.push_back(model);
    }
    // Has to come before StartHome, because the scene fetches the catalogue as it starts.
    Serve(variant);
    StartHome();
    struct Case {
        int tile;
        std::vector<std::string> shown;
    };
    // Tile 2 (typeIndex 0) opens the type panel and tile 3 (typeIndex 1) the variant panel. Tile 4
    // (typeIndex 2) matches neither and stays on the grid, and tile 0 has no types and goes to the
    // service tag.
    for (const Case& c : std::vector<Case>{{2, {"ModelTypeSelectionPanel"}},
                                           {3, {"ModelVariantPanel"}},
                                           {4, {"ModelSelectionPanel"}},
                                           {0, {"ServiceTagPanel"}}}) {
        SCOPED_TRACE(c.tile);
        ToModels(2);
        Click(ModelTile(c.tile));
        Click(PanelPath(MainPanelEnum::ModelSelectionPanel) + "/Body/ProceedBut");
        EXPECT_EQ(ShownPanels(), c.shown);
        // Holds for tile 4 as well: the choice is recorded even though no other panel opens.
        ASSERT_TRUE(JsonManager::Instance()->currentModelType);
        EXPECT_EQ(JsonManager::Instance()->currentModelType->ModelName, cimrat[c.tile]["ModelName"]);
        EXPECT_EQ(JsonManager::Instance()->modelIndex, c.tile);
    }
    // The variant panel lists the types like the model-type panel, and goes back to the models.
    ToModels(2);
    // Tile 3 is the model with typeIndex 1, hence the "CS T1" in the title.
    Click(ModelTile(3));
    Click(PanelPath(MainPanelEnum::ModelSelectionPanel) + "/Body/ProceedBut");
    EXPECT_EQ(TextAt(PanelPath(MainPanelEnum::ModelVariantPanel) + "/Body/seriesTxt"), "CS T1 Types");
    EXPECT_TRUE(driver().IsShown(TypeTile(MainPanelEnum::ModelVariantPanel, 1)));
    EXPECT_EQ(Variants().currentModelTypeList.size(), 2u);
    Click(TypeTile(MainPanelEnum::ModelVariantPanel, 1));
    EXPECT_EQ(Variants().modelTypeIndex, 1);
    EXPECT_EQ(Types().modelTypeIndex, 0) << "the twin panels keep their own choice";
    Click(PanelPath(MainPanelEnum::ModelVariantPanel) + "/Header/BackBut");
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"ModelSelectionPanel"});
}

// A saved product restored after another model was chosen from the list shows its own stored
// picture, and the placeholder (none) when its picture is not stored.
TEST_F(ModelPanels, ARestoredSavedProductShowsItsOwnStoredPicture) {
    StartHome();
    ToModels(2);
    const auto stored = ImageDownload::LocalPicturePath("Cimrat_CS220");
    ASSERT_TRUE(stored);
    ASSERT_TRUE(run->RunUntil([&] { return fs::exists(*stored) && Tile(0).modelImg->sprite; }));
    const auto cs220 = AppManager::Instance()->LoadImage_FromLocal(*stored);
    ASSERT_NE(cs220, nullptr);
    ToModels(1, 0);
    Click(ModelTile(0));
    Click(PanelPath(MainPanelEnum::ModelSelectionPanel) + "/Body/ProceedBut");
    JsonManager& catalogue = *JsonManager::Instance();
    const auto listed = catalogue.currentModelSpr;
    ASSERT_NE(listed, nullptr);

    struct Saved {
        int proudctIndex = 2, factorIndex = 0, categoryIndex = 0, modelIndex = 0, typeIndex = 0;
    };
    ASSERT_TRUE(catalogue.SetOffline_ProductData(Saved{}));
    ASSERT_NE(catalogue.currentModelSpr, nullptr);
    EXPECT_NE(catalogue.currentModelSpr, listed);
    ASSERT_TRUE(catalogue.currentModelSpr->texture);
    EXPECT_EQ(catalogue.currentModelSpr->texture->width(), cs220->texture->width());
    EXPECT_EQ(catalogue.currentModelSpr->texture->height(), cs220->texture->height());

    fs::remove(*stored);
    catalogue.currentModelSpr = listed;
    ASSERT_TRUE(catalogue.SetOffline_ProductData(Saved{}));
    EXPECT_EQ(catalogue.currentModelSpr, nullptr) << "the placeholder, not the other model's picture";
}

// Service-tag entry, then the download confirmation: "Yes" starts the model's download (the
// exchange for its files' signed addresses is what only a download asks for: the pop-up itself
// reads the version file to tell the size), "Cancel" only closes it.
TEST_F(ModelPanels, TheDownloadConfirmationStartsOrCancelsTheDownload) {
    StartHome();
    ToModels(2);
    Click(ModelTile(0));
    Click(PanelPath(MainPanelEnum::ModelSelectionPanel) + "/Body/ProceedBut");
    ASSERT_TRUE(PanelShown(MainPanelEnum::ServiceTagPanel));
    const std::string tag = PanelPath(MainPanelEnum::ServiceTagPanel);
    ASSERT_TRUE(driver().Type(tag + "/Body/TagBox/tagInputField", "ABC123", true));
    Click(tag + "/Body/LookUPBut");
    GameObject* popUp = Models().downloadPopUpPanel.get();
    ASSERT_NE(popUp, nullptr) << "the model panels know the service-tag panel's pop-up";
    ASSERT_TRUE(popUp->activeInHierarchy());

    Models().DownloadPopUP_CancelBut();
    EXPECT_FALSE(popUp->activeSelf());
    const std::size_t cancelled = service->Log().size();
    run->Frames(10);
    // The model's picture and the pop-up's size may still be on their way after the cancel: only
    // the exchange for signed addresses tells that a download started.
    EXPECT_EQ(service->Log().find("/token/content/contentid", cancelled), std::string::npos)
        << service->Log();

    Click(tag + "/Body/LookUPBut");
    ASSERT_TRUE(popUp->activeInHierarchy());
    const std::size_t before = service->Log().size();
    Models().DownloadPopUp_YesBut();
    EXPECT_FALSE(popUp->activeSelf());
    ASSERT_TRUE(JsonManager::Instance()->currentModelType);
    EXPECT_EQ(JsonManager::Instance()->currentModelType->ModelName, "CS 220");
    EXPECT_TRUE(run->RunUntil([&] {
        const std::size_t at = service->Log().find("BundleVersion/CS220", before);
        return at != std::string::npos &&
               service->Log().find("/token/content/contentid", at) != std::string::npos;
    })) << service->Log();
}

TEST_F(ModelPanels, BackButtonsReturnToTheChoiceBefore) {
    StartHome();
    struct Case {
        int product, choice;
        const char* backTo;
    };
    // The back target depends on how the models were reached: through a form factor, through a
    // category, or straight from the product.
    for (const Case& c : std::vector<Case>{
             {0, 0, "ProductFactorPanel"}, {1, 0, "ProductCategoryPanel"}, {2, -1, "ProductPanel"}}) {
        SCOPED_TRACE(c.backTo);
        ToModels(c.product, c.choice);
        Click(PanelPath(MainPanelEnum::ModelSelectionPanel) + "/Header/BackBut");
        EXPECT_EQ(ShownPanels(), std::vector<std::string>{c.backTo});
    }
    ToModels(0, 0);
    Click(ModelTile(1));
    Click(PanelPath(MainPanelEnum::ModelSelectionPanel) + "/Body/ProceedBut");
    ASSERT_TRUE(PanelShown(MainPanelEnum::ModelTypeSelectionPanel));
    EXPECT_EQ(TextAt(PanelPath(MainPanelEnum::ModelTypeSelectionPanel) + "/Body/seriesTxt"), "AT 3700 Types");
    Click(PanelPath(MainPanelEnum::ModelTypeSelectionPanel) + "/Header/BackBut");
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"ModelSelectionPanel"});
}

// The marker shows for a model whose content lacks the chosen language, never with the default
// language and never on a downloaded model.
TEST_F(ModelPanels, TheLanguageMarkerFollowsTheLanguageAndTheModelsLanguages) {
    struct Case {
        int language;
        // Ardrel tower (AT 3500 [0,1,2], AT 3700 [0,1]), then small form factor (AS 1200 [],
        // AS 1400 [0]); AS 1200 is downloaded in the last case.
        std::vector<bool> tower, small;
        bool downloadSmall = false;
        const char* markerText = "";
    };
    // With language 2, AT 3500 [0,1,2] has it and stays unmarked, while AT 3700 [0,1], AS 1200 []
    // and AS 1400 [0] lack it and are marked. With language 0 even the empty list gives no marker.
    // In the last row the download alone clears AS 1200.
    const std::vector<Case> cases = {
        {0, {false, false}, {false, false}},
        {1, {false, false}, {true, true}, false, "Nicht in Ihrer Sprache verfügbar"},
        {2, {false, true}, {true, true}, false, "No disponible en su idioma"},
        {2, {false, true}, {false, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Each case needs its own run, and the language has to be stored between NewRun and
        // StartHome: a new run opens fresh preferences, and the scene reads them as it starts.
        NewRun();
        PlayerPrefs::SetInt(ConstantVariable::LanguageSelectionKey, c.language);
        StartHome();
        ToModels(0, 0);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(driver().IsShown(ModelTile(i) + "/languageNotavailableObj"), c.tower[i])
                << "tower " << i;
        ToModels(0, 1);
        if (c.downloadSmall) {
            // The small form factor is on screen at this point, so CatalogueModel(0) is AS 1200.
            // The panel is then entered again so that its tiles notice the package.
            PutPackage(CatalogueModel(0));
            ToModels(0, 1);
            EXPECT_TRUE(Tile(0).IsDownloaded());
        }
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(driver().IsShown(ModelTile(i) + "/languageNotavailableObj"), c.small[i])
                << "small " << i;
        // Rows without a text are skipped, because tile 0 shows no marker in them.
        if (*c.markerText) {
            EXPECT_EQ(TextAt(ModelTile(0) + "/languageNotavailableObj"), c.markerText);
        }
    }
}

TEST_F(ModelPanels, ADownloadedModelCanBeDeletedAfterConfirmation) {
    StartHome();
    ToModels(0, 0);
    const Download_Ref ref = PutPackage(CatalogueModel(0));
    // Another model's package, which the delete must leave alone.
    const Download_Ref other = PutPackage(CatalogueModel(1).ModelTypeList.at(0), &CatalogueModel(1));
    // A finished download also has a record in OfflineManager, so the delete has two things to
    // remove: the folder and this record.
    OfflineProductData saved;
    saved.ProductModelName = ref.productModelName;
    saved.download_Ref = ref;
    OfflineManager::Instance()->AddProduct(saved, ref.productModelName);
    ASSERT_NE(OfflineManager::Instance()->Find(ref.productModelName), nullptr);

    ToModels(0, 0);
    const fs::path picture = *ImageDownload::LocalPicturePath(CatalogueModel(0).ModelImageName);
    // The picture has to be on disk before the delete, or the check that it stays would prove
    // nothing.
    ASSERT_TRUE(run->RunUntil([&] { return fs::exists(picture); }));
    ASSERT_TRUE(Tile(0).IsDownloaded());
    // A downloaded tile is drawn in its highlight colour with white text; after the delete it
    // returns to a white background with black text.
    EXPECT_EQ(Tile(0).tileBackgroundImg->color, Tile(0).highlightColor);
    EXPECT_EQ(Tile(0).modelNumberTxt->color, Color::white());
    EXPECT_TRUE(driver().IsShown(ModelTile(0) + "/deleteButObj"));
    EXPECT_FALSE(driver().IsShown(ModelTile(1) + "/deleteButObj"));

    Click(ModelTile(0) + "/deleteButObj");
    ASSERT_TRUE(PopupShown());
    EXPECT_EQ(Popup(),
              (PopupTexts{"Delete Procedure",
                          "Are you sure you want to delete the selected product procedures?", "Yes", true}));
    ASSERT_TRUE(driver().Click(NotificationUIManager::Instance->secondButton->Path()));
    EXPECT_FALSE(PopupShown());
    EXPECT_TRUE(fs::exists(ref.directory)) << "\"No\" deletes nothing";
    EXPECT_TRUE(Tile(0).IsDownloaded());

    Click(ModelTile(0) + "/deleteButObj");
    ASSERT_TRUE(driver().Click(FirstButtonPath()));
    EXPECT_FALSE(fs::exists(ref.directory));
    EXPECT_TRUE(fs::exists(fs::path(other.directory) / other.fileName[Download_Ref::kBundle]));
    // The delete must stop at the package's own folder and leave the main directory above it.
    EXPECT_TRUE(fs::exists(AssertBundleManager::GetMainDirectory()));
    EXPECT_EQ(OfflineManager::Instance()->Find(ref.productModelName), nullptr);
    EXPECT_FALSE(Tile(0).IsDownloaded());
    EXPECT_EQ(Tile(0).tileBackgroundImg->color, Color::white());
    EXPECT_EQ(Tile(0).modelNumberTxt->color, Color::black());
    EXPECT_FALSE(driver().IsShown(ModelTile(0) + "/deleteButObj"));
    EXPECT_TRUE(fs::exists(picture)) << "the picture stays";

    // The type panel's tiles show and delete their own packages alike.
    Click(ModelTile(1));
    Click(PanelPath(MainPanelEnum::ModelSelectionPanel) + "/Body/ProceedBut");
    ASSERT_TRUE(PanelShown(MainPanelEnum::ModelTypeSelectionPanel));
    const std::string typeTile = TypeTile(MainPanelEnum::ModelTypeSelectionPanel, 0);
    // This is the package laid out at the start under AT 3700, still there after the neighbouring
    // model was deleted.
    ASSERT_TRUE(Types().modelObjList.at(0)->IsDownloaded());
    EXPECT_FALSE(Types().modelObjList.at(1)->IsDownloaded());
    EXPECT_EQ(Types().modelObjList.at(0)->modelNumberTxt->color, Color::white());
    Click(typeTile + "/deleteButObj");
    ASSERT_TRUE(driver().Click(FirstButtonPath()));
    EXPECT_FALSE(fs::exists(other.directory));
    EXPECT_FALSE(driver().IsShown(typeTile + "/deleteButObj"));
    EXPECT_EQ(Types().modelObjList.at(0)->tileBackgroundImg->color, Color::white());
}

// A model on the device opens from disk: no request, no service-tag entry.
TEST_F(ModelPanels, ProceedOnADownloadedModelOpensItWithoutTheNetwork) {
    bool procedureScene = false;
    StartHome();
    // Wraps the real builder, so the flag tells when the procedure scene is built while the scene
    // itself still comes up in full.
    run->engine().RegisterScene(ConstantVariable::bundleSceneName, [&](Scene& scene) {
        procedureScene = true;
        BuildBundleUIScene(scene);
    });
    ToModels(0, 0);
    // Needs an archive that really opens, unlike the default bytes of the other tests.
    const Download_Ref ref = PutPackage(CatalogueModel(0), nullptr, MinimalBundle());
    testsupport::WriteFile(
        fs::path(ref.directory) / ref.fileName[Download_Ref::kModuleData],
        R"({"modelName":"AT 3500","languageList":[{"languageId":0,"languageName":"English"}]})");
    ToModels(0, 0);
    // The tiles' pictures arrive first.
    ASSERT_TRUE(run->RunUntil([] {
        return fs::exists(*ImageDownload::LocalPicturePath("Ardrel_AT3500")) &&
               fs::exists(*ImageDownload::LocalPicturePath("Ardrel_AT3700"));
    }));
    run->Frames(2);
    // The whole log is compared at the end, so the waits above matter: a picture request still
    // under way would add a line and look like network use by the proceed.
    const std::string before = service->Log();
    Click(ModelTile(0));
    Click(PanelPath(MainPanelEnum::ModelSelectionPanel) + "/Body/ProceedBut");
    EXPECT_FALSE(PanelShown(MainPanelEnum::ServiceTagPanel));
    EXPECT_EQ(AppManager::Instance()->modelSourceData.modelName, "AT 3500");
    // Thirty frames of 1/60 s are half a second of engine time, a tight limit for a model that is
    // read from disk.
    EXPECT_TRUE(run->RunUntil([&] { return procedureScene; }, 30));
    EXPECT_NE(AppManager::Instance()->moduleBundle, nullptr);
    EXPECT_EQ(AssertBundleManager::Instance()->download_Ref.directory, ref.directory);
    EXPECT_EQ(JsonManager::Instance()->currentModelSpr, Tile(0).modelImg->sprite);
    EXPECT_EQ(service->Log(), before);
}

TEST_F(ModelPanels, TheTypePanelProceedsWithItsLastTypeAndRefusesOneTheModelLacks) {
    StartHome();
    ToModels(0, 0);
    Click(ModelTile(1));
    Click(PanelPath(MainPanelEnum::ModelSelectionPanel) + "/Body/ProceedBut");
    ASSERT_TRUE(PanelShown(MainPanelEnum::ModelTypeSelectionPanel));
    EXPECT_EQ(Types().currentModelTypeList.size(), 2u);

    // Before any choice: the stored index (0).
    Click(PanelPath(MainPanelEnum::ModelTypeSelectionPanel) + "/Body/ProceedBut");
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"ServiceTagPanel"});
    ASSERT_TRUE(Types().curretModelType);
    EXPECT_EQ(Types().curretModelType->ModelName, "Air Cooled");
    // Both names lose their inner spaces and each is preceded by one, so "AT 3700" and "Air
    // Cooled" give " AT3700 AirCooled", with the leading space.
    EXPECT_EQ(Types().download_Ref.productModelName, " AT3700 AirCooled");

    // Returns to the type panel without passing the grid; the chosen model is still held by
    // JsonManager.
    PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::ModelTypeSelectionPanel);
    Click(TypeTile(MainPanelEnum::ModelTypeSelectionPanel, 1));
    EXPECT_TRUE(Types().modelObjList.at(1)->isSelected);
    EXPECT_EQ(Types().modelTypeIndex, 1);
    Click(PanelPath(MainPanelEnum::ModelTypeSelectionPanel) + "/Body/ProceedBut");
    EXPECT_EQ(Types().curretModelType->ModelName, "Liquid Cooled");
    EXPECT_EQ(JsonManager::Instance()->modelTypeIndex, 1);

    // A type on the device is opened instead (its bundle here does not open: the retry pop-up).
    const ModelType model = *JsonManager::Instance()->currentModelType;
    // `model` is a copy because PutPackage overwrites and then restores currentModelType while it
    // is still using its arguments.
    const Download_Ref liquid = PutPackage(model.ModelTypeList.at(1), &model);
    PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::ModelTypeSelectionPanel);
    EXPECT_TRUE(Types().modelObjList.at(1)->IsDownloaded());
    Click(TypeTile(MainPanelEnum::ModelTypeSelectionPanel, 1));
    Click(PanelPath(MainPanelEnum::ModelTypeSelectionPanel) + "/Body/ProceedBut");
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"ModelTypeSelectionPanel"});
    EXPECT_EQ(AssertBundleManager::Instance()->download_Ref.directory, liquid.directory);
    // The default package bytes are no archive, so the open fails and the pop-up has to come
    // within 60 frames, one second of engine time.
    ASSERT_TRUE(run->RunUntil([] { return PopupShown(); }, 60));
    ASSERT_TRUE(driver().Click(FirstButtonPath()));

    PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::ModelTypeSelectionPanel);
    // The model has two types, so the valid indices are 0 and 1 and this is one past the end.
    // Proceed has to refuse it and stay on the panel.
    Types().modelTypeIndex = 2;  // left from a model with more types
    Types().ProceedBut();
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"ModelTypeSelectionPanel"});
    // An index outside the list is ignored and the earlier value of 2 stays.
    Types().Select_ModelBut(7);
    EXPECT_EQ(Types().modelTypeIndex, 2);
}

// Catalogue names become folder and file names: names that are empty or reach outside their
// folder show the placeholder, cannot be chosen and never make the app touch the disk.
TEST_F(ModelPanels, NamesThatAreNotPlainFileNamesAreNeverFetchedDownloadedOrDeleted) {
    json variant = Catalogue();
    json& models = variant["ProductList"][2]["ModelList"];
    // A copy, taken before the list it comes from is emptied on the next line.
    const json sample = models[0];
    models = json::array();
    struct Bad {
        const char* modelName;
        const char* imageName;
    };
    // The first three rows have unusable model names. The last has a usable name and a bad picture
    // name only, so its tile can be chosen but still shows the placeholder.
    const std::vector<Bad> bad = {
        {"..", "../../ProductsData"}, {"", ""}, {"a/b", "x/../../y"}, {"ok", "../Secret"}};
    for (const Bad& b : bad) {
        json m = sample;
        m["ModelName"] = b.modelName;
        m["ModelDisplayName"] = std::string("Bad ") + b.modelName;
        m["ModelImageName"] = b.imageName;
        models.push_back(m);
    }
    Serve(variant);
    StartHome();
    // Something outside the picture and version folders a bad name could hit.
    const fs::path secret = FileSystem::persistentDataPath() / "SupportFiles/Secret.png";
    testsupport::WriteFile(secret, "keep me");
    const std::string logBefore = service->Log();
    // Lists every path under the run's data directory, so a file created or removed anywhere in it
    // is noticed. Sorted because directory iteration has no fixed order. It compares names only,
    // which is why the content of the secret file is checked separately.
    auto files = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(run->dataDir()))
            out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    ToModels(2);
    // Lets the panel settle before the snapshot, so its ordinary work is not taken for an effect
    // of the steps below.
    run->Frames(30);
    const std::vector<std::string> before = files();
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Tile(int(i)).modelImg->sprite, AppManager::Instance()->productPlaceHolderSpr);
        const bool usableName = std::string(bad[i].modelName) == "ok";
        EXPECT_EQ(driver().IsShown(ModelTile(int(i)) + "/disableProductBox"), !usableName);
        EXPECT_EQ(bool(driver().Click(ModelTile(int(i)))), usableName);
    }
    // Even chosen by hand, proceed neither downloads nor opens such a model.
    Models().Select_ModelBut(0);
    // Calling the handlers directly goes round the overlay that blocks the click. Model 0 is named
    // "..", which would lead to the parent folder if it were joined to a path.
    Models().ProceedBut();
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"ModelSelectionPanel"});
    // Skips the confirmation and runs the delete itself, the step where a name like ".." could do
    // the most damage.
    Tile(0).DeleteOkBut();
    run->Frames(30);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(testsupport::ReadFile(secret), "keep me");
    EXPECT_EQ(service->Log().find("Secret"), std::string::npos);
    // Searched only from the earlier end of the log, because fetching the catalogue at start-up
    // puts this name there legitimately. "Secret" has no such use, so the line above searches the
    // whole log.
    EXPECT_EQ(service->Log().find("ProductsData", logBefore.size()), std::string::npos);
}

// Tile pictures come from the service once, and from disk after that; hiding the tiles before
// their pictures arrive stores nothing.
TEST_F(ModelPanels, TilePicturesAreFetchedOnceAndKept) {
    StartHome();
    ToModels(0, 0);
    // No frame is run between opening the grid and leaving it, so the tiles are hidden before an
    // answer can be handled.
    PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::HomeScreenPanel);  // before any answer
    run->Frames(30);
    EXPECT_FALSE(fs::exists(*ImageDownload::LocalPicturePath("Ardrel_AT3500")));

    ToModels(0, 0);
    // The files alone are not enough: tile 0's imageDownload has to be clear as well, so that the
    // count taken next is final.
    ASSERT_TRUE(run->RunUntil([&] {
        return fs::exists(*ImageDownload::LocalPicturePath("Ardrel_AT3500")) &&
               fs::exists(*ImageDownload::LocalPicturePath("Ardrel_AT3700")) &&
               !Tile(0).GetComponentInChildren<ImageDownload>()->imageDownload;
    }));
    const int first = ServedRequests("/bucket/ProductImgage/Ardrel_AT3500.png");
    // At least one and not exactly one, since the attempt that was hidden early may have reached
    // the service too.
    EXPECT_GE(first, 1);
    ToModels(0, 0);
    run->Frames(10);
    // An unchanged count together with a sprite other than the placeholder shows that the picture
    // came from disk this time.
    EXPECT_EQ(ServedRequests("/bucket/ProductImgage/Ardrel_AT3500.png"), first);
    EXPECT_NE(Tile(0).modelImg->sprite, AppManager::Instance()->productPlaceHolderSpr);
}

}  // namespace

namespace {

// A big product whose models name two pictures between them: with the app's picture cache each
// picture is fetched once and every tile shows the one texture, however many tiles there are.
TEST_F(ModelPanels, ManyModelsOverFewPicturesFetchEachPictureOnceAndShareIt) {
    const char* pictures[] = {"Ardrel_AT3500", "Belkom_BL14"};
    constexpr int kModels = 1000;
    json product = {
        {"ProductName", "Big"},        {"ProductDisplayName", "Big"},   {"ProductIndex", 0},
        {"isFactorAvaiable", false},   {"isCategoryAvailable", false},  {"IsActive", true},
        {"FactorList", json::array()}, {"CategoryList", json::array()}, {"ModelList", json::array()}};
    for (int i = 0; i < kModels; ++i)
        product["ModelList"].push_back({{"ModelName", "M" + std::to_string(i)},
                                        {"ModelDisplayName", "Model " + std::to_string(i)},
                                        {"ModelID", i},
                                        {"IsActive", true},
                                        {"ModelImageName", pictures[i % 2]},
                                        {"languageAvailableIDList", {0}}});
    json catalogue = Catalogue();
    catalogue["ProductList"] = json::array({product});
    Serve(catalogue);
    PictureCache cache(run->engine());
    StartHome();
    ToModels(0);
    auto shown = [&](int tile) -> std::shared_ptr<Texture2D> {
        Image* image = Tile(tile).modelImg.get();
        if (!image || !image->sprite || image->sprite == AppManager::Instance()->productPlaceHolderSpr)
            return nullptr;
        return image->sprite->texture;
    };
    ASSERT_TRUE(run->RunUntil([&] { return shown(0) && shown(1) && shown(kModels - 1); }));
    for (const char* picture : pictures) {
        SCOPED_TRACE(picture);
        EXPECT_EQ(ServedRequests("/bucket/ProductImgage/" + std::string(picture) + ".png"), 1);
    }
    EXPECT_EQ(cache.requestsSent(), 2u);
    EXPECT_EQ(cache.decodes(), 2u);
    EXPECT_EQ(shown(0), shown(kModels - 2));
    EXPECT_EQ(shown(1), shown(kModels - 1));
    EXPECT_NE(shown(0), shown(1));
}

}  // namespace
