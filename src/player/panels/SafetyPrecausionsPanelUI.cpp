/*
 * Keeps proceed disabled until the check list reports itself complete, and asks it again at every
 * tick or untick.
 */
#include "player/panels/SafetyPrecausionsPanelUI.h"

#include "player/panels/PanelManager.h"

void SafetyPrecausionsPanelUI::Load_SafetyPrecausionsPanel() {
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::SafetyPrecautions);
    if (CheckListUI* list = checkListUIRef.get()) list->Load_CheckList();
    // Comes after the list is loaded, so proceed ends up disabled whatever value changes the
    // unticking raises.
    if (ProceedBoxUI* proceed = proceedBoxUIRef.get()) proceed->ChangeEnableState(false);
}

void SafetyPrecausionsPanelUI::ChekListSelect() {
    CheckListUI* list = checkListUIRef.get();
    // Works in both directions: unticking a box disables proceed again. A missing list counts as
    // incomplete.
    if (ProceedBoxUI* proceed = proceedBoxUIRef.get())
        proceed->ChangeEnableState(list && list->UpdateCheckList());
}

void SafetyPrecausionsPanelUI::ProceedBut() {
    if (PanelManager* pm = PanelManager::Instance.get()) pm->SwitchPanels(PanelNameEnum::NavigationPanel);
}

void SafetyPrecausionsPanelUI::BackBut() {
    if (PanelManager* pm = PanelManager::Instance.get())
        pm->SwitchPanels(PanelNameEnum::PositionSelectionPanel);
}
