/*
 * Passes a panel id on to the panelLoads table, so the builders must have set their entries before
 * the first load is asked for; the controller headers supply the full types that the class header
 * only forward-declares.
 */
#include "app/UIManager_Main.h"

#include "app/HomeScreenPanelUI.h"
#include "app/TermsAndConditionsPanelUI.h"
#include "app/WelcomePanelUI.h"
#include "catalogue/ModelSelectionPanelUI.h"
#include "catalogue/ModelTypeSelectionPanelUI.h"
#include "catalogue/ModelTypeVaraintPanelUI.h"
#include "catalogue/ProductCategoryPanelUI.h"
#include "catalogue/ProductFactorPanelUI.h"
#include "catalogue/ProductPanelUI.h"
#include "content/DownloadProgressBarPanelUI.h"
#include "content/OfflineModelPanelUI.h"
#include "localisation/LanguageSelectionPanelUI.h"
#include "support/FAQAssistantPanelUI.h"
#include "support/FAQPanelUI.h"
#include "support/HamburgerMenuPanelUI.h"
#include "support/MenuBarPanel.h"
#include "support/ServiceTagPanelUI.h"

FX_COMPONENT_DEFINE(UIManager_Main)

void UIManager_Main::LoadPanelUI(MainPanelEnum panel) {
    panelLoads.Run(panel);
}
