/*
 * Maps each menu entry to a main panel. Plain entries go through Switch, while the four help
 * entries go through OpenHelp, which also picks the section to expand. AboutFixlane_But takes its
 * own path, because it prepares the preferences menu before opening it through GearBut. Every path
 * tolerates a missing manager by doing nothing further.
 */
#include "support/HamburgerMenuPanelUI.h"

#include "app/PanelManager_Main.h"
#include "app/UIManager_Main.h"
#include "support/FAQPanelUI.h"
#include "support/GearDropDown.h"
#include "support/MenuBarPanel.h"

namespace {

PanelManager_Main* Switcher() {
    return PanelManager_Main::Instance.get();
}

void Switch(MainPanelEnum panel) {
    if (PanelManager_Main* pm = Switcher()) pm->SwitchPanels(panel);
}

// The help page opens with its first section expanded; then only the named one is.
void OpenHelp(FAQBAREnum bar) {
    // The switch comes first because LoadBar collapses all sections before expanding one, and so
    // replaces the state the page opened with.
    Switch(MainPanelEnum::FAQPanel);
    if (UIManager_Main* ui = UIManager_Main::Instance.get())
        if (FAQPanelUI* faq = ui->fAQPanelUIRef.get()) faq->LoadBar(bar);
}

}  // namespace

void HamburgerMenuPanelUI::LoadUI() {
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::HamburgerMenuPanel);
}

void HamburgerMenuPanelUI::CloseBut() {}

void HamburgerMenuPanelUI::Home_But() {
    Switch(MainPanelEnum::HomeScreenPanel);
}

void HamburgerMenuPanelUI::ChooseSystem_But() {
    Switch(MainPanelEnum::ProductPanel);
}

void HamburgerMenuPanelUI::FAQ_But() {
    // FAQBarPosition turns this value into position 3, the fourth section of the page.
    OpenHelp(FAQBAREnum::FAQBar);
}

void HamburgerMenuPanelUI::SavedProcedure_But() {
    Switch(MainPanelEnum::OfflineModelPanel);
}

void HamburgerMenuPanelUI::HowToVideos_But() {
    OpenHelp(FAQBAREnum::HowTOVideosBar);
}

void HamburgerMenuPanelUI::FeedBack_But() {
    OpenHelp(FAQBAREnum::FeedBackBar);
}

void HamburgerMenuPanelUI::NeedAssistance_But() {
    OpenHelp(FAQBAREnum::NeedAssistantBar);
}

void HamburgerMenuPanelUI::ContactVornSupport_But() {}

void HamburgerMenuPanelUI::AboutFixlane_But() {
    PanelManager_Main* pm = Switcher();
    if (!pm) return;
    // At once, without the slide-out.
    if (GameObject* menu = pm->hamburgerMenuPanel.get()) menu->SetActive(false);
    if (UIManager_Main* ui = UIManager_Main::Instance.get())
        if (MenuBarPanel* prefs = ui->menuBarPanelUIRef.get()) {
            // Reset clears flags left from an earlier visit, so that of the sections in barList
            // only the one at index 1 is expanded. The size check covers a list with fewer than
            // two entries.
            prefs->Reset();
            if (prefs->barList.size() > 1)
                if (RectTransform* r = prefs->barList[1].get())
                    if (auto* d = r->gameObject()->GetComponent<GearDropDown>()) d->SetExpandStatus(true);
        }
    // Comes last because Reset and SetExpandStatus only set flags; a layout that ran before them
    // would show the old state.
    pm->GearBut();
}

void HamburgerMenuPanelUI::LanguageBut() {
    Switch(MainPanelEnum::LanguageSelectionPanel);
}
