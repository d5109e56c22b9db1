// The procedure scene's switcher and loader: which panel each button leads to, the orientation and
// canvas each panel brings, the hidden full-screen video, identifiers that show nothing, and the
// run preparation done by the navigation, safety and AR-controls loads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProcedurePanelsEnv.h"
#include "core/Debug.h"
#include "kit/FullScreenVideoPlayer.h"
#include "ui/Toggle.h"

namespace {

using namespace paneltest;
using P = PanelNameEnum;

// Fixture with two procedures, so index 0 and index 1 of the procedure list can both be used. The
// tests change panels either through SwitchTo or through the switcher itself when they need to see
// the state within a frame.
class PanelSwitching : public ProcedureScene {
protected:
    // The names are set in the constructor, which runs before SetUp, so they are already there
    // when the scene is set up.
    PanelSwitching() { SetProcedures({"Battery", "Memory"}); }

    // Asks for both halves: the UI camera on and the AR camera off. Two active cameras count as a
    // failure.
    bool UICameraOn() const {
        return player->uICameraObj->activeSelf() && !player->arCameraObj->activeSelf();
    }

    // Needs the safety panel to be in view, since it clicks real controls. Loading that panel
    // again clears the ticks, so this must come after the last switch to it.
    void TickAllSafetyChecks() {
        for (int i = 0; i < 3; ++i)
            ASSERT_CLICK(
                (PanelPath(P::SafetyPrecausionPanel) + "/Body/CheckList/Check_" + std::to_string(i)));
    }
};

TEST_F(PanelSwitching, TheSceneOpensOnTheLoadingScreenWithNoPanelShown) {
    EXPECT_TRUE(loadingShownAtOpen);
    EXPECT_TRUE(ShownPanels().empty());
    EXPECT_TRUE(UICameraOn());
    EXPECT_TRUE(pm->portraitCanvas->activeSelf());
    EXPECT_FALSE(pm->landscapeCanvas->activeSelf());
}

// Walks a table of buttons. Each row switches to its own starting panel first, so a row does not
// depend on where the one before it ended. The safety panel proceeds straight to the navigation
// panel, while the two tutorial panels form a side path whose back control returns to safety.
TEST_F(PanelSwitching, EachButtonLeadsToItsPanel) {
    struct Case {
        P from;
        const char* control;  // below the panel
        P to;
    } cases[] = {
        {P::PartConfirmationPanel, "Body/ProceedBut", P::ToolsyouWillNeedPanel},
        {P::PartConfirmationPanel, "Header/BackBut", P::ProcedurePanel},
        {P::ToolsyouWillNeedPanel, "Body/ProceedBut", P::PositionSelectionPanel},
        {P::ToolsyouWillNeedPanel, "Header/BackBut", P::PartConfirmationPanel},
        {P::PositionSelectionPanel, "Body/ProceedBut", P::SafetyPrecausionPanel},
        {P::PositionSelectionPanel, "Header/BackBut", P::ToolsyouWillNeedPanel},
        {P::SafetyPrecausionPanel, "Body/ProceedBut", P::NavigationPanel},
        {P::SafetyPrecausionPanel, "Header/BackBut", P::PositionSelectionPanel},
        {P::NavigationControlPanel, "Body/ProceedBut", P::ARControlPanel},
        {P::NavigationControlPanel, "Header/BackBut", P::SafetyPrecausionPanel},
        {P::ARControlPanel, "Body/ProceedBut", P::NavigationPanel},
        {P::ARControlPanel, "Header/BackBut", P::NavigationControlPanel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumName(c.from)) + " " + c.control);
        SwitchTo(c.from);
        // Proceed on the safety panel cannot be clicked while the list is unticked, so this one
        // row needs the ticks first. Its back control does not.
        if (c.from == P::SafetyPrecausionPanel && std::string(c.control) == "Body/ProceedBut")
            TickAllSafetyChecks();
        ASSERT_CLICK((PanelPath(c.from) + "/" + c.control));
        Frames();
        EXPECT_EQ(pm->currentPanelIndex, static_cast<int>(c.to));
        // Comparing with a list of one name also proves that the panel left behind is no longer in
        // view.
        EXPECT_EQ(ShownPanels(), std::vector<std::string>{std::string(EnumName(c.to))});
    }
}

