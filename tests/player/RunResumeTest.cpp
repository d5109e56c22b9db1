// A procedure run left part way (the player left, the app closed or killed) continues at the step
// where it stood, with the options chosen, the next time the same model opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "NavigationSceneFixture.h"
#include "content/AssertBundleManager.h"
#include "player/panels/ComponetChoosePanelUI.h"
#include "player/steps/ControlFlowUI.h"
#include "player/steps/RunState.h"
#include "support/TestSupport.h"
#include "ui/EventSystem.h"

namespace {

namespace fs = std::filesystem;
using namespace navtest;

class RunResume : public NavigationScene {
protected:
    // The battery with its variants first, then sequence 2 (a plain step, then a step of four
    // nested steps).
    void OpenModel() {
        Open({kBattery, kNestedSequence}, 2);
        ui = ControlFlowUI::Instance.get();
        ASSERT_NE(ui, nullptr);
    }
    std::string Forward() const { return ui->content_FrwdButObj->Path(); }
    // From the navigation panel: the SSD variant of the battery, its step, then sequence 2 (after the
    // variant's own sequence) up to
    // the third nested step of its second step.
    void WalkToTheThirdNestedStep() {
        ShowNavigation();
        ASSERT_TRUE(Click(Card(0)));
        ASSERT_TRUE(Click(kNav + "/Foot/RightArrowBut"));
        driver->Frames(1);
        ASSERT_TRUE(Click(kOptionRow + "/OptionBox_1"));
        ASSERT_TRUE(Click(kOptions + "/Body/RightBut"));
        ASSERT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::SequenceContentPanel));
        ASSERT_EQ(player->currentSequenceData->sequenceClipUrl, std::string(kClipHost) + "Remove5.mp4");
        ASSERT_TRUE(Click(Forward()));  // the battery's one step done: on to navigation
        driver->Frames(1);
        ASSERT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::NavigationPanel));
        // The chosen variant's own sequence comes next; sequence 2 after it.
        ASSERT_EQ(player->currentSequenceList.size(), 3u);
        ASSERT_TRUE(Click(Card(2)));
        ASSERT_TRUE(Click(kNav + "/Foot/RightArrowBut"));
        driver->Frames(1);
        ASSERT_EQ(ui->currentSequenceIndex, 2);
        ASSERT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::SequenceContentPanel));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(Click(Forward()));
        ASSERT_EQ(ui->currentContentIndex, 1);
        ASSERT_EQ(ui->nestedContentIndex, 2);
    }
    const std::string kOffer = "BundleUIScene/Canvas/ProcedurePanel/ContinueRunPopUp";
    bool OfferShown() const { return driver->IsShown(kOffer); }
    // The model opens again: its procedure list, with the offer when a run is kept.
    void Reopen() {
        TearDown();
        OpenModel();
        panels->SwitchPanels(PanelNameEnum::ProcedurePanel);
        driver->Frames(1);
    }

    ControlFlowUI* ui = nullptr;
};

TEST_F(RunResume, ARunLeftAtANestedStepWithAnOptionChosenContinuesThereAfterTheAppIsGone) {
    OpenModel();
    // The saved-products file lies beside the run state; its bytes are another program's to read.
    const fs::path saved = fs::path(AssertBundleManager::GetMainDirectory()) / "ProductDownloadData.gd";
    const std::string savedBytes = std::string("\x00\x01\x00\x00\x00\xff\xff\xff\xff", 9) + "records";
    testsupport::WriteFile(saved, savedBytes);
    WalkToTheThirdNestedStep();

    const RunStateRecord expected{"AB 12", "", 0, true, {{NameOf(kBattery), 1}}, 2, 1, 2};
    EXPECT_EQ(RunState::Find("AB 12"), expected);
    EXPECT_EQ(RunState::File().parent_path(), saved.parent_path()) << "kept beside the saved products";

    // Gone without any leaving (the state is written at every step), then opened again.
    Reopen();
    ASSERT_TRUE(OfferShown());
    ASSERT_TRUE(Click(kOffer + "/Card/Buttons/ContinueBut"));  // "Continue"
    driver->Frames(1);
    EXPECT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::SequenceContentPanel));
    EXPECT_EQ(ui->currentSequenceIndex, 2);
    EXPECT_EQ(ui->currentContentIndex, 1);
    EXPECT_EQ(ui->nestedContentIndex, 2);
    EXPECT_EQ(player->currentSequenceData->sequenceName,
              ControlFlowManager::GetSequenceEnumType(kNestedSequence, false));
    EXPECT_EQ(player->procedureOptionsChooseList.at(NameOf(kBattery)), 1);
    EXPECT_TRUE(player->isRemovalEnabled);
    // The run goes on from there as before: the fourth nested step, then the flow's end.
    ASSERT_TRUE(Click(Forward()));
    EXPECT_EQ(ui->nestedContentIndex, 3);
    // The flow is the one of the variant chosen before the app went: its own sequence before this one.
    ASSERT_EQ(player->currentSequenceList.size(), 3u);
    EXPECT_EQ(player->currentSequenceList[1]->sequenceClipUrl, std::string(kClipHost) + "Remove5.mp4");
    EXPECT_EQ(RunState::Find("AB 12")->nestedStep, 3);

    EXPECT_TRUE(testsupport::ReadFile(saved) == savedBytes) << "the saved-products file is untouched";
}

