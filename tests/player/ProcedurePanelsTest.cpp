// The panels between the procedure list and the run: part confirmation, tools you will need,
// position of the system and the safety check list, each read from the state the earlier panels
// and the catalogue left.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProcedurePanelsEnv.h"
#include "catalogue/ProceedBoxUI.h"
#include "codec/Image.h"
#include "kit/UiKit.h"
#include "player/panels/CheckListUI.h"
#include "player/panels/PartConfirmationPanelUI.h"
#include "player/panels/PositionSystemPanelUI.h"
#include "player/panels/SafetyPrecausionsPanelUI.h"
#include "player/panels/ToolsNeedPanelUI.h"
#include "ui/Image.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

namespace {

using namespace paneltest;
using P = PanelNameEnum;

// Each test writes what the earlier panels and the catalogue would have left straight into the
// catalogue, the store, the player or the panel's own tables, then calls SwitchTo, which loads the
// panel and steps a frame. Results are read back through the driver or the panel's components.
// State set after the switch is not seen until the next one, so the cases set first and switch
// second.
class ProcedurePanels : public ProcedureScene {
protected:
    // Battery gets index 0 and Memory index 1. SetProcedures also gives each a text, so index 1
    // later reads "Memory replacement".
    ProcedurePanels() { SetProcedures({"Battery", "Memory"}); }

