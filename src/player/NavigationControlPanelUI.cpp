/*
 * Sends ProceedBut to ARControlPanel and BackBut to SafetyPrecausionPanel, and does nothing while
 * PanelManager has no live instance.
 */
#include "player/NavigationControlPanelUI.h"

#include "player/PanelManager.h"

void NavigationControlPanelUI::ProceedBut() {
    if (PanelManager* pm = PanelManager::Instance.get()) pm->SwitchPanels(PanelNameEnum::ARControlPanel);
}

void NavigationControlPanelUI::BackBut() {
    if (PanelManager* pm = PanelManager::Instance.get())
        pm->SwitchPanels(PanelNameEnum::SafetyPrecausionPanel);
}
