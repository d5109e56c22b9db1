// The procedure list: one card per procedure of the open model, however many there are, with the
// caption and picture of its presentation entry, and a proceed control that needs a tapped card.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ProcedurePanelsEnv.h"
#include "catalogue/ProceedBoxUI.h"
#include "kit/UiKit.h"
#include "player/panels/ProcedurePanelUI.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace {

using namespace paneltest;

const std::string kCards = kCanvas + "ProcedurePanel/Body/ProcedureScroll/Viewport/Content/";

// The helpers read the panel's own objects, so a test can compare what the panel holds with what
// is in view.
class ProcedureList : public ProcedureScene {
protected:
    ProcedurePanelUI& list() { return *ui->procedurePanelUIRef; }
    // Captions of the cards shown, in order.
    std::vector<std::string> ShownCaptions() {
        // Hidden cards are skipped because the panel keeps the cards of longer lists. After nine
        // procedures and then two, the list still holds nine cards but this returns two captions.
        std::vector<std::string> captions;
        for (const auto& card : list().procedureObjList)
            if (card->gameObject()->activeInHierarchy()) captions.push_back(card->ProcedureTxt->text);
        return captions;
    }
    bool ProceedReady() { return list().proceedBoxUIRef->IsReady(); }
};

TEST_F(ProcedureList, ShowsOneCardPerProcedureHoweverManyThereAre) {
    // The lengths 3, 9, 2 and 0 make the list grow, shrink and become empty, all on the same
    // panel.
    const std::vector<std::vector<std::string>> runs = {
        {"Battery", "Memory", "Fan"},
        {"Battery", "Memory", "Fan", "SSD", "Hard drive", "Speaker", "Coin cell", "Keyboard", "Display"},
        {"Battery", "Memory"},
        {},
    };
    for (const auto& names : runs) {
        SCOPED_TRACE(std::to_string(names.size()) + " procedures");
        // The procedures are set before the switch, because the cards are filled when the panel
        // loads.
        SetProcedures(names);
        SwitchTo(PanelNameEnum::ProcedurePanel);
        EXPECT_EQ(ShownCaptions(), names);
        EXPECT_FALSE(ProceedReady());
    }
    EXPECT_EQ(list().procedureObjList.size(), 9u) << "cards are kept for the next, longer list";
    // Each card can be reached and chosen, the last of a long list as well.
    SetProcedures(runs[1]);
    SwitchTo(PanelNameEnum::ProcedurePanel);
    ASSERT_CLICK(kCards + "ProcedureCard_8");
    // Index 8 is the last of nine cards, so the tap must reach a card that was added for the
    // longer list.
    EXPECT_EQ(list().procedureIndex, 8);
}

TEST_F(ProcedureList, CardsShowThePresentationEntryOrTheProcedureName) {
    SetProcedures({"Battery", "Memory", "Fan"});
    auto picture = UiKit::CheckMarkSprite();
    ProcedureUI battery;
    battery.procedureName = "Battery pack";
    battery.procedureSprite = picture;
    ProcedureUI memory;  // an entry without a caption or picture of its own
    // Two entries for three procedures cover both gaps: Memory has an entry with nothing in it and
    // Fan has no entry at all. Both must fall back to the procedure name and the placeholder
    // picture.
    procedures->procedureUI.procedureUIList = {battery, memory};
    SwitchTo(PanelNameEnum::ProcedurePanel);
    EXPECT_EQ(ShownCaptions(), (std::vector<std::string>{"Battery pack", "Memory", "Fan"}));
    EXPECT_EQ(list().procedureObjList[0]->proccedureImg->sprite, picture);
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list().procedureObjList[i]->proccedureImg->sprite,
                  list().procedureObjList[i]->placeholderSpr);
        // Without this check, a card whose picture and placeholder are both null would pass the
        // comparison above.
        EXPECT_NE(list().procedureObjList[i]->proccedureImg->sprite, nullptr);
    }
    EXPECT_EQ(list().currentProcedureUIData, &procedures->procedureUI);
}

TEST_F(ProcedureList, ATappedCardIsTheOnlySelectedOneAndEnablesProceed) {
    SetProcedures({"Battery", "Memory", "Fan"});
    SwitchTo(PanelNameEnum::ProcedurePanel);
    // The second tap is the real test of the single choice: card 0 has to take the selection away
    // from card 2.
    for (int tapped : {2, 0}) {
        SCOPED_TRACE(tapped);
        ASSERT_CLICK(kCards + "ProcedureCard_" + std::to_string(tapped));
        EXPECT_TRUE(ProceedReady());
        EXPECT_EQ(list().procedureIndex, tapped);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ProcedurePrefabCallBack& card = *list().procedureObjList[i];
            // Selection shows in three places, the flag, the highlight object and the caption
            // colour, and they must change together on each card.
            EXPECT_EQ(card.isSelected, i == tapped);
            EXPECT_EQ(card.highLightObj->activeSelf(), i == tapped);
            EXPECT_EQ(card.ProcedureTxt->color, i == tapped ? card.highLightColor : Color::black());
        }
    }
    // The proceed control fades while nothing is chosen, keeping its colours.
    SwitchTo(PanelNameEnum::ProcedurePanel);
    // Loading the panel again clears the selection and disables proceeding, although
    // procedureIndex still holds 0 from the last tap. Code must therefore ask IsReady, not the
    // index, whether something is chosen.
    EXPECT_FALSE(ProceedReady());
    EXPECT_FLOAT_EQ(list().proceedBoxUIRef->proceedImg->color.a, 0.5f);
    EXPECT_FALSE(list().procedureObjList[0]->isSelected);
    EXPECT_EQ(list().procedureIndex, 0) << "the index stays; only a new tap enables proceeding";
}

TEST_F(ProcedureList, TheTextsComeFromThePanelsBlock) {
    // The texts are read after the panel has loaded, from the labels in the scene, so the check
    // covers what the user sees.
    SwitchTo(PanelNameEnum::ProcedurePanel);
    EXPECT_EQ(driver->GetText(kCanvas + "ProcedurePanel/Header/Title").text, "Select the Part");
    EXPECT_EQ(driver->GetText(kCanvas + "ProcedurePanel/Body/QuestionTxt").text,
              "Which part do you want to replace?");
    EXPECT_EQ(driver->GetText(kCanvas + "ProcedurePanel/Body/ProceedBut/Label").text, "Proceed");
}

}  // namespace
