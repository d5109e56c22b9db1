/*
 * Turns the welcome panel's buttons into calls on the main panel switcher, each skipped when there
 * is no switcher instance, and plays the clip from an address built once in Awake.
 */
#include "app/WelcomePanelUI.h"

#include "app/PanelManager_Main.h"
#include "kit/AppSettings.h"
#include "localisation/LanguageTextHolder.h"

void WelcomePanelUI::Awake() {
    // Plain concatenation: no slash is put between the parts, so the base has to bring its own.
    videoOverViewURL = AppSettings::WelcomeVideoUrl() + kOverviewClipName;
}

void WelcomePanelUI::LoadUI() {
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::WelcomePanel);
}

void WelcomePanelUI::TermsAndConditionBut() {
    if (auto* pm = PanelManager_Main::Instance.get())
        pm->SwitchPanels(MainPanelEnum::TermsAndConditionsPanel);
}

void WelcomePanelUI::NextBut() {
    if (auto* pm = PanelManager_Main::Instance.get()) pm->SwitchPanels(MainPanelEnum::ProductPanel);
}

void WelcomePanelUI::MenuBarBut() {
    if (auto* pm = PanelManager_Main::Instance.get()) pm->Enable_Preferences();
}

void WelcomePanelUI::VideoOverViewBut() {
    if (auto* pm = PanelManager_Main::Instance.get()) pm->EnableFullScreen_Video(videoOverViewURL);
}
