// The loads the switcher runs for the step screen and the closing panels, and the run reset of
// the safety precautions and AR-controls tutorial, through the controllers the scene connects.

#include <gtest/gtest.h>

#include <string>

#include "ProcedurePanelsEnv.h"
#include "player/panels/DiagnosticsPanelUI.h"
#include "player/panels/ProcedureDiagontisticsPanelUI.h"
#include "player/panels/ProcedureEndPanelUI.h"
#include "player/steps/ControlFlowUI.h"
#include "ui/Text.h"

namespace {

using namespace paneltest;
using P = PanelNameEnum;

// Gives the shared procedure scene a single procedure, Battery, which is therefore index 0 in the
// tests below.
class StepAndClosingPanelLoads : public ProcedureScene {
protected:
    StepAndClosingPanelLoads() { SetProcedures({"Battery"}); }
};

// A null reference here would mean that the matching load has no controller to run.
TEST_F(StepAndClosingPanelLoads, TheSceneConnectsEveryControllerTheLoaderRuns) {
    EXPECT_NE(ui->controlFlowUI.get(), nullptr);
    EXPECT_NE(ui->DiagnosticsPanelUIRef.get(), nullptr);
    EXPECT_NE(ui->procedureDiagontisticsPanelUIRef.get(), nullptr);
    EXPECT_NE(ui->procedureEndPanelUIRef.get(), nullptr);
    EXPECT_NE(ui->rateUsPanelUIRef.get(), nullptr);
    EXPECT_NE(ui->naviagationPanelUIRef.get(), nullptr);
}

// Each pass seeds a run in progress and then switches panels, so the zeros and the empty list can
// only come from the load.
TEST_F(StepAndClosingPanelLoads, SafetyAndARControlsStartTheRunFromItsFirstSequenceWithNoChoices) {
    ControlFlowUI& steps = *ui->controlFlowUI;
    for (P id : {P::SafetyPrecausionPanel, P::ARControlPanel}) {
        SCOPED_TRACE(EnumName(id));
        // Seeded inside the loop because the first panel's load clears the values; the second
        // would otherwise pass without doing anything.
        steps.currentSequenceIndex = 3;
        steps.currentContentIndex = 2;
        player->procedureOptionsChooseList["Battery"] = 1;
        SwitchTo(id);
        EXPECT_EQ(steps.currentSequenceIndex, 0);
        EXPECT_EQ(steps.currentContentIndex, 0);
        EXPECT_TRUE(player->procedureOptionsChooseList.empty());
    }
    // The counterpart case: the index has to be set again, as the loop left it at 0.
    steps.currentSequenceIndex = 3;
    SwitchTo(P::NavigationControlPanel);
    EXPECT_EQ(steps.currentSequenceIndex, 3) << "the navigation-controls tutorial resets nothing";
}

TEST_F(StepAndClosingPanelLoads, TheStepScreenAndClosingPanelsLoadWhenShown) {
    // The procedure is chosen before the navigation and step panels are shown, since their loads
    // work on the current procedure.
    player->SetCurrentProcedureData(0);
    SwitchTo(P::NavigationPanel);
    SwitchTo(P::SequenceContentPanel);
    EXPECT_TRUE(player->arCameraObj->activeSelf()) << "the step screen turns the AR view on";

    // The closing panels bind their blocks; the end panel writes its own message after it.
    struct Case {
        P id;
        const char* title;
    } cases[] = {
        {P::ProcedureDiagonsticPanel, "System Board Diagnostics"},
        {P::DiagnosticPanel, "Diagnostics"},
        {P::ProcedureEndPanel, "Procedure Complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EnumName(c.id));
        SwitchTo(c.id);
        // Each closing panel has its own controller type, so the text holder is picked by
        // identifier; the end panel is the remaining case.
        LanguageTextHolder* holder =
            c.id == P::DiagnosticPanel            ? ui->DiagnosticsPanelUIRef->langHolderRef.get()
            : c.id == P::ProcedureDiagonsticPanel ? ui->procedureDiagontisticsPanelUIRef->langHolderRef.get()
                                                  : ui->procedureEndPanelUIRef->langHolderRef.get();
        ASSERT_NE(holder, nullptr);
        ASSERT_FALSE(holder->textRefHoldersList.empty());
        // The first entry holds the title. The list is checked for being empty beforehand so that
        // index 0 is valid.
        EXPECT_EQ(holder->textRefHoldersList[0].plainTxtRef->text, c.title);
    }
    // The flag is set before the switch because the end panel's message depends on the direction
    // when it loads. The last case already showed this panel, so this also covers loading it
    // again.
    player->isRemovalEnabled = true;
    SwitchTo(P::ProcedureEndPanel);
    EXPECT_EQ(ui->procedureEndPanelUIRef->messageTxt->text, "Removal of part is now complete");
    EXPECT_FALSE(player->arCameraObj->activeSelf()) << "the end panel is on the UI camera";
}

}  // namespace
