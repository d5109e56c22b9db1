/*
 * Checks the row of numbered markers that stands for the sub-steps of a nested step. SetUp opens a
 * small scene and finds the row's manager under the step screen. Most tests then call the manager
 * directly: Activate_NestedButPanel sets the count, numbers and family colour, and
 * UpdateSelectedButUI repaints the markers before the current one as done. One test instead taps
 * through a real run, to show that the step screen makes those calls as the user moves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NavigationSceneFixture.h"
#include "player/steps/ControlFlowUI.h"
#include "player/steps/NestedButManager.h"
#include "player/steps/NestedButton.h"
#include "ui/Image.h"

namespace {

using namespace navtest;

// Expected colours are taken from the manager's own colorList and selecetedColor, so the tests
// don't depend on particular colour values.
class NestedButtons : public NavigationScene {
protected:
    // The scene is already open when a test body starts, so a test that needs other sequences must
    // tear it down, open again and look the manager up anew.
    void SetUp() override {
        Open({1});
        nested = panels->panelList[static_cast<int>(PanelNameEnum::SequenceContentPanel)]
                     ->GetComponentInChildren<NestedButManager>(true);
        ASSERT_NE(nested, nullptr);
        // The tests index one colour for each of four families, 0 to 3. A fatal failure here keeps
        // the test body from running.
        ASSERT_GE(nested->colorList.size(), 4u);
    }
    NestedButton* Marker(std::size_t i) const {
        return nested->buttonList.at(i)->GetComponent<NestedButton>();
    }
    Color ColourOf(std::size_t i) const { return Marker(i)->butImg->color; }
    // Counts each marker's own active flag, so the result does not tell whether the row around
    // them is on screen.
    int ShownCount() const {
        int n = 0;
        for (const Ref<GameObject>& b : nested->buttonList) n += b->activeSelf();
        return n;
    }

    // Points into the scene that Open built, so it is stale once TearDown has destroyed the
    // engine.
    NestedButManager* nested = nullptr;
};

TEST_F(NestedButtons, AFamilyStepNumbersItsSubStepsInTheFamilyColourAndGreysTheFinishedOnes) {
    nested->ActiveStatus_NestedPanel(true);
    EXPECT_TRUE(nested->nestedParent->activeSelf());
    // Filling the row is separate from showing it, which ActiveStatus_NestedPanel does.
    nested->Activate_NestedButPanel(SequenceSteps::Screw2, 4);

    ASSERT_EQ(ShownCount(), 4);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("marker " + std::to_string(i));
        EXPECT_TRUE(nested->buttonList[i]->activeSelf());
        EXPECT_EQ(Marker(i)->butTxt->text, std::to_string(i + 1));
        EXPECT_EQ(ColourOf(i), nested->colorList[1]);
    }
    // The third sub-step is on show: the first two are done.
    nested->UpdateSelectedButUI(2);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("marker " + std::to_string(i));
        // The argument is the zero-based current sub-step. With 2, markers 0 and 1 are done, while
        // marker 2, the current one, and marker 3 keep the family colour.
        EXPECT_EQ(ColourOf(i), i < 2 ? nested->selecetedColor : nested->colorList[1]);
    }
    // Going back to the first sub-step must repaint the done markers too, not only mark new ones.
    nested->UpdateSelectedButUI(0);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(ColourOf(i), nested->colorList[1]) << "marker " << i;

    nested->ActiveStatus_NestedPanel(false);
    EXPECT_FALSE(nested->nestedParent->activeSelf());
}

TEST_F(NestedButtons, TheStepScreenMarksTheSubStepsOfTheStepOnShowAsTheRunWalksThem) {
    // A fresh run of sequence 2 (plain step, then a Screw2 step of four sub-steps).
    TearDown();
    Open({kNestedSequence});
    nested = panels->panelList[static_cast<int>(PanelNameEnum::SequenceContentPanel)]
                 ->GetComponentInChildren<NestedButManager>(true);
    ControlFlowUI* ui = ControlFlowUI::Instance.get();
    ASSERT_NE(ui, nullptr);
    // The step screen must drive the same manager the test reads, or the marker checks below would
    // watch the wrong row.
    ASSERT_EQ(ui->nestedButManagerRef.get(), nested);
    ShowNavigation();
    ASSERT_TRUE(Click(kNav + "/Foot/RightArrowBut"));
    driver->Frames(1);
    ASSERT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::SequenceContentPanel));
    const std::string forward = ui->content_FrwdButObj->Path();

    // The step screen's load starts the sequence (run here when the panel loader does not).
    if (!player->currentContentList) ui->Load_SequenceContentPanel();
    ASSERT_NE(player->currentContentList, nullptr);
    ASSERT_EQ(player->currentContentList->size(), 2u);
    ASSERT_TRUE(Click(forward));  // onto the Screw2 step, its first sub-step
    ASSERT_EQ(ui->currentContentIndex, 1);
    ASSERT_TRUE(driver->IsShown(nested->nestedParent->Path()));
    ASSERT_EQ(ShownCount(), 4);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("marker " + std::to_string(i));
        EXPECT_EQ(Marker(i)->butTxt->text, std::to_string(i + 1));
        EXPECT_EQ(ColourOf(i), nested->colorList[1]);
    }
    // The row hangs under the button of the step on show.
    EXPECT_EQ(nested->nestedParent->parent(), ui->currentStepsButList.at(1).butObj.get());

    ASSERT_TRUE(Click(forward));
    ASSERT_TRUE(Click(forward));  // the third sub-step
    // Forward walks the sub-steps before leaving the step: the first tap onto it shows index 0,
    // and two more reach index 2.
    ASSERT_EQ(ui->nestedContentIndex, 2);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("marker " + std::to_string(i));
        EXPECT_EQ(ColourOf(i), i < 2 ? nested->selecetedColor : nested->colorList[1]);
    }
    // Back moves from sub-step 2 to 1. Marker 1 is current again and regains the family colour,
    // while marker 0 stays done.
    ASSERT_TRUE(Click(ui->content_BackwardButObj->Path()));
    EXPECT_EQ(ColourOf(1), nested->colorList[1]) << "stepping back un-marks the sub-step left";
    EXPECT_EQ(ColourOf(0), nested->selecetedColor);
}

// Numbered kinds share the colour of their family, so Latch, Latch2 and Latch3 expect
// colorList[0]. The last rows are kinds outside the four families, which fall back to white.
TEST_F(NestedButtons, EveryStepKindTakesItsFamilyColourOrWhite) {
    struct Case {
        SequenceSteps kind;
        int family;  // -1: white
    };
    const Case cases[] = {
        {SequenceSteps::Latch, 0},    {SequenceSteps::Latch2, 0}, {SequenceSteps::Latch3, 0},
        {SequenceSteps::Screw, 1},    {SequenceSteps::Screw2, 1}, {SequenceSteps::Screw3, 1},
        {SequenceSteps::Cable, 2},    {SequenceSteps::Cable2, 2}, {SequenceSteps::Cable3, 2},
        {SequenceSteps::Pull, 3},     {SequenceSteps::Pull2, 3},  {SequenceSteps::Pull3, 3},
        {SequenceSteps::Initial, -1}, {SequenceSteps::Lock2, -1}, {SequenceSteps::Video, -1},
        {SequenceSteps::Tape3, -1},   {SequenceSteps::Cause, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumName(c.kind)));
        // The sign is tested before the cast, since -1 as an unsigned index would be far out of
        // range.
        const Color expected =
            c.family < 0 ? Color::white() : nested->colorList[static_cast<std::size_t>(c.family)];
        EXPECT_EQ(nested->GetButtonColor(c.kind), expected);
        // Checks that filling the row applies the same colour that GetButtonColor returns.
        nested->Activate_NestedButPanel(c.kind, 2);
        EXPECT_EQ(nested->currentHighLightColor, expected);
        EXPECT_EQ(ColourOf(0), expected);
    }
    // The families have colours of their own, apart from each other and from done sub-steps.
    for (std::size_t a = 0; a < 4; ++a) {
        // If a family shared the done colour, the checks for finished sub-steps could pass without
        // any repaint.
        EXPECT_NE(nested->colorList[a], nested->selecetedColor);
        for (std::size_t b = a + 1; b < 4; ++b) EXPECT_NE(nested->colorList[a], nested->colorList[b]);
    }
}

TEST_F(NestedButtons, AStepWithMoreSubStepsThanTheRowHoldsGetsAMarkerForEach) {
    const std::size_t sceneMarkers = nested->buttonList.size();
    // Three more than the scene provides forces new markers, however many it starts with.
    const int total = static_cast<int>(sceneMarkers) + 3;
    nested->Activate_NestedButPanel(SequenceSteps::Cable, total);

    ASSERT_EQ(nested->buttonList.size(), static_cast<std::size_t>(total));
    EXPECT_EQ(ShownCount(), total);
    for (std::size_t i = 0; i < nested->buttonList.size(); ++i) {
        SCOPED_TRACE("marker " + std::to_string(i));
        // Added markers must join the same row as the original ones, or they would not be shown
        // and hidden with it.
        EXPECT_EQ(nested->buttonList[i]->parent(), nested->nestedParent.get());
        EXPECT_EQ(Marker(i)->butTxt->text, std::to_string(i + 1));
        EXPECT_EQ(ColourOf(i), nested->colorList[2]);
    }
    // On the last sub-step only the last marker keeps its colour. With a total of 8 the argument
    // is 7, so marker 6 is done and marker 7 is not.
    nested->UpdateSelectedButUI(total - 1);
    EXPECT_EQ(ColourOf(static_cast<std::size_t>(total) - 2), nested->selecetedColor);
    EXPECT_EQ(ColourOf(static_cast<std::size_t>(total) - 1), nested->colorList[2]);
    // The copies are markers of their own: painting one leaves the first as it was.
    EXPECT_NE(Marker(sceneMarkers)->butImg.get(), Marker(0)->butImg.get());

    // A shorter step afterwards hides the surplus markers.
    nested->Activate_NestedButPanel(SequenceSteps::Pull, 2);
    // Pull needs two, so the rest are switched off but stay in the list.
    EXPECT_EQ(ShownCount(), 2);
    EXPECT_EQ(nested->buttonList.size(), static_cast<std::size_t>(total))
        << "markers are kept for later steps";
}

TEST_F(NestedButtons, AColourListShorterThanTheFamiliesLeavesTheMissingFamiliesWhite) {
    // Leaves indexes 0 and 1. Screw, family 1, still finds its colour, while Cable and Pull,
    // families 2 and 3, are past the end and must give white instead of reading out of range.
    nested->colorList.resize(2);
    EXPECT_EQ(nested->GetButtonColor(SequenceSteps::Screw), nested->colorList[1]);
    EXPECT_EQ(nested->GetButtonColor(SequenceSteps::Cable), Color::white());
    EXPECT_EQ(nested->GetButtonColor(SequenceSteps::Pull3), Color::white());
}

}  // namespace
