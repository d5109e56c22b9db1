/*
 * Exercises single toggles and the rule a group puts on them: at most one on, and at least one on
 * unless switching off is allowed. The helpers build toggles that write their changes to a shared
 * log, so tests can check both the final state and which changes were reported, in what order.
 * Membership is tested as well: it follows the active state of the toggle and the group, a move to
 * another group, and copying.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "ui/Toggle.h"
#include "ui/ToggleGroup.h"

namespace {

class ToggleTest : public UiTest {
protected:
    // Toggles with check marks in a group, in a column, each logging "<name>:<value>" on change.
    Toggle* MakeToggle(const std::string& name, ToggleGroup* group, bool on) {
        // The boxes are 80 tall and 100 apart, so a click at one toggle's centre cannot land on
        // another.
        Image* bg = Box(name, {0, 100.0f * static_cast<float>(made++)}, {80, 80});
        Image* check = Box("Checkmark", {0, 0}, {40, 40}, bg->gameObject());
        auto* t = bg->gameObject()->AddComponent<Toggle>();
        t->graphic = check;
        // Set before joining, so that a toggle made as on enters the group already on and the
        // group has to deal with it.
        t->SetIsOnWithoutNotify(on);
        t->SetGroup(group);
        // Added last, so a toggle's own setup is not logged. The name is captured by copy because
        // the listener outlives this call's reference parameter.
        t->onValueChanged.AddListener(
            [this, name](bool v) { log.push_back(name + ":" + (v ? "on" : "off")); });
        return t;
    }
    ToggleGroup* MakeGroup(bool allowSwitchOff) {
        auto* g = Make("Languages", {0, 0}, {10, 10})->gameObject()->AddComponent<ToggleGroup>();
        g->allowSwitchOff = allowSwitchOff;
        return g;
    }
    std::vector<std::string> log;
    // Counts the toggles built so far in the test, which gives the next one its place in the
    // column.
    int made = 0;
};

TEST_F(ToggleTest, AClickFlipsAToggleAndShowsItsCheckmarkWhenOn) {
    Toggle* t = MakeToggle("Remember", nullptr, false);
    Graphic* check = t->graphic.get();
    EXPECT_EQ(check->crossFadeAlpha(), 0);
    EventSystem events;
    events.PointerDown(Centre(t));
    events.PointerUp(Centre(t));
    EXPECT_TRUE(t->isOn());
    EXPECT_EQ(check->crossFadeAlpha(), 1);
    // The check mark is hidden by its alpha alone; its object is active whatever the value.
    EXPECT_TRUE(check->gameObject()->activeSelf());
    // A change made from code is reported just as a click is.
    t->SetIsOn(false);
    EXPECT_EQ(log, (std::vector<std::string>{"Remember:on", "Remember:off"}));
    t->SetIsOnWithoutNotify(true);
    t->SetIsOn(true);  // no change, no report
    // Neither call adds an entry: the first changes the value silently, the second finds it
    // already on.
    EXPECT_EQ(log.size(), 2u);
    t->interactable = false;
    events.PointerDown(Centre(t));
    events.PointerUp(Centre(t));
    // A toggle that is not interactable ignores the click; had it worked, the value would have
    // flipped to off.
    EXPECT_TRUE(t->isOn());
}

TEST_F(ToggleTest, TurningOneOnTurnsTheOthersOff) {
    ToggleGroup* g = MakeGroup(false);
    Toggle* en = MakeToggle("English", g, true);
    Toggle* fr = MakeToggle("French", g, false);
    Toggle* de = MakeToggle("German", g, false);
    fr->SetIsOn(true);
    EXPECT_FALSE(en->isOn());
    EXPECT_TRUE(fr->isOn());
    EXPECT_FALSE(de->isOn());
    // The one turned off reports first, then the one turned on.
    EXPECT_EQ(log, (std::vector<std::string>{"English:off", "French:on"}));
    EXPECT_EQ(g->GetFirstActiveToggle(), fr);
    EXPECT_EQ(g->ActiveToggles().size(), 1u);
}

TEST_F(ToggleTest, AGroupWithoutSwitchOffKeepsItsLastToggleOn) {
    ToggleGroup* g = MakeGroup(false);
    Toggle* en = MakeToggle("English", g, true);
    MakeToggle("French", g, false);
    // Refused, since no other member is on to take its place. The click below takes the input
    // route and must be refused too.
    en->SetIsOn(false);
    EXPECT_TRUE(en->isOn());
    EventSystem events;
    events.PointerDown(Centre(en));
    events.PointerUp(Centre(en));
    EXPECT_TRUE(en->isOn());
    EXPECT_TRUE(log.empty());  // a refused change reports nothing
}

TEST_F(ToggleTest, AGroupWithSwitchOffLetsAllBeOff) {
    ToggleGroup* g = MakeGroup(true);
    Toggle* en = MakeToggle("English", g, true);
    Toggle* fr = MakeToggle("French", g, false);
    en->SetIsOn(false);
    EXPECT_FALSE(g->AnyTogglesOn());
    fr->SetIsOn(true);
    // Works here because the group allows having none on, and it reports the change like a single
    // switch would.
    g->SetAllTogglesOff();
    EXPECT_FALSE(fr->isOn());
    EXPECT_EQ(log, (std::vector<std::string>{"English:off", "French:on", "French:off"}));
}

TEST_F(ToggleTest, AGroupSettlesOnOneToggleWhenItStarts) {
    // While the group is inactive its toggles act alone, so several can be on.
    ToggleGroup* g = MakeGroup(false);
    // Must come before the toggles join: in an active group, B arriving switched on would turn A
    // off at once.
    g->gameObject()->SetActive(false);
    Toggle* a = MakeToggle("A", g, true);
    Toggle* b = MakeToggle("B", g, true);
    g->gameObject()->SetActive(true);
    // Of the two that are on, the first to join is kept.
    EXPECT_TRUE(a->isOn());
    EXPECT_FALSE(b->isOn());
    // With none on, the first is turned on before the first frame's updates.
    ToggleGroup* none = MakeGroup(false);
    Toggle* c = MakeToggle("C", none, false);
    Toggle* d = MakeToggle("D", none, false);
    // The group cannot choose while it is being filled, so with C and D both off the choice waits
    // for the engine's step.
    engine.Step();
    EXPECT_TRUE(c->isOn());
    EXPECT_FALSE(d->isOn());
    // Joining a group switched on turns its other members off.
    Toggle* e = MakeToggle("E", none, true);
    EXPECT_TRUE(e->isOn());
    EXPECT_FALSE(c->isOn());
}

TEST_F(ToggleTest, InactiveMembersLeaveTheGroup) {
    ToggleGroup* g = MakeGroup(false);
    Toggle* a = MakeToggle("A", g, true);
    Toggle* b = MakeToggle("B", g, false);
    b->gameObject()->SetActive(false);
    EXPECT_FALSE(g->Contains(b));
    // B is off and no longer a member, so A may not rely on it.
    a->SetIsOn(false);  // the only member left must stay on
    EXPECT_TRUE(a->isOn());
    b->gameObject()->SetActive(true);
    // A going off shows that reactivating B's object put it back in the group.
    b->SetIsOn(true);
    EXPECT_FALSE(a->isOn());
    // Moving a toggle to another group takes it out of the first.
    ToggleGroup* other = MakeGroup(false);
    a->SetGroup(other);
    EXPECT_FALSE(g->Contains(a));
    EXPECT_TRUE(other->Contains(a));
}

TEST_F(ToggleTest, CopiesOfAGroupedToggleJoinTheCopiedGroup) {
    GameObject* panel = Make("Panel", {0, 0}, {500, 500})->gameObject();
    auto* g = panel->AddComponent<ToggleGroup>();
    GameObject* row = Make("Row", {0, 0}, {80, 80}, panel)->gameObject();
    auto* t = row->AddComponent<Toggle>();
    t->SetGroup(g);
    // The group sits on the copied root and the toggle on its child, so the toggle's group
    // reference points inside the copied tree and has to be redirected to the copy.
    GameObject* copy = Instantiate(*panel, canvasObject);
    auto* copyGroup = copy->GetComponent<ToggleGroup>();
    auto* copyToggle = copy->Find("Row")->GetComponent<Toggle>();
    EXPECT_EQ(copyToggle->group(), copyGroup);
    EXPECT_TRUE(copyGroup->Contains(copyToggle));
    // Checked both ways, so that neither group picks up the other's toggle.
    EXPECT_FALSE(copyGroup->Contains(t));
    EXPECT_FALSE(g->Contains(copyToggle));
}

}  // namespace
