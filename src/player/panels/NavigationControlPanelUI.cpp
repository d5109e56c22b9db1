/*
 * Links the tutorial to the safety precautions behind it and the AR-controls tutorial ahead,
 * through the PanelManager if one exists.
 */
#include "player/panels/NavigationControlPanelUI.h"

#include "player/panels/PanelManager.h"

void NavigationControlPanelUI::ProceedBut() {
    if (PanelManager* pm = PanelManager::Instance.get()) pm->SwitchPanels(PanelNameEnum::ARControlPanel);
}

void NavigationControlPanelUI::BackBut() {
    if (PanelManager* pm = PanelManager::Instance.get())
        pm->SwitchPanels(PanelNameEnum::SafetyPrecausionPanel);
}