TEST_F(PanelSwitching, TheProcedureListProceedsWithTheTappedProcedure) {
    SwitchTo(P::ProcedurePanel);
    const std::string list = PanelPath(P::ProcedurePanel);
    // A refused click is the expected result here, so the return value is checked instead of using
    // the asserting macro.
    EXPECT_FALSE(driver->Click(list + "/Body/ProceedBut")) << "nothing is chosen yet";
    ASSERT_CLICK((list + "/Body/ProcedureScroll/Viewport/Content/ProcedureCard_1"));
    ASSERT_CLICK((list + "/Body/ProceedBut"));
    Frames();
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"PartConfirmationPanel"});
    // Compares addresses: the player must point at the entry in the list itself, not at a copy.
    // Card 1 is the second procedure.
    EXPECT_EQ(player->currentProcedureData, &procedures->procedureList[1]);
}

TEST_F(PanelSwitching, OrientationAndCanvasFollowThePanels) {
    // A run in the order the panels are reached, each panel keeping or setting the orientation.
    struct Step {
        P id;
        bool portrait;
    } steps[] = {
        {P::ProcedurePanel, true},
        {P::PartConfirmationPanel, true},
        {P::ToolsyouWillNeedPanel, true},
        {P::PositionSelectionPanel, true},
        {P::SafetyPrecausionPanel, true},
        {P::NavigationControlPanel, true},
        {P::ARControlPanel, true},
        {P::NavigationPanel, false},
        {P::ComponetSelectionPanel, false},
        {P::SequenceContentPanel, false},
        {P::ProcedureDiagonsticPanel, false},
        {P::DiagnosticPanel, false},
        {P::ProcedureEndPanel, false},
        {P::SafetyPrecausionPanel, true},
        {P::ProcedureEndPanel, false},
    };
    // The order of the steps matters because some panels keep the orientation they find. The end
    // panel comes up twice: first from a landscape panel, then straight from the portrait safety
    // panel, which shows that it turns the screen itself.
    for (const Step& s : steps) {
        SCOPED_TRACE(EnumName(s.id));
        SwitchTo(s.id);
        EXPECT_EQ(Portrait(), s.portrait);
        EXPECT_EQ(pm->portraitCanvas->activeSelf(), s.portrait);
        // Exactly one canvas may be active after each step, so both are checked against the same
        // flag.
        EXPECT_EQ(pm->landscapeCanvas->activeSelf(), !s.portrait);
        EXPECT_TRUE(Shown(s.id)) << "the panel lives on the canvas of its orientation";
    }
    // The rating panel is asked for after the end panel has turned the screen to portrait.
    pm->ChangeOrientation(true);
    SwitchTo(P::RateUsPanel);
    EXPECT_TRUE(Portrait());
    EXPECT_TRUE(Shown(P::RateUsPanel));
}

TEST_F(PanelSwitching, TheCanvasChangesAtTheEndOfTheFrameAndTheLaterChangeDecides) {
    SwitchTo(P::ProcedurePanel);
    // Goes to the switcher directly and runs no frame, so the moment between the turn of the
    // screen and the change of canvas can be seen.
    pm->SwitchPanels(P::NavigationPanel);
    EXPECT_FALSE(Portrait()) << "the screen turns at once";
    EXPECT_TRUE(pm->portraitCanvas->activeSelf()) << "the canvases wait for the end of the frame";
    EXPECT_FALSE(pm->landscapeCanvas->activeSelf());
    // A second switch in the same frame. The first asked for landscape and this one asks for
    // portrait, so after the frame the portrait canvas must be the one left on.
    pm->SwitchPanels(P::SafetyPrecausionPanel);
    Frames();
    EXPECT_TRUE(Portrait());
    EXPECT_TRUE(pm->portraitCanvas->activeSelf());
    EXPECT_FALSE(pm->landscapeCanvas->activeSelf());
    EXPECT_TRUE(Shown(P::SafetyPrecausionPanel));
}

