#include "player/panels/ProcedureDiagontisticsPanelUI.h"

#include "player/flow/ControlFlowUI.h"
#include "player/panels/PanelManager.h"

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