TEST_F(RunResume, EscapeOnTheOfferContinuesAndNeverForgetsTheRun) {
    OpenModel();
    WalkToTheThirdNestedStep();
    const auto kept = RunState::Find("AB 12");
    ASSERT_TRUE(kept);
    Reopen();
    ASSERT_TRUE(OfferShown());
    EXPECT_TRUE(driver->events().KeyDown(UIKey::Escape));
    driver->Frames(1);
    EXPECT_FALSE(OfferShown());
    EXPECT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::SequenceContentPanel));
    EXPECT_EQ(ui->nestedContentIndex, 2);
    EXPECT_EQ(RunState::Find("AB 12"), kept) << "Escape is not Start Over";
}

TEST_F(RunResume, AFinishedRunOrStartingOverLeavesNothingToContinue) {
    struct Case {
        const char* what;
        bool finish;  // walk on to the end of the flow; else "Start Over" on the offer
    } cases[] = {{"the flow finished", true}, {"started over", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenModel();
        WalkToTheThirdNestedStep();
        ASSERT_TRUE(RunState::Find("AB 12"));
        if (c.finish) {
            ASSERT_TRUE(Click(Forward()));
            ASSERT_TRUE(Click(Forward()));  // past the last nested step of the last step
            EXPECT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::ProcedureEndPanel));
        } else {
            Reopen();
            ASSERT_TRUE(OfferShown());
            ASSERT_TRUE(Click(kOffer + "/Card/Buttons/StartOverBut"));  // "Start Over"
            EXPECT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::ProcedurePanel));
        }
        EXPECT_EQ(RunState::Find("AB 12"), std::nullopt);
        Reopen();
        EXPECT_FALSE(OfferShown());
        TearDown();
    }
}

TEST_F(RunResume, AKeptRunThatNoLongerFitsTheModelStartsAtTheProcedureList) {
    struct Case {
        const char* what;
        RunStateRecord run;
        bool offered;
        int step;  // where the step screen shows, -1: not shown
    } cases[] = {
        {"a procedure the model no longer has", {"AB 12", "", 7, true, {}, 0, 0, 0}, false, -1},
        {"a sequence past the flow's end", {"AB 12", "", 0, true, {}, 5, 0, 0}, true, -1},
        {"a step past the sequence's end", {"AB 12", "", 0, true, {}, 1, 9, 0}, true, 0},
        {"another model's run", {"CD 34", "", 0, true, {}, 1, 1, 0}, false, -1},
        {"a run on an earlier download of the model",
         {"AB 12", "212-1700000000.5", 0, true, {}, 1, 1, 0},
         false,
         -1},
        {"a file that is not one", {}, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenModel();
        if (c.run.model.empty())
            testsupport::WriteFile(RunState::File(), "{\"runs\": [{\"model\": 5}]}");
        else
            ASSERT_TRUE(RunState::Remember(c.run));
        Reopen();
        ASSERT_EQ(OfferShown(), c.offered);
        if (c.offered) {
            ASSERT_TRUE(Click(kOffer + "/Card/Buttons/ContinueBut"));
            driver->Frames(1);
            if (c.step < 0) {
                EXPECT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::ProcedurePanel));
                EXPECT_EQ(RunState::Find("AB 12"), std::nullopt) << "a run that does not fit is forgotten";
            } else {
                EXPECT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::SequenceContentPanel));
                EXPECT_EQ(ui->currentContentIndex, c.step);
            }
        }
        std::error_code ec;
        fs::remove(RunState::File(), ec);
        TearDown();
    }
}

}  // namespace