TEST_F(PanelSwitching, EverySwitchHidesTheVideoAndShowsOnePanelAtMost) {
    GameObject* video = pm->fullScreenVideoObj.get();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video, player->videoContentObj.get()) << "the step player's video object is the switcher's";
    // Covers one identifier below the enumeration, all those in it and two above it: -1, then 0 to
    // kPanelNameCount - 1, then kPanelNameCount and kPanelNameCount + 1.
    for (int id = -1; id <= kPanelNameCount + 1; ++id) {
        SCOPED_TRACE(id);
        SwitchTo(P::ProcedurePanel);
        // Turned on before each switch, so finding it off afterwards shows that the switch hid it.
        video->SetActive(true);
        LogCapture log;
        SwitchTo(static_cast<P>(id));
        EXPECT_FALSE(video->activeSelf());
        // The index takes the requested identifier even when no panel belongs to it, so code that
        // reads it must check the range before using it on the panel list.
        EXPECT_EQ(pm->currentPanelIndex, id);
        // Two kinds of identifier show nothing: those outside the enumeration, which are logged,
        // and the end pop-up, which is a valid value and is not logged.
        const bool nothing =
            id < 0 || id >= kPanelNameCount || id == static_cast<int>(P::ProcedureEndPopUpPanel);
        // Landscape panels that keep the orientation are not reached from a portrait one; their
        // objects are what counts here.
        int shown = 0;
        for (const auto& panel : pm->panelList) shown += panel->activeSelf() ? 1 : 0;
        EXPECT_EQ(shown, nothing ? 0 : 1);
        // Keeps the list from being indexed with -1 or with a value past its end.
        if (!nothing) {
            EXPECT_TRUE(pm->panelList[id]->activeSelf());
        }
        const bool outside = id < 0 || id >= kPanelNameCount;
        EXPECT_EQ(log.Contains("no procedure panel " + std::to_string(id)), outside)
            << "an identifier outside the enumeration is a caller's mistake, and says so";
    }
}

TEST_F(PanelSwitching, SwitchingToTheShownPanelLoadsItAgain) {
    SwitchTo(P::ProcedurePanel);
    const std::string list = PanelPath(P::ProcedurePanel);
    ASSERT_CLICK((list + "/Body/ProcedureScroll/Viewport/Content/ProcedureCard_0"));
    SwitchTo(P::ProcedurePanel);
    EXPECT_FALSE(driver->Click(list + "/Body/ProceedBut")) << "the selection is gone";

    SwitchTo(P::SafetyPrecausionPanel);
    TickAllSafetyChecks();
    // Set to the wrong flow on purpose, so the expected true can come from nothing but the reload.
    player->isRemovalEnabled = false;
    SwitchTo(P::SafetyPrecausionPanel);
    EXPECT_FALSE(driver->Click(PanelPath(P::SafetyPrecausionPanel) + "/Body/ProceedBut"))
        << "the check list is unticked";
    EXPECT_TRUE(player->isRemovalEnabled) << "the run starts over in the removal flow";
}

TEST_F(PanelSwitching, SafetyAndARControlsStartTheRunInTheRemovalFlow) {
    for (P id : {P::SafetyPrecausionPanel, P::ARControlPanel}) {
        SCOPED_TRACE(EnumName(id));
        player->isRemovalEnabled = false;
        SwitchTo(id);
        EXPECT_TRUE(player->isRemovalEnabled);
    }
    // The counterpart of the loop above: the flag is cleared again and must still be false after
    // this panel loads.
    player->isRemovalEnabled = false;
    SwitchTo(P::NavigationControlPanel);
    EXPECT_FALSE(player->isRemovalEnabled) << "the navigation-controls tutorial leaves the flow alone";
}

