/*
 * Fills the panel's texts from its language block and hands its two buttons to the panel manager
 * and the step screen, each call doing nothing when its target is absent.
 */
#include "player/ProcedureDiagontisticsPanelUI.h"

#include "player/ControlFlowUI.h"
#include "player/PanelManager.h"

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
