/*
 * Switches to the navigation panel or the navigation control panel, doing nothing when there is no
 * panel manager.
 */
#include "player/ARControlPanelUI.h"

#include "player/PanelManager.h"

void ARControlPanelUI::ProceedBut() {
    if (PanelManager* pm = PanelManager::Instance.get()) pm->SwitchPanels(PanelNameEnum::NavigationPanel);
}

void ARControlPanelUI::BackBut() {
    if (PanelManager* pm = PanelManager::Instance.get())
        pm->SwitchPanels(PanelNameEnum::NavigationControlPanel);
}
