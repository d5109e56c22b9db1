#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "kit/MainPanelEnum.h"

// What the subsystems ask of the main scene's panel switcher (PanelManager_Main, which sits above
// them in the app): show a panel, open the preferences or the slide-in menu, show the first panel.
// The switcher derives from this face and keeps its own class-wide Instance; Current() reads that
// same instance, so a subsystem sees exactly what PanelManager_Main::Instance holds.
class MainPanelSwitcher : public Behaviour {
public:
    // The live switcher, or none.
    static MainPanelSwitcher* Current() { return lookup_ ? lookup_() : nullptr; }

    // One panel per MainPanelEnum value, indexed by value.
    std::vector<Ref<GameObject>> panelList;
    int currentPanelIndex = 0;
    int previousPanelIndex = 0;
    Ref<GameObject> hamburgerMenuPanel;

    virtual void SwitchPanels(MainPanelEnum panel) = 0;
    virtual void EnableAppPanel() = 0;
    virtual void GearBut() = 0;
    virtual void Open_HamburgerMenu() = 0;
    virtual void Close_HamburgerMenu() = 0;
    virtual void EnableFullScreen_Video(const std::string& url) = 0;

protected:
    // Set by the switcher when it comes alive.
    static inline MainPanelSwitcher* (*lookup_)() = nullptr;
};
