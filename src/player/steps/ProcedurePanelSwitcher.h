#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "player/data/PanelNameEnum.h"

// What the control flow asks of the procedure scene's panel switcher (PanelManager, with the
// panels above the flow): show a panel, reach a panel's object. PanelManager derives from this
// face and keeps its class-wide Instance; Current() reads that same instance.
class ProcedurePanelSwitcher : public Behaviour {
public:
    // The live switcher, or none.
    static ProcedurePanelSwitcher* Current() { return lookup_ ? lookup_() : nullptr; }

    // One panel object per PanelNameEnum value, at that index.
    std::vector<Ref<GameObject>> panelList;

    virtual void SwitchPanels(PanelNameEnum id) = 0;

protected:
    // Set by the switcher when it is made.
    static inline ProcedurePanelSwitcher* (*lookup_)() = nullptr;
};
