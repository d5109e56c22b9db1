#include "player/panels/ToolsNeedPanelUI.h"

#include "catalogue/JsonManager.h"
#include "player/panels/PanelManager.h"

void ToolsNeedPanelUI::Load_ToolsNeedPanel() {
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::ToolsPanel);
    productToolsDataDict.clear();
    // The first row of a group wins, so a table that lists a group twice shows one list.
    for (const Prouduct_ToolData& row : productToolDataList)
        productToolsDataDict.emplace(row.productType, row);
    for (const ToolsData& tool : toolDataList)
        if (GameObject* g = tool.toolRef.get()) g->SetActive(false);

    JsonManager* catalogue = JsonManager::Instance();
    if (!catalogue || !catalogue->currentToolsDetails) return;
    auto row = productToolsDataDict.find(*catalogue->currentToolsDetails);
    if (row == productToolsDataDict.end()) return;
    for (ToolsName name : row->second.toolNameList)
        for (const ToolsData& tool : toolDataList)
            if (tool.toolName == name) {
                if (GameObject* g = tool.toolRef.get()) {
                    g->SetActive(true);
                    // Display order follows the row, whatever order the pictures were built in.
                    g->transform().SetAsLastSibling();
                }
                break;
            }
}

void ToolsNeedPanelUI::ProceedBut() {
    if (PanelManager* pm = PanelManager::Instance.get())
        pm->SwitchPanels(PanelNameEnum::PositionSelectionPanel);
}

void ToolsNeedPanelUI::BackBut() {
    if (PanelManager* pm = PanelManager::Instance.get())
        pm->SwitchPanels(PanelNameEnum::PartConfirmationPanel);
}
