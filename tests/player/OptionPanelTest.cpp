/*
 * Tests the panel on which the user picks one of several variants of a sequence before playing it.
 * Each test opens a run of cover, battery and coin cell, goes through the navigation panel to the
 * battery's options, then taps boxes and proceeds. The choice is kept in the player's map under
 * the sequence name, and the tests follow it from there into the ticked box, the clip that plays
 * and the order of both flows. OpenBattery has to run before OpenOptions, because it sets up the
 * scene and the options pointer that the other helpers use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NavigationSceneFixture.h"
#include "player/panels/CheckListUI.h"
#include "player/panels/ComponetChoosePanelUI.h"
#include "player/steps/ControlFlowUI.h"
#include "ui/Toggle.h"

namespace {

using namespace navtest;

// Procedure: cover (1), battery (27) with its variants, coin cell (17).
class OptionPanel : public NavigationScene {
protected:
    void OpenBattery(int variants = 2) {
        Open({1, kBattery, 17}, variants);
        // The panel list is indexed by the enumeration value, so the two must stay in the same
        // order.
        options = panels->panelList[static_cast<int>(PanelNameEnum::ComponetSelectionPanel)]
                      ->GetComponent<ComponetChoosePanelUI>();
        ASSERT_NE(options, nullptr);
        ShowNavigation();
    }
    // From the navigation panel: the battery's card, then the open control.
    void OpenOptions() {
        // Cards count from 0 in the order of the run, so with cover, battery and coin cell the
        // battery is card 1.
        ASSERT_TRUE(Click(Card(1)));
        ASSERT_TRUE(Click(kNav + "/Foot/RightArrowBut"));
        ASSERT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::ComponetSelectionPanel));
        driver->Frames(1);
    }
    std::string Box(int i) const { return kOptionRow + "/OptionBox_" + std::to_string(i); }
    bool Ticked(int i) const { return driver->Find(Box(i))->GetComponent<Toggle>()->isOn(); }
    // Gives the index of the ticked box, or -1 if there is none. Boxes not in view are skipped, so
    // a tick left on a spare box does not count. Two ticked boxes in view fail the test here,
    // whichever test made the call.
    int TickedBox() const {
        int ticked = -1, count = 0;
        for (std::size_t i = 0; i < options->optionsequnceObjList.size(); ++i)
            if (options->optionsequnceObjList[i]->activeInHierarchy() &&
                options->optionsequnceObjList[i]->GetComponent<Toggle>()->isOn()) {
                ticked = static_cast<int>(i);
                ++count;
            }
        EXPECT_LE(count, 1) << "one box at most is ticked";
        return ticked;
    }
    // Maps a sequence name to the index of the chosen variant, counted from 0. A sequence without
    // an entry has had no choice recorded.
    const std::map<std::string, int>& Choices() const { return player->procedureOptionsChooseList; }

    // Not owned: it points at a component of the open scene and is null until OpenBattery has run.
    ComponetChoosePanelUI* options = nullptr;
};

TEST_F(OptionPanel, ShowsOneBoxPerVariantWithTheFirstTickedBeforeAnyChoice) {
    OpenBattery();
    OpenOptions();

    EXPECT_EQ(TextAt(kOptions + "/Body/SequenceNameTxt"), NameOf(kBattery));
    EXPECT_EQ(options->sequenceName, NameOf(kBattery));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("box " + std::to_string(i));
        EXPECT_TRUE(driver->IsShown(Box(i)));
        EXPECT_EQ(TextAt(Box(i) + "/SequnceName"), kVariantNames[static_cast<std::size_t>(i)]);
    }
    EXPECT_FALSE(driver->IsShown(Box(2))) << "the scene's third box has no variant";
    EXPECT_EQ(TickedBox(), 0);
    // The first box is ticked for display, yet the map stays empty until the user taps.
    EXPECT_TRUE(Choices().empty()) << "filling the panel records no choice";
    EXPECT_EQ(TextAt(kOptions + "/Header/Title"), "Choose an Option");
    EXPECT_EQ(TextAt(kOptions + "/Body/RightBut/Label"), "Proceed");
}

TEST_F(OptionPanel, TheChosenVariantIsPlayedAndSelectedInBothFlowsAndTickedAgainOnReturn) {
    OpenBattery();
    OpenOptions();
    ASSERT_TRUE(Click(Box(1)));
    EXPECT_EQ(TickedBox(), 1);
    EXPECT_EQ(options->currentIndex, 1);
    ASSERT_EQ(Choices().count(NameOf(kBattery)), 1u);
    EXPECT_EQ(Choices().at(NameOf(kBattery)), 1);

    ASSERT_TRUE(Click(kOptions + "/Body/RightBut"));
    EXPECT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::SequenceContentPanel));
    ASSERT_NE(player->currentSequenceData, nullptr);
    EXPECT_EQ(player->currentSequenceData->sequenceName, SequenceNames::RemoveBattery);
    EXPECT_EQ(player->currentSequenceData->sequenceClipUrl, std::string(kClipHost) + "Remove5.mp4")
        << "the battery record plays the SSD variant";
    // The chosen SSD step is put in next to the battery in both flows: after it on removal and
    // before it on installation, so the second list mirrors the first.
    const ProcedureData& procedure = *player->currentProcedureData;
    EXPECT_EQ(procedure.sequenceFlowList,
              (std::vector<SequenceNames>{SequenceNames::RemoveBaseCover, SequenceNames::RemoveBattery,
                                          SequenceNames::RemoveSSD, SequenceNames::RemoveCoinCellBattery}));
    EXPECT_EQ(procedure.installFlowList,
              (std::vector<SequenceNames>{SequenceNames::InstallCoinCellBattery, SequenceNames::InstallSSD,
                                          SequenceNames::InstallBattery, SequenceNames::InstallBaseCover}));

    // Back on the navigation panel (in the other flow too) the battery opens with SSD ticked.
    ShowNavigation();
    ASSERT_TRUE(Click(kNav + "/Foot/ProcedureTypeChangeBut"));
    driver->Frames(1);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{NameOf(17), NameOf(5), NameOf(kBattery), NameOf(1)}));
    // In the installation flow the order is coin cell, SSD, battery, cover, which makes the
    // battery card 2 instead of card 1.
    ASSERT_TRUE(Click(Card(2)));
    ASSERT_TRUE(Click(kNav + "/Foot/RightArrowBut"));
    ASSERT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::ComponetSelectionPanel));
    EXPECT_EQ(options->sequenceName, NameOf(kBattery));
    EXPECT_EQ(TickedBox(), 1);
    EXPECT_EQ(Choices().at(NameOf(kBattery)), 1) << "reloading keeps the choice";
}

TEST_F(OptionPanel, ProceedingWithoutATapPlaysTheTickedVariant) {
    OpenBattery();
    // A choice stored for this sequence while the panel's last choice was another index.
    player->procedureOptionsChooseList[NameOf(kBattery)] = 1;
    // The two sources now disagree: the map says 1 and the panel's own index says 0. Remove5.mp4
    // is the clip of variant 1, so the map has to win even though no box is tapped.
    options->currentIndex = 0;
    OpenOptions();
    ASSERT_EQ(TickedBox(), 1);
    ASSERT_TRUE(Click(kOptions + "/Body/RightBut"));
    EXPECT_EQ(player->currentSequenceData->sequenceClipUrl, std::string(kClipHost) + "Remove5.mp4");
}

TEST_F(OptionPanel, AStoredChoiceOutsideTheVariantsTicksTheFirst) {
    OpenBattery();
    // With two variants the valid indexes are 0 and 1, so 7 falls outside and the panel goes back
    // to box 0.
    player->procedureOptionsChooseList[NameOf(kBattery)] = 7;
    OpenOptions();
    EXPECT_EQ(TickedBox(), 0);
}

TEST_F(OptionPanel, MoreVariantsThanTheSceneHoldsBoxesGetABoxEachAndTheLastCanBeChosen) {
    OpenBattery(4);
    // Counted before the panel opens, because opening it adds the missing boxes to this same list.
    const std::size_t sceneBoxes = options->optionsequnceObjList.size();
    ASSERT_LT(sceneBoxes, 4u) << "the scene must start with fewer boxes than this sequence needs";
    OpenOptions();

    ASSERT_EQ(options->optionsequnceObjList.size(), 4u);
    // The boxes and the check list must grow together. A box missing from the check list would not
    // be unticked when another one is tapped.
    ASSERT_EQ(options->checkListUIRef->checkList.size(), 4u) << "each box is its check box";
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("box " + std::to_string(i));
        EXPECT_TRUE(driver->IsShown(Box(i)));
        EXPECT_EQ(TextAt(Box(i) + "/SequnceName"), kVariantNames[static_cast<std::size_t>(i)]);
    }
    ASSERT_TRUE(Click(Box(3)));
    EXPECT_EQ(TickedBox(), 3);
    EXPECT_EQ(Choices().at(NameOf(kBattery)), 3);
    // Goes from the last box to the first and back again, so the single choice is checked in both
    // directions before proceeding.
    ASSERT_TRUE(Click(Box(0)));
    EXPECT_EQ(TickedBox(), 0) << "the added box takes part in the single choice";
    EXPECT_EQ(Choices().at(NameOf(kBattery)), 0);
    ASSERT_TRUE(Click(Box(3)));
    ASSERT_TRUE(Click(kOptions + "/Body/RightBut"));
    EXPECT_EQ(player->currentSequenceData->sequenceClipUrl, std::string(kClipHost) + "Remove7.mp4");
}

TEST_F(OptionPanel, BackAndMenuControls) {
    struct Case {
        const char* control;
        PanelNameEnum expected;
    };
    for (const Case& c : {Case{"/Header/LeftBut", PanelNameEnum::NavigationPanel},
                          Case{"/Header/ProcedureMenuBut", PanelNameEnum::ProcedurePanel}}) {
        SCOPED_TRACE(c.control);
        OpenBattery();
        OpenOptions();
        ASSERT_TRUE(Click(kOptions + c.control));
        EXPECT_EQ(panels->currentPanelIndex, static_cast<int>(c.expected));
        // Leaving by either control is not a choice, so nothing may be recorded.
        EXPECT_TRUE(Choices().empty());
        // Called by hand so that the next case opens a fresh scene. The test framework calls it
        // once more after the test body, so it has to cope with a second call.
        TearDown();
    }
}

}  // namespace
