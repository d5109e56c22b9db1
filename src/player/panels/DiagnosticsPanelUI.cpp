/*
 * Connects the closing check to its neighbours: forward has one fixed target, while back depends
 * on the name of the player's current procedure.
 */
#include "player/panels/DiagnosticsPanelUI.h"

#include "formats/ProcedureNames.h"
#include "player/flow/ControlFlowManager.h"
#include "player/panels/PanelManager.h"
#include "player/steps/ControlFlowUI.h"

void DiagnosticsPanelUI::LoadUI() {
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::DiagnosticsPanel);
}

void DiagnosticsPanelUI::FrwdBut() {
    if (PanelManager* pm = PanelManager::Instance.get()) pm->SwitchPanels(PanelNameEnum::ProcedureEndPanel);
}

void DiagnosticsPanelUI::BackWardBut() {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    // With no player or no procedure loaded, the test fails and back takes the ordinary route to
    // navigation.
    if (player && player->currentProcedureData &&
        player->currentProcedureData->procedureName == ProcedureNames::RemoveMotherBoard) {
        if (PanelManager* pm = PanelManager::Instance.get())
            pm->SwitchPanels(PanelNameEnum::ProcedureDiagonsticPanel);
        // Leaves even when there is no PanelManager, so this procedure never falls through to
        // navigation.
        return;
    }
    if (ControlFlowUI* ui = ControlFlowUI::Instance.get()) ui->ReturnToNavigation();
}
