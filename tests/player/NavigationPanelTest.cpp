/*
 * Drives the sequence list of a procedure the way a user would and checks what it shows and where
 * its controls lead. A test first calls Open, which builds and merges the scenes with the removal
 * flow listed, then ShowNavigation, which switches to the panel and runs a frame. Clicks then go
 * to cards, strip arrows or foot controls by scene path. Results are read from three places that
 * must agree: the panel's own selection, the player's current sequence, and the texts, colours and
 * visibility in the scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NavigationSceneFixture.h"
#include "player/steps/ControlFlowUI.h"
#include "player/steps/SequeenceNaviagtionCallBack.h"
#include "player/video/NavigationVideoPlayer.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"
#include "video/MediaPlayer.h"

namespace {

using namespace navtest;

// Adds card, clip and strip readers to the scene fixture. They go through driver and nav, which
// are null until Open has run, so none may be used before it.
class NavigationPanel : public NavigationScene {
protected:
    // The lookup is dereferenced directly, so the card must exist in the scene.
    Color CardBackground(int i) const { return driver->Find(Card(i))->GetComponent<Image>()->color; }
    Color CardName(int i) const {
        return driver->Find(Card(i) + "/SequenceNameTxt")->GetComponent<Text>()->color;
    }
    // The address the overview clip's player was last given.
    std::string Clip() const { return nav->procedureCustomPlayer->videoPlayer->mediaPath(); }
    // Builds the address expected for a removal clip. The module data holds only "Remove3" for id
    // 3, while the player is expected to be given the clip host, that name and ".mp4" joined
    // together.
    static std::string RemovalClip(int id) {
        return std::string(kClipHost) + "Remove" + std::to_string(id) + ".mp4";
    }
    // Arrow taps and resets move this rect: anchoredPosition.x is 0 at the start and falls by one
    // card width for each step to the right.
    RectTransform* StripRect() const { return nav->navigationContent->GetComponent<RectTransform>(); }
    bool Shown(const std::string& path) const { return driver->IsShown(path); }
};

// Order chips count positions while names follow ids, so with ids 1, 2, 17 the last card must read
// "SEQUENCE 3/3" and "PART 17". The id 17 keeps a mix-up of the two from passing.
TEST_F(NavigationPanel, ThreeSequencesAreCentredNumberedAndNamedInUpperCaseWithoutArrows) {
    Open({1, 2, 17});
    ShowNavigation();

    // A short strip is centred by its pivot, 0.5; the eight-sequence test expects 0 instead.
    EXPECT_FLOAT_EQ(StripRect()->pivot.x, 0.5f);
    EXPECT_FLOAT_EQ(StripRect()->pivot.y, 1.0f);
    EXPECT_FALSE(Shown(kNav + "/Strip/NavPrevArrowBut"));
    EXPECT_FALSE(Shown(kNav + "/Strip/NavNextArrowBut"));
    const std::vector<int> ids{1, 2, 17};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("card " + std::to_string(i));
        EXPECT_TRUE(Shown(Card(i)));
        EXPECT_EQ(TextAt(Card(i) + "/OrderChip/SequenceOrderTxt"),
                  "SEQUENCE " + std::to_string(i + 1) + "/3");
        // Upper case belongs to the card alone: the data says "Part 17", and the foot controls
        // show it unchanged.
        EXPECT_EQ(TextAt(Card(i) + "/SequenceNameTxt"),
                  "PART " + std::to_string(ids[static_cast<std::size_t>(i)]));
    }
    for (int i = 3; i < 6; ++i) EXPECT_FALSE(Shown(Card(i))) << "card " << i << " has no sequence";

    // The first sequence is selected: highlighted, named on the open control, nothing before it.
    EXPECT_EQ(CardBackground(0), nav->highLightColor);
    // Selection swaps the colour pair: the selected card has a highlighted background and a white
    // name, the others a normal background and a highlighted name.
    EXPECT_EQ(CardName(0), Color::white());
    EXPECT_EQ(CardBackground(1), nav->normalColor);
    EXPECT_EQ(CardName(1), nav->highLightColor);
    EXPECT_EQ(player->currentSequenceData, player->currentSequenceList[0]);
    EXPECT_EQ(TextAt(kNav + "/Foot/RightArrowBut/SequenceNextBut/NextSequenceTxt"), "Part 1");
    EXPECT_FALSE(Shown(kNav + "/Foot/LeftArrowBut/SequencePrevBut"));
    // The switch names the flow it leads to, not the one listed. Open lists the removal flow, so
    // the label and the icon are those for installing.
    EXPECT_EQ(TextAt(kNav + "/Foot/ProcedureTypeChangeBut/Label"), "Install Part");
    EXPECT_EQ(nav->procedureTypeImg->sprite, nav->installPartSpr);
    // The block's English texts: title, back and open captions, the caution note.
    EXPECT_EQ(TextAt(kNav + "/Header/Title"), "Step");
    EXPECT_EQ(TextAt(kNav + "/Foot/LeftArrowBut/Label"), "Back");
    EXPECT_EQ(TextAt(kNav + "/Foot/RightArrowBut/Label"), "Next");
}

TEST_F(NavigationPanel, TappingACardSelectsItForTheRun) {
    Open({1, 2, 17});
    ShowNavigation();

    ASSERT_TRUE(Click(Card(2)));
    EXPECT_EQ(nav->currentSequenceSelectionIndex, 2);
    EXPECT_EQ(player->currentSequenceData, player->currentSequenceList[2]);
    EXPECT_EQ(CardBackground(2), nav->highLightColor);
    EXPECT_EQ(CardName(2), Color::white());
    // The first card was selected when the panel opened, so it must also have lost its highlight.
    for (int i : {0, 1}) {
        SCOPED_TRACE("card " + std::to_string(i));
        EXPECT_EQ(CardBackground(i), nav->normalColor);
        EXPECT_EQ(CardName(i), nav->highLightColor);
    }
    EXPECT_EQ(TextAt(kNav + "/Foot/RightArrowBut/SequenceNextBut/NextSequenceTxt"), "Part 17");
    ASSERT_TRUE(Shown(kNav + "/Foot/LeftArrowBut/SequencePrevBut"));
    // The back control names the sequence before the selected one: index 2 is selected, so index
    // 1, "Part 2", is shown.
    EXPECT_EQ(TextAt(kNav + "/Foot/LeftArrowBut/SequencePrevBut/CurrentSequenceTxt"), "Part 2");
}

TEST_F(NavigationPanel, TheSelectedSequenceIsTheRunsAndPlaysItsClip) {
    Open({1, kBattery, 17});
    ControlFlowUI* run = ControlFlowUI::Instance.get();
    ASSERT_NE(run, nullptr);
    // The player returns here after a sequence with the next one's index.
    run->currentSequenceIndex = 2;
    ShowNavigation();
    EXPECT_EQ(nav->currentSequenceSelectionIndex, 2);
    EXPECT_EQ(CardBackground(2), nav->highLightColor);
    // Index 2 is not id 17 here. The rebuilt flow puts the battery's variant right after the
    // battery, and with no choice made that is id 3.
    EXPECT_EQ(Clip(), RemovalClip(3)) << "the third sequence of this flow is the first variant, hard drive";

    ASSERT_TRUE(Click(Card(0)));
    EXPECT_EQ(run->currentSequenceIndex, 0) << "a tap sets the run's sequence";
    EXPECT_EQ(Clip(), RemovalClip(1));

    // The battery offers variants: its clip is the variant chosen for it, the first before a choice.
    ASSERT_TRUE(Click(Card(1)));
    EXPECT_EQ(Clip(), RemovalClip(3));
    // Choices are keyed by the sequence's display name, here "Part 27", and hold an index into its
    // variants: 1 means the second one, id 5.
    player->procedureOptionsChooseList[NameOf(kBattery)] = 1;
    // The clip is picked when a card is selected, so the new choice shows only after another tap,
    // even though this card is already selected.
    ASSERT_TRUE(Click(Card(1)));
    EXPECT_EQ(Clip(), RemovalClip(5));
    // Only the clip comes from the variant; the selected record is still the battery's own.
    EXPECT_EQ(player->currentSequenceData->sequenceName, SequenceNames::RemoveBattery);
}

TEST_F(NavigationPanel, ASequenceWithoutAClipStopsThePreviousOne) {
    Open({1, 2});
    ShowNavigation();
    // A clip must be loaded first, or the closed player at the end would prove nothing.
    ASSERT_EQ(Clip(), RemovalClip(1));
    // The list holds pointers to the records, so clearing the address here changes what the next
    // tap reads.
    player->currentSequenceList[1]->sequenceClipUrl.clear();
    ASSERT_TRUE(Click(Card(1)));
    EXPECT_FALSE(nav->procedureCustomPlayer->videoPlayer->isOpen());
}

// On a later card Back moves one sequence down, from index 2 to 1, and opens its step screen. On
// the first card it leaves the list instead, which the table of controls below covers.
TEST_F(NavigationPanel, BackOnALaterCardOpensTheSequenceBeforeIt) {
    Open({1, 2, 17});
    ShowNavigation();
    ASSERT_TRUE(Click(Card(2)));
    ASSERT_TRUE(Click(kNav + "/Foot/LeftArrowBut"));
    EXPECT_EQ(ControlFlowUI::Instance->currentSequenceIndex, 1);
    EXPECT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::SequenceContentPanel));
}

TEST_F(NavigationPanel, AFlowLongerThanTheSceneGetsACardForEverySequenceAndArrowsThatFollowTheSelection) {
    const std::vector<int> ids{1, 2, 3, 4, 5, 6, 7, 8};
    Open(ids);
    // Counted before the panel is shown, because showing it adds the missing cards to this same
    // list.
    const int sceneCards = static_cast<int>(nav->naviagationObjList.size());
    ASSERT_LT(sceneCards, 8) << "the scene must start with fewer cards than this flow needs";
    ShowNavigation();

    ASSERT_EQ(nav->naviagationObjList.size(), 8u);
    EXPECT_FLOAT_EQ(StripRect()->pivot.x, 0.0f) << "five or more sequences start at the left";
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("card " + std::to_string(i));
        EXPECT_TRUE(Shown(Card(i)));
        EXPECT_EQ(TextAt(Card(i) + "/OrderChip/SequenceOrderTxt"),
                  "SEQUENCE " + std::to_string(i + 1) + "/8");
    }
    EXPECT_FALSE(Shown(kNav + "/Strip/NavPrevArrowBut"));
    EXPECT_TRUE(Shown(kNav + "/Strip/NavNextArrowBut"));

    // Each arrow tap moves the strip by one card pitch in about 0.2 seconds.
    const float pitch = nav->navigationPrefab->GetComponent<RectTransform>()->rect().width;
    // With a zero pitch the position checks below would hold even if the strip never moved.
    ASSERT_GT(pitch, 0.0f);
    for (int tap = 1; tap <= 2; ++tap) {
        ASSERT_TRUE(Click(kNav + "/Strip/NavNextArrowBut"));
        // A quarter of a second outlasts the 0.2 second slide, so the strip is at rest when its
        // position is read.
        driver->Advance(0.25);
        EXPECT_FLOAT_EQ(StripRect()->anchoredPosition.x, -pitch * static_cast<float>(tap));
    }

    // A card that was out of reach before the strip moved is selected by a tap of its own.
    ASSERT_TRUE(Click(Card(7)));
    EXPECT_EQ(nav->currentSequenceSelectionIndex, 7);
    EXPECT_EQ(player->currentSequenceData, player->currentSequenceList[7]);
    EXPECT_EQ(CardBackground(7), nav->highLightColor);
    EXPECT_TRUE(Shown(kNav + "/Strip/NavPrevArrowBut"));
    EXPECT_FALSE(Shown(kNav + "/Strip/NavNextArrowBut")) << "the last card is selected";
    // With index 6 of 0 to 7 selected there are cards on both sides, so both arrows show.
    ASSERT_TRUE(Click(Card(6)));
    EXPECT_TRUE(Shown(kNav + "/Strip/NavPrevArrowBut"));
    EXPECT_TRUE(Shown(kNav + "/Strip/NavNextArrowBut"));

    // The two arrow taps left the strip at two pitches. One step back giving exactly one pitch
    // also shows that selecting cards 7 and 6 did not move it.
    ASSERT_TRUE(Click(kNav + "/Strip/NavPrevArrowBut"));
    driver->Advance(0.25);
    EXPECT_FLOAT_EQ(StripRect()->anchoredPosition.x, -pitch);
    // The reset must take effect at once: no time is advanced before the position is read.
    nav->Reset_NaviagationBar();
    EXPECT_FLOAT_EQ(StripRect()->anchoredPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(StripRect()->anchoredPosition.y, 0.0f);
}

// Six is the longest flow tested without arrows; the seven-sequence test below relies on having
// one.
TEST_F(NavigationPanel, SixSequencesNeedNoArrows) {
    Open({1, 2, 3, 4, 5, 6});
    ShowNavigation();
    EXPECT_FALSE(Shown(kNav + "/Strip/NavPrevArrowBut"));
    EXPECT_FALSE(Shown(kNav + "/Strip/NavNextArrowBut"));
    // In a longer flow, selecting the last card brings up the previous arrow; here it must stay
    // hidden.
    ASSERT_TRUE(Click(Card(5)));
    EXPECT_FALSE(Shown(kNav + "/Strip/NavPrevArrowBut"));
}

TEST_F(NavigationPanel, TheFlowSwitchListsTheOtherFlowFromItsStartAndSwitchingTwiceReturns) {
    Open({1, 2, 17});
    ShowNavigation();
    // Selecting the last card first shows that the switch drops the old selection instead of
    // carrying index 2 over.
    ASSERT_TRUE(Click(Card(2)));
    ASSERT_TRUE(Click(kNav + "/Foot/ProcedureTypeChangeBut"));
    driver->Frames(1);

    EXPECT_FALSE(player->isRemovalEnabled);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Part 17", "Part 2", "Part 1"}));
    // Both directions share the display name "Part 17", so the record's enum value is what proves
    // that the installing record is listed.
    EXPECT_EQ(player->currentSequenceList[0]->sequenceName, SequenceNames::InstallCoinCellBattery);
    EXPECT_EQ(nav->currentSequenceSelectionIndex, 0);
    EXPECT_EQ(player->currentSequenceData, player->currentSequenceList[0]);
    EXPECT_EQ(TextAt(Card(0) + "/SequenceNameTxt"), "PART 17");
    EXPECT_EQ(CardBackground(0), nav->highLightColor);
    EXPECT_EQ(CardBackground(2), nav->normalColor);
    EXPECT_EQ(TextAt(kNav + "/Foot/ProcedureTypeChangeBut/Label"), "Remove Part");
    EXPECT_EQ(nav->procedureTypeImg->sprite, nav->removePartSpr);

    ASSERT_TRUE(Click(kNav + "/Foot/ProcedureTypeChangeBut"));
    driver->Frames(1);
    EXPECT_TRUE(player->isRemovalEnabled);
    // Switching back restores the order but not the earlier selection: index 0 is selected, not
    // the 2 tapped before.
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Part 1", "Part 2", "Part 17"}));
    EXPECT_EQ(nav->currentSequenceSelectionIndex, 0);
    EXPECT_EQ(TextAt(Card(0) + "/SequenceNameTxt"), "PART 1");
    EXPECT_EQ(TextAt(kNav + "/Foot/ProcedureTypeChangeBut/Label"), "Install Part");
    EXPECT_FLOAT_EQ(StripRect()->anchoredPosition.x, 0.0f);
}

TEST_F(NavigationPanel, TheSwitchPutsAMovedStripBackToItsStart) {
    // Seven sequences are needed for the next arrow to be there to tap.
    Open({1, 2, 3, 4, 5, 6, 7});
    ShowNavigation();
    ASSERT_TRUE(Click(kNav + "/Strip/NavNextArrowBut"));
    driver->Advance(0.25);
    // The strip has to be off its start, or the final check would pass without a reset.
    ASSERT_LT(StripRect()->anchoredPosition.x, 0.0f);
    ASSERT_TRUE(Click(kNav + "/Foot/ProcedureTypeChangeBut"));
    driver->Frames(1);
    EXPECT_FLOAT_EQ(StripRect()->anchoredPosition.x, 0.0f);
}

// The destination depends on the selected card as well as the control: a sequence with variants
// goes to the selection panel first, and Back on the first card goes to the safety panel.
TEST_F(NavigationPanel, OpenAndBackControlsLeadWhereTheSelectionSays) {
    struct Case {
        const char* what;
        int card;
        const char* control;
        PanelNameEnum expected;
    };
    const Case cases[] = {
        {"open a plain sequence", 0, "RightArrowBut", PanelNameEnum::SequenceContentPanel},
        {"open a sequence with alternatives", 1, "RightArrowBut", PanelNameEnum::ComponetSelectionPanel},
        {"back on the first card", 0, "LeftArrowBut", PanelNameEnum::SafetyPrecausionPanel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open({1, kBattery, 17});
        ShowNavigation();
        // Pins the battery to index 1, which the second case relies on.
        ASSERT_EQ(ListedNames()[1], NameOf(kBattery));
        ASSERT_TRUE(Click(Card(c.card)));
        ASSERT_TRUE(Click(kNav + "/Foot/" + c.control));
        EXPECT_EQ(panels->currentPanelIndex, static_cast<int>(c.expected));
        // Each case needs a fresh scene, so the old one is torn down by hand. GoogleTest calls
        // TearDown again after the test, so it has to tolerate running twice in a row.
        TearDown();
    }
}

TEST_F(NavigationPanel, TheProcedureMenuLeadsToTheProcedureList) {
    Open({1, 2});
    ShowNavigation();
    ASSERT_TRUE(Click(kNav + "/Header/ProcedureMenuBut"));
    EXPECT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::ProcedurePanel));
}

// A procedure with nothing to play says so and offers only Back, to the procedure list; a flow
// with sequences never shows the message.
TEST_F(NavigationPanel, AnEmptyFlowSaysTheProcedureHasNoStepsAndOffersOnlyBack) {
    // With no ids the module data lists neither sequences nor variants, so both flows are empty.
    Open({});
    ShowNavigation();
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(Shown(Card(i)));
    EXPECT_TRUE(Shown(kNav + "/Strip/NoStepsTxt"));
    EXPECT_EQ(TextAt(kNav + "/Strip/NoStepsTxt"), "This procedure has no steps.");
    EXPECT_FALSE(Shown(kNav + "/Foot/RightArrowBut")) << "nothing to open";
    EXPECT_FALSE(Shown(kNav + "/Foot/ProcedureTypeChangeBut")) << "no other flow either";
    ASSERT_TRUE(Click(kNav + "/Foot/LeftArrowBut"));
    EXPECT_EQ(panels->currentPanelIndex, static_cast<int>(PanelNameEnum::ProcedurePanel));
    TearDown();

    // One sequence is the smallest flow with something to open, and it has a record for each
    // direction, so the foot controls return.
    Open({1});
    ShowNavigation();
    EXPECT_FALSE(Shown(kNav + "/Strip/NoStepsTxt"));
    EXPECT_TRUE(Shown(kNav + "/Foot/RightArrowBut"));
    EXPECT_TRUE(Shown(kNav + "/Foot/ProcedureTypeChangeBut"));
}

}  // namespace