    // A missing widget is recorded with EXPECT rather than ASSERT, because GoogleTest's fatal
    // checks can only be used in functions that return void. The caller goes on with whatever text
    // came back.
    std::string TextOf(const std::string& path) {
        DriverText t = driver->GetText(path);
        EXPECT_TRUE(t.ok) << t.message;
        return t.text;
    }
    // Names of the tool pictures shown, in the order they are laid out.
    std::vector<std::string> ShownTools() {
        std::vector<std::string> names;
        // Children are read in sibling order, so the result tests the layout order as well as the
        // choice of tools. activeSelf looks at the tool's own flag and does not depend on whether
        // the panel around it is shown.
        GameObject* grid =
            driver->Find(PanelPath(P::ToolsyouWillNeedPanel) + "/Body/ToolScroll/Viewport/Content");
        for (const auto& child : grid->children())
            if (child->activeSelf()) names.push_back(child->name.substr(5));  // after "Tool_"
        return names;
    }
    // An empty group stands for a model whose group is not known. The tools panel picks its row
    // when it loads, so this goes before SwitchTo.
    void ChooseModelOfGroup(std::optional<ProductTools_enum> group) {
        catalogue->currentToolsDetails = group;
    }
};

// The line above the model name depends on how the product is grouped: the form factor's display
// name, nothing for categories, or the product's display name when models are listed directly. The
// last part takes the state away and checks the placeholders.
TEST_F(ProcedurePanels, PartConfirmationShowsThePartAndTheModelsLine) {
    Product product;
    product.ProductName = "Ardrel";
    product.ProductDisplayName = "Ardrel Desktop";
    Factor tower;
    tower.FactorName = "Tower";
    tower.FactorDisplayName = "Tower Form";
    product.FactorList = {tower};
    ModelType model;
    model.ModelDisplayName = "Ardrel 3910";
    auto part = UiKit::PlaceholderSprite();
    ProcedureUI battery, memory;
    // Only the second entry has a picture, so picking the wrong index for the presentation data
    // would show up in the sprite check below.
    memory.partSelectionSpr = part;
    procedures->procedureUI.procedureUIList = {battery, memory};
    player->SetCurrentProcedureData(1);

    struct Case {
        const char* what;
        bool factors, categories;
        const char* line;
    } cases[] = {
        {"grouped by form factor", true, false, "Tower Form"},
        {"grouped by category", false, true, ""},
        {"listed directly", false, false, "Ardrel Desktop"},
    };
    const std::string panel = PanelPath(P::PartConfirmationPanel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        product.isFactorAvaiable = c.factors;
        product.isCategoryAvailable = c.categories;
        // The list receives a copy of the product, so the two flags have to be set on the local
        // one before this assignment.
        catalogue->productModule.ProductList = {product};
        catalogue->GetCurrentProductData(0);  // chooses the product, and no model yet
        // The model and its picture are set by hand once the product is chosen, since that choice
        // brings no model with it.
        catalogue->currentModelType = model;
        catalogue->currentModelSpr = UiKit::CheckMarkSprite();
        SwitchTo(P::PartConfirmationPanel);
        EXPECT_EQ(TextOf(panel + "/Body/ModelTile/ModelNames/formFactorTxt"), c.line);
        EXPECT_EQ(TextOf(panel + "/Body/ModelTile/ModelNames/modelNameTxt"), "Ardrel 3910");
        EXPECT_EQ(TextOf(panel + "/Body/PartTile/procedureTxt"), "Memory replacement");
        // Sprites are compared by identity: the tile must hold the very sprite of the chosen
        // entry, not one that looks the same.
        EXPECT_EQ(ui->partConfirmationPanelUIRef->procedurePartImg->sprite, part);
        EXPECT_EQ(ui->partConfirmationPanelUIRef->modelImg->sprite, catalogue->currentModelSpr);
    }
    EXPECT_EQ(TextOf(panel + "/Header/Title"), "Confirm the Part");
    EXPECT_EQ(TextOf(panel + "/Body/RunOrder/RemovalTxt"), "Removal");
    EXPECT_EQ(TextOf(panel + "/Body/RunOrder/InstallationTxt"), "Installation");

    // A procedure with no presentation entry and no record, of a model without a picture, shows
    // the placeholder pictures and no text.
    procedures->procedureUI.procedureUIList.clear();
    // Emptying the list does not undo the choice of index 1 made earlier, so the player's record
    // and presentation entry are both cleared here.
    player->currentProcedureData = nullptr;
    player->currentProcedureUIData = nullptr;
    catalogue->currentModelSpr.reset();
    SwitchTo(P::PartConfirmationPanel);
    PartConfirmationPanelUI& confirmation = *ui->partConfirmationPanelUIRef;
    // Without this check a missing placeholder would pass unnoticed: the two comparisons below
    // would hold with null on both sides.
    ASSERT_NE(confirmation.placeholderSpr, nullptr);
    EXPECT_EQ(confirmation.procedurePartImg->sprite, confirmation.placeholderSpr);
    EXPECT_EQ(confirmation.modelImg->sprite, confirmation.placeholderSpr);
    EXPECT_EQ(TextOf(panel + "/Body/PartTile/procedureTxt"), "");
}

// Each model group has a row of tools, and the panel shows just those, in the row's order. The
// first half uses the table the scene is built with, the second a table replaced by the test.
TEST_F(ProcedurePanels, ToolsShowTheRowOfTheModelsGroupInItsOrder) {
    ToolsNeedPanelUI& tools = *ui->toolsNeedPanelUIRef;
    for (const ToolsData& t : tools.toolDataList) {
        SCOPED_TRACE(ToolsNameText(t.toolName));
        EXPECT_NE(t.toolRef->Find("ToolImg")->GetComponent<Image>()->sprite, nullptr)
            << "every tool has its picture";
    }
    // The cases share one panel and nothing is reset between them, so each switch must also hide
    // what the last one showed. Going from the server to the laptop, for example, Torx_T30 and
    // ThermalKit have to disappear, and the last case must leave the grid empty.
    struct Case {
        const char* what;
        std::optional<ProductTools_enum> group;
        std::vector<std::string> shown;
    } cases[] = {
        {"a desktop", ProductTools_enum::Ardrel_D, {"Philps1", "Torx", "Plasticscribe"}},
        {"a server", ProductTools_enum::Gorrath, {"Philps1", "Torx_T30", "ThermalKit", "Plasticscribe"}},
        {"a laptop", ProductTools_enum::Belkom_L, {"Philps0", "Torx", "Plasticscribe"}},
        {"no known group", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChooseModelOfGroup(c.group);
        SwitchTo(P::ToolsyouWillNeedPanel);
        EXPECT_EQ(ShownTools(), c.shown);
    }

    // The table is scene data: its order decides, a group without a row shows nothing, and a tool
    // without a picture object is skipped.
    tools.productToolDataList = {
        {"Ardrel desktop", ProductTools_enum::Ardrel_D, 0, {ToolsName::Plasticscribe, ToolsName::Philps0}},
        {"Belkom laptop", ProductTools_enum::Belkom_L, 1, {ToolsName::Torx, ToolsName::ThermalKit}},
    };
    // The entry is copied before it is erased so that its object can still be checked afterwards.
    // The list is indexed by the ToolsName value, which is why the cast finds the right entry.
    ToolsData thermal = tools.toolDataList[static_cast<int>(ToolsName::ThermalKit)];
    tools.toolDataList.erase(tools.toolDataList.begin() + static_cast<int>(ToolsName::ThermalKit));
    ChooseModelOfGroup(ProductTools_enum::Ardrel_D);
    SwitchTo(P::ToolsyouWillNeedPanel);
    // The built-in rows put Plasticscribe last; here it comes first, so the pictures have to be
    // rearranged and not merely switched on.
    EXPECT_EQ(ShownTools(), (std::vector<std::string>{"Plasticscribe", "Philps0"}));
    ChooseModelOfGroup(ProductTools_enum::Belkom_L);
    SwitchTo(P::ToolsyouWillNeedPanel);
    // The row asks for Torx and ThermalKit, but the latter no longer has an entry in the tool
    // list, so one name is left.
    EXPECT_EQ(ShownTools(), std::vector<std::string>{"Torx"});
    EXPECT_FALSE(thermal.toolRef->activeSelf());
    ChooseModelOfGroup(ProductTools_enum::Gorrath);
    SwitchTo(P::ToolsyouWillNeedPanel);
    // The same group showed four tools under the built-in table. Now it has no row, and none of
    // the Torx row may linger.
    EXPECT_TRUE(ShownTools().empty());
    // Two rows give two entries. Had keys of the former table survived, such as the one for
    // Gorrath, the count would be higher.
    EXPECT_EQ(tools.productToolsDataDict.size(), 2u);
}

// The picture is read from the path in the store's download record each time the panel loads; a
// path that gives no picture leaves the image without a sprite.
TEST_F(ProcedurePanels, PositionShowsTheStoredPictureOrNone) {
    PositionSystemPanelUI& position = *ui->positionSystemPanelUIREf;
    ImagePixels pixels;
    pixels.width = 40;
    pixels.height = 30;
    // Four bytes per pixel make 40 * 30 * 4 = 4800 bytes. Width and height differ so that a mix-up
    // of the two would fail the size checks.
    pixels.rgba.assign(40 * 30 * 4, 200);
    const std::filesystem::path stored = dir.path() / "PositionImage" / "Ardrel3910.png";
    std::filesystem::create_directories(stored.parent_path());
    testsupport::WriteFile(stored, ImageCodec::EncodePng(pixels));

    // Cases with and without a picture alternate on purpose: "not downloaded" and "no path" each
    // follow a good picture, so a sprite kept from the previous load would be caught.
    struct Case {
        const char* what;
        std::string path;
        bool picture;
    } cases[] = {
        {"stored with the download", stored.string(), true},
        {"not downloaded", (dir.path() / "PositionImage" / "Missing.png").string(), false},
        {"stored again", stored.string(), true},
        {"no path", "", false},
        {"not a picture", (dir.path() / "PlayerPrefs.json").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store->download_Ref.positionPath = c.path;
        SwitchTo(P::PositionSelectionPanel);
        // Taken afresh after every switch, because loading the panel may replace the sprite and
        // the raw pointer does not keep it alive.
        Sprite* sprite = position.positionImg->sprite.get();
        ASSERT_EQ(sprite != nullptr, c.picture);
        if (sprite) {
            EXPECT_EQ(sprite->texture->width(), 40);
            EXPECT_EQ(sprite->texture->height(), 30);
        }
        EXPECT_TRUE(driver->IsShown(PanelPath(P::PositionSelectionPanel) + "/Body/ProceedBut"))
            << "the panel works on without a picture";
    }
}

// Proceeding depends on the boxes ticked at the moment, not on the number of clicks, and loading
// the panel again starts from an unticked list.
TEST_F(ProcedurePanels, SafetyProceedNeedsEveryBoxTicked) {
    const std::string panel = PanelPath(P::SafetyPrecausionPanel);
    SafetyPrecausionsPanelUI& safety = *ui->safetyPrecausionsPanelUIRef;
    SwitchTo(P::SafetyPrecausionPanel);
    EXPECT_EQ(safety.checkListUIRef->checkListCount, 3);
    EXPECT_EQ(TextOf(panel + "/Body/CheckList/Check_1/Label"),
              "Touch a grounded metal surface to discharge static.");
    // Each step: the box clicked, then whether proceeding is possible.
    struct Step {
        // Boxes 0, 2 and 1 complete the list at the third click, in any order. The fourth click
        // unticks box 2 and takes readiness away; the fifth gives it back.
        int box;
        bool ready;
    } steps[] = {{0, false}, {2, false}, {1, true}, {2, false}, {2, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.box);
        ASSERT_CLICK(panel + "/Body/CheckList/Check_" + std::to_string(s.box));
        EXPECT_EQ(safety.proceedBoxUIRef->IsReady(), s.ready);
    }
    ASSERT_CLICK(panel + "/Body/ProceedBut");
    Frames();
    EXPECT_EQ(pm->currentPanelIndex, static_cast<int>(P::NavigationPanel));

    // The panel was left with all three boxes ticked, so finding them clear proves that loading
    // resets them.
    SwitchTo(P::SafetyPrecausionPanel);
    for (const ToggleRefHolder& box : safety.checkListUIRef->checkList) EXPECT_FALSE(box.toggleRef->isOn());
    EXPECT_FALSE(safety.proceedBoxUIRef->IsReady());
}

TEST_F(ProcedurePanels, ACheckListCountsTheBoxesItIsLoadedWith) {
    CheckListUI& list = *ui->safetyPrecausionsPanelUIRef->checkListUIRef;
    SwitchTo(P::SafetyPrecausionPanel);
    // The order of the cases matters: "no labels" counts all three boxes but expects the
    // visibility the two-label case left behind. Four labels are capped at the three boxes there
    // are.
    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> labels;
        int counted;
        std::vector<bool> shown;
    } cases[] = {
        {"two labels", std::vector<std::string>{"a", "b"}, 2, {true, true, false}},
        {"no labels", std::nullopt, 3, {true, true, false}},  // visibility stays as it was
        {"three labels", std::vector<std::string>{"a", "b", "c"}, 3, {true, true, true}},
        {"more labels than boxes", std::vector<std::string>{"a", "b", "c", "d"}, 3, {true, true, true}},
        {"none", std::vector<std::string>{}, 0, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves a used list behind for the load to clean up: every box ticked and a count of 5.
        // Ticking without notifying keeps the boxes' bindings from running.
        for (const ToggleRefHolder& box : list.checkList) box.toggleRef->SetIsOnWithoutNotify(true);
        list.currentCount = 5;
        list.Load_CheckList(c.labels);
        EXPECT_EQ(list.checkListCount, c.counted);
        EXPECT_EQ(list.currentCount, 0);
        // Hidden boxes are checked too, so none comes back ticked when a longer list is loaded
        // later.
        for (std::size_t i = 0; i < list.checkList.size(); ++i) {
            EXPECT_FALSE(list.checkList[i].toggleRef->isOn());
            EXPECT_EQ(list.checkList[i].obj->activeSelf(), c.shown[i]) << i;
        }
        EXPECT_EQ(list.UpdateCheckList(), c.counted == 0) << "an empty list is complete";
        // Only the counted boxes are ticked. With two labels, box 2 stays unticked and the list is
        // still complete.
        for (int i = 0; i < c.counted; ++i) list.ActivateToggle(i);
        EXPECT_TRUE(list.UpdateCheckList()) << "every counted box ticked";
    }
    // Ticking through the list runs the boxes' bindings, as a user's tick does.
    list.Load_CheckList(std::vector<std::string>{"a", "b", "c"});
    for (int i = 0; i < 3; ++i) list.ActivateToggle(i);
    // The proceed box belongs to the panel and not to the list, so its readiness shows that the
    // ticks travelled beyond the list's own count.
    EXPECT_TRUE(ui->safetyPrecausionsPanelUIRef->proceedBoxUIRef->IsReady());
    list.ActivateToggle(7);  // no such box: nothing happens
}

}  // namespace
