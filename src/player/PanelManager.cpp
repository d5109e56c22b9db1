/*
 * Deactivates the listed panels, then activates at most one by its index in panelList; the loading
 * screen is toggled independently of them.
 */
#include "player/PanelManager.h"

#include <string>

#include "core/Debug.h"

void PanelManager::SwitchPanels(PanelNameEnum panel) {
    for (auto& obj : panelList)
        if (GameObject* g = obj.get()) g->SetActive(false);
    currentPanelIndex = static_cast<int>(panel);
    if (currentPanelIndex < 0 || currentPanelIndex >= kPanelNameCount) {
        Debug::LogError("PanelManager: no procedure panel " + std::to_string(currentPanelIndex));
        return;
    }
    // An index that passes the enum check can still lie beyond a shorter panelList, so the size is
    // tested before indexing.
    if (panel != PanelNameEnum::ProcedureEndPopUpPanel &&
        currentPanelIndex < static_cast<int>(panelList.size()))
        if (GameObject* g = panelList[currentPanelIndex].get()) g->SetActive(true);
}

void PanelManager::ShowLoadingScreen(bool shown) {
    if (GameObject* g = loadingScreen.get()) g->SetActive(shown);
}
