/*
 * Prepares a panel's content by its identifier and puts the shared player state into the condition
 * that panel expects. Panels that are not set are skipped, but the state changes beside them still
 * happen. The removal flag links the cases: ResetFlow sets it, PrepareNavigation picks the
 * sequence list by it, and the end panel reads it for its message.
 */
#include "player/panels/UIManager.h"

#include "player/flow/ControlFlowManager.h"

void UIManager::LoadPanelUI(PanelNameEnum id) {
    switch (id) {
        case PanelNameEnum::ProcedurePanel:
            if (auto* p = procedurePanelUIRef.get()) p->Load_ProcedurePanel();
            break;
        case PanelNameEnum::PartConfirmationPanel:
            if (auto* p = partConfirmationPanelUIRef.get()) p->Load_PartConfirmationPanel();
            break;
        case PanelNameEnum::ToolsyouWillNeedPanel:
            if (auto* p = toolsNeedPanelUIRef.get()) p->Load_ToolsNeedPanel();
            break;
        case PanelNameEnum::PositionSelectionPanel:
            if (auto* p = positionSystemPanelUIREf.get()) p->Load_PositionSystemPanel();
            break;
        case PanelNameEnum::NavigationControlPanel:
            if (auto* p = navigationControlPanelUIRef.get()) p->Load_NavigationControlPanel();
            break;
        case PanelNameEnum::ARControlPanel:
            if (auto* p = arControlPanelUIRef.get()) p->Load_ARControPanel();
            // Entering AR control or the safety precautions starts the flow afresh, so step
            // progress does not survive a visit to either.
            ResetFlow();
            break;
        case PanelNameEnum::NavigationPanel:
            PrepareNavigation();
            break;
        case PanelNameEnum::SequenceContentPanel:
            if (auto* p = controlFlowUI.get()) p->Load_SequenceContentPanel();
            break;
        // Has nothing to load; the case is listed so that the switch names it.
        case PanelNameEnum::ProcedureEndPopUpPanel:
            break;
        case PanelNameEnum::DiagnosticPanel:
            if (auto* p = DiagnosticsPanelUIRef.get()) p->LoadUI();
            break;
        case PanelNameEnum::ProcedureEndPanel:
            // Video and the view camera are turned off before the panel is filled, as for
            // component selection and navigation.
            VideoOffAndUICamera();
            if (auto* p = procedureEndPanelUIRef.get()) p->LoadProcedureEndPanelUI();
            break;
        case PanelNameEnum::ProcedureDiagonsticPanel:
            if (auto* p = procedureDiagontisticsPanelUIRef.get()) p->LoadUI();
            break;
        case PanelNameEnum::ComponetSelectionPanel:
            VideoOffAndUICamera();
            if (auto* p = componetchoosePanelUIRef.get()) p->ComponetchoosePanelUI();
            break;
        case PanelNameEnum::RateUsPanel:
            if (auto* p = rateUsPanelUIRef.get()) p->LoadUI();
            break;
        case PanelNameEnum::SafetyPrecausionPanel:
            if (auto* p = safetyPrecausionsPanelUIRef.get()) p->Load_SafetyPrecausionsPanel();
            ResetFlow();
            break;
    }
}

// A fresh flow begins with the removal. The flag is set before the steps are reset, so anything
// ResetAll reads from it is already the new value.
void UIManager::ResetFlow() {
    if (ControlFlowManager* player = ControlFlowManager::Instance.get()) player->isRemovalEnabled = true;
    if (ControlFlowUI* steps = controlFlowUI.get()) steps->ResetAll();
}

void UIManager::VideoOffAndUICamera() {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    if (!player) return;
    player->isVideoAllowedToPlay = false;
    player->ActivateCurrentViewCamera(false);
}

// Not only for a fresh start: the flag is used as it stands. After ResetFlow it is true and gives
// the removal list; once it is false, the same call gives the installation list.
void UIManager::PrepareNavigation() {
    VideoOffAndUICamera();
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    if (!player) return;
    // The procedure data is brought up to date before the sequence list is set, so keep these two
    // calls in this order.
    player->Update_currentProcedureData_For_OptionalSelection();
    player->SetCurrentSequencList(player->isRemovalEnabled);
    // Started here rather than on the panel: the landscape canvas it lives on is shown only at the
    // end of this frame, and the task waits for exactly that.
    if (NaviagtionPanelUI* navigation = naviagationPanelUIRef.get())
        StartCoroutine(navigation->Load_ProcedurePreviewPanel());
}
