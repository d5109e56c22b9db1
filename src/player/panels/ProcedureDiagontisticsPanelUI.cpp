/*
 * Loads the panel's texts and routes its two controls. Forward names its target panel, while back
 * leaves the choice to ControlFlowUI; without the singleton it needs, a control does nothing.
 */
#include "player/panels/ProcedureDiagontisticsPanelUI.h"

#include "player/panels/PanelManager.h"
#include "player/steps/ControlFlowUI.h"

void ProcedureDiagontisticsPanelUI::LoadUI() {
    if (LanguageTextHolder* holder = langHolderRef.get())
        holder->LoadData(LanguageEnum::SystemBoardDiagnosticsPanel);
}

void ProcedureDiagontisticsPanelUI::FrwdBut() {
    if (PanelManager* pm = PanelManager::Instance.get()) pm->SwitchPanels(PanelNameEnum::DiagnosticPanel);
}

void ProcedureDiagontisticsPanelUI::BackWardBut() {
    if (ControlFlowUI* ui = ControlFlowUI::Instance.get()) ui->ReturnToNavigation();
}
