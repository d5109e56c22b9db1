/*
 * Links the tutorial to the panels before and after it; without a PanelManager both buttons do
 * nothing.
 */
#include "player/panels/ARControlPanelUI.h"

#include "player/panels/PanelManager.h"

void ARControlPanelUI::ProceedBut() {
    if (PanelManager* pm = PanelManager::Instance.get()) pm->SwitchPanels(PanelNameEnum::NavigationPanel);
}

void ARControlPanelUI::BackBut() {
    if (PanelManager* pm = PanelManager::Instance.get())
        pm->SwitchPanels(PanelNameEnum::NavigationControlPanel);
}
