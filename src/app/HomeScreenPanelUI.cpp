/*
 * Hands each button of the home panel on to the panel switcher, skipping a manager that is not
 * there. The two ways to a model first set AppManager's isViaSavedProcedureScreen, which later
 * decides the panel shown on return from the player, so each sets its own value and leaves no
 * stale one.
 */
#include "app/HomeScreenPanelUI.h"

#include "app/AppManager.h"
#include "app/PanelManager_Main.h"
#include "localisation/LanguageTextHolder.h"

void HomeScreenPanelUI::LoadUI() {
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::HomePanel);
}

void HomeScreenPanelUI::ChooseSystem_But() {
    if (AppManager* app = AppManager::Instance()) app->isViaSavedProcedureScreen = false;
    if (auto* pm = PanelManager_Main::Instance.get()) pm->SwitchPanels(MainPanelEnum::ProductPanel);
}

void HomeScreenPanelUI::FAQ_But() {
    if (auto* pm = PanelManager_Main::Instance.get()) pm->SwitchPanels(MainPanelEnum::FAQPanel);
}

void HomeScreenPanelUI::SavedProcedure_But() {
    if (AppManager* app = AppManager::Instance()) app->isViaSavedProcedureScreen = true;
    if (auto* pm = PanelManager_Main::Instance.get()) pm->SwitchPanels(MainPanelEnum::OfflineModelPanel);
}

void HomeScreenPanelUI::GearBut() {
    if (auto* pm = PanelManager_Main::Instance.get()) pm->GearBut();
}
