#pragma once

#include <vector>

#include "core/Object.h"
#include "engine/Component.h"

class Toggle;

// Makes its toggles mutually exclusive. Toggles join it while they are enabled.
class ToggleGroup : public Behaviour {
    FX_COMPONENT(ToggleGroup)
public:
    ToggleGroup() = default;
    // A copy starts with no members: the copied toggles join it when they are enabled.
    ToggleGroup(const ToggleGroup& o) : Behaviour(o), allowSwitchOff(o.allowSwitchOff) {}

    bool allowSwitchOff = false;

    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    bool Contains(const Toggle* toggle) const;
    // Turns every member but `toggle` off.
    void NotifyToggleOn(Toggle* toggle, bool sendCallback = true);
    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    Toggle* GetFirstActiveToggle() const;
    void SetAllTogglesOff(bool sendCallback = true);
    // Without allowSwitchOff: exactly one member on (the first when none is; the first of those
    // on when several are).
    void EnsureValidState();
    std::vector<Toggle*> toggles() const;

    template <class V>
    void Fields(V& v) {
        v("allowSwitchOff", allowSwitchOff);
    }

protected:
    void Start() override { EnsureValidState(); }
    void OnEnable() override { EnsureValidState(); }

private:
    std::vector<Ref<Toggle>> toggles_;
};
