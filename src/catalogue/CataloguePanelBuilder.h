#pragma once

#include <string_view>

class GameObject;
class JsonManager;
class ProductPanelUI;
class ProductFactorPanelUI;
class ProductCategoryPanelUI;
class ModelSelectionPanelUI;
class ModelTypeSelectionPanelUI;
class ModelTypeVaraintPanelUI;
class ProceedBoxUI;

// Builds the catalogue panels' widgets inside their (empty, full-screen) main-scene panel objects
// and returns each panel's controller. Objects are named after the fields and handlers that use
// them, so the Driver and headless scripts find them by path, e.g.
// "MainScene/Canvas/ProductPanel/Body/ProductScroll/Viewport/Content/ProductTile_0/productBut".
//
// Tile lists grow with the catalogue (each panel copies a hidden tile template), so every entry
// the catalogue lists gets a tile: products and models in a vertically scrolling grid that fits
// as many columns as the screen's width allows, form factors and categories in a horizontally
// scrolling row.
//
// Text blocks bind, in order: product panel (ProductPanel) the header title, then gives the
// coming-soon text; factor and category panels (FactorSelection) the header title, the proceed
// label and the description.
ProductPanelUI* BuildProductPanel(GameObject* panel);
ProductFactorPanelUI* BuildProductFactorPanel(GameObject* panel);
ProductCategoryPanelUI* BuildProductCategoryPanel(GameObject* panel);
// Model selection (ModelSelection block: header title, proceed label, then the language marker's
// text), model-type and model-variant panels (the same block: header title, proceed label).
ModelSelectionPanelUI* BuildModelSelectionPanel(GameObject* panel);
ModelTypeSelectionPanelUI* BuildModelTypeSelectionPanel(GameObject* panel);
ModelTypeVaraintPanelUI* BuildModelVariantPanel(GameObject* panel);

// Gives the scene's catalogue pictures (the app's assets) to the catalogue manager and the
// product panel. Missing assets leave the placeholder pictures in place, with an error line.
void AssignCatalogueSceneData(JsonManager* catalogue, ProductPanelUI* productPanel);

// The proceed control at the foot of a panel ("ProceedBut"): a primary button whose image and
// label fade while it is not ready. The procedure scene's panels use it too.
ProceedBoxUI* ProceedControl(GameObject* parent, std::string_view label);

// The load operations of these panels, for the panel switcher's table (by panel id).
class MainPanelLoads;
void AddPanelLoad(MainPanelLoads& loads, ProductPanelUI* panel);
void AddPanelLoad(MainPanelLoads& loads, ProductFactorPanelUI* panel);
void AddPanelLoad(MainPanelLoads& loads, ProductCategoryPanelUI* panel);
void AddPanelLoad(MainPanelLoads& loads, ModelSelectionPanelUI* panel);
void AddPanelLoad(MainPanelLoads& loads, ModelTypeSelectionPanelUI* panel);
void AddPanelLoad(MainPanelLoads& loads, ModelTypeVaraintPanelUI* panel);