TEST_F(PanelSwitching, TheNavigationPanelListsTheSequencesOfTheCurrentFlowWithTheVideoOffAndTheUICamera) {
    for (SequenceNames name : {SequenceNames::RemoveBaseCover, SequenceNames::RemoveBattery,
                               SequenceNames::InstallBattery, SequenceNames::InstallBaseCover}) {
        SequenceData record;
        record.sequenceName = name;
        sequences->sequenceList.push_back(record);
    }
    // The records were pushed straight into the list, so the index is rebuilt before sequences are
    // looked up through it.
    sequences->BuildIndex();
    procedures->procedureList[0].sequenceFlowList = {SequenceNames::RemoveBaseCover,
                                                     SequenceNames::RemoveBattery};
    procedures->procedureList[0].installFlowList = {SequenceNames::InstallBattery,
                                                    SequenceNames::InstallBaseCover};
    // Selected after both flow lists are filled, so the procedure is complete when the player
    // takes it up.
    player->SetCurrentProcedureData(0);
    for (bool removal : {true, false}) {
        SCOPED_TRACE(removal ? "removal" : "installation");
        player->isRemovalEnabled = removal;
        // Raised before the switch, so a false afterwards shows that loading the panel stopped the
        // video.
        player->isVideoAllowedToPlay = true;
        player->ActivateCurrentViewCamera(true);
        SwitchTo(P::NavigationPanel);
        EXPECT_FALSE(player->isVideoAllowedToPlay);
        EXPECT_TRUE(UICameraOn());
        ASSERT_EQ(player->currentSequenceList.size(), 2u);
        // The first entry tells the flows apart: removal starts with the base cover, installation
        // with the battery. Both lists have two entries, so the size alone would not show a
        // mix-up.
        EXPECT_EQ(player->currentSequenceList[0]->sequenceName,
                  removal ? SequenceNames::RemoveBaseCover : SequenceNames::InstallBattery);
    }
    for (P id : {P::ProcedureEndPanel, P::ComponetSelectionPanel}) {
        SCOPED_TRACE(EnumName(id));
        player->isVideoAllowedToPlay = true;
        player->ActivateCurrentViewCamera(true);
        SwitchTo(id);
        EXPECT_FALSE(player->isVideoAllowedToPlay);
        EXPECT_TRUE(UICameraOn());
    }
}

TEST_F(PanelSwitching, ClosingTheFullScreenVideoKeepsThePanelUnderItInView) {
    struct Case {
        P panel;
        bool portrait;
    } cases[] = {{P::SequenceContentPanel, false}, {P::ProcedurePanel, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(EnumName(c.panel));
        // The step panel keeps the orientation it finds, so the navigation panel is visited first
        // to turn the screen to landscape. The procedure panel sets portrait itself and is not
        // affected.
        SwitchTo(P::NavigationPanel);
        SwitchTo(c.panel);
        // Puts the screen in the state of a playing full-screen video: landscape orientation with
        // the video object on.
        pm->ChangeOrientation_Video(false);
        pm->fullScreenVideoObj->SetActive(true);
        ASSERT_CLICK(kLandscape + "FullScreenVideo/CloseBut");
        Frames();
        EXPECT_FALSE(pm->fullScreenVideoObj->activeSelf());
        // Closing has to bring back the orientation of the panel underneath: landscape for the
        // step panel, portrait for the procedure list.
        EXPECT_EQ(Portrait(), c.portrait);
        EXPECT_TRUE(Shown(c.panel));
    }
}

// No frame is run between the calls and the checks, because this change takes effect at once,
// unlike the one made by a panel switch. Just the landscape canvas goes on and off; the portrait
// one stays active in both directions.
TEST_F(PanelSwitching, TheVideoOrientationShowsTheLandscapeCanvasAtOnceAndLeavesThePortraitOne) {
    SwitchTo(P::ProcedurePanel);
    pm->ChangeOrientation_Video(false);
    EXPECT_FALSE(Portrait());
    EXPECT_TRUE(pm->landscapeCanvas->activeSelf());
    EXPECT_TRUE(pm->portraitCanvas->activeSelf());
    pm->ChangeOrientation_Video(true);
    EXPECT_TRUE(Portrait());
    EXPECT_FALSE(pm->landscapeCanvas->activeSelf());
    EXPECT_TRUE(pm->portraitCanvas->activeSelf());
}

}  // namespace
