#include "player/panels/ProcedureCompletePopUpPanelUI.h"

// The switcher never shows this panel, so neither control has a panel to move to.
void ProcedureCompletePopUpPanelUI::FrwdBut() {}

void ProcedureCompletePopUpPanelUI::BackWardBut() {}
