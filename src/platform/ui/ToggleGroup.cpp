/*
 * Keeps a list of member toggles and enforces that one is on at a time. Changes go back through
 * each toggle's own setters, which in turn consult toggles() and allowSwitchOff here. Loops that
 * switch members off therefore work on a copied list of Refs.
 */
#include "ui/ToggleGroup.h"

#include <algorithm>

#include "ui/Toggle.h"

void ToggleGroup::RegisterToggle(Toggle* toggle) {
    if (toggle && !Contains(toggle)) toggles_.emplace_back(toggle);
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
    // Entries whose toggle no longer exists are swept out on the same pass.
    std::erase_if(toggles_, [toggle](const Ref<Toggle>& t) { return !t || t.get() == toggle; });
}

bool ToggleGroup::Contains(const Toggle* toggle) const {
    return std::any_of(toggles_.begin(), toggles_.end(),
                       [toggle](const Ref<Toggle>& t) { return t.get() == toggle; });
}

std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> out;
    // A member whose group field was pointed elsewhere is no longer ours.
    for (const auto& t : toggles_)
        if (Toggle* p = t.get(); p && p->group() == this) out.push_back(p);
    return out;
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback) {
    // Listeners run as members turn off and may destroy other members.
    std::vector<Ref<Toggle>> members;
    for (Toggle* t : toggles()) members.emplace_back(t);
    for (auto& ref : members) {
        Toggle* t = ref.get();
        if (!t || t == toggle) continue;
        if (sendCallback)
            t->SetIsOn(false);
        else
            t->SetIsOnWithoutNotify(false);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    auto all = toggles();
    return std::any_of(all.begin(), all.end(), [](Toggle* t) { return t->isOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (Toggle* t : toggles())
        if (t->isOn()) out.push_back(t);
    return out;
}

Toggle* ToggleGroup::GetFirstActiveToggle() const {
    auto on = ActiveToggles();
    return on.empty() ? nullptr : on.front();
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    // A listener may destroy the group during the loop, so self is tested before the flag is
    // written back.
    Ref<ToggleGroup> self(this);
    bool keep = allowSwitchOff;
    // With the flag false, the last member still on would refuse to go off.
    allowSwitchOff = true;
    std::vector<Ref<Toggle>> members;
    for (Toggle* t : toggles()) members.emplace_back(t);
    for (auto& ref : members) {
        Toggle* t = ref.get();
        if (!t) continue;
        if (sendCallback)
            t->SetIsOn(false);
        else
            t->SetIsOnWithoutNotify(false);
    }
    if (self) allowSwitchOff = keep;
}

void ToggleGroup::EnsureValidState() {
    auto all = toggles();
    if (allowSwitchOff || all.empty()) return;
    auto on = ActiveToggles();
    if (on.empty()) {
        all.front()->SetIsOn(true);
        return;
    }
    // The first in list order wins: with the second and third of three on, the second stays on and
    // the third goes off.
    if (on.size() > 1) NotifyToggleOn(on.front());
}
