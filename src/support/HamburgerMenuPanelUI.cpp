/*
 * Sends each menu entry to its panel through the current panel switcher. The help entries share
 * one page and differ only in the section they open. AboutFixlane_But prepares the preferences
 * menu before having it opened.
 */
#include "support/HamburgerMenuPanelUI.h"

#include "kit/MainPanelSwitcher.h"
#include "support/FAQPanelUI.h"
#include "support/GearDropDown.h"
#include "support/MenuBarPanel.h"

namespace {

// Looked up at each use and possibly null, so callers test the result.
MainPanelSwitcher* Switcher() {
    return MainPanelSwitcher::Current();
}

void Switch(MainPanelEnum panel) {
    if (MainPanelSwitcher* pm = Switcher()) pm->SwitchPanels(panel);
}

// The help page opens with its first section expanded; then only the named one is.
void OpenHelp(const Ref<FAQPanelUI>& page, FAQBAREnum bar) {
    // The switch comes first: the page opens with its own section expanded, and LoadBar then
    // collapses that one and expands the requested one. In the reverse order the opening would
    // override the choice.
    Switch(MainPanelEnum::FAQPanel);
    if (FAQPanelUI* faq = page.get()) faq->LoadBar(bar);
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
    OpenHelp(faqPanel, FAQBAREnum::FAQBar);
}

void HamburgerMenuPanelUI::SavedProcedure_But() {
    Switch(MainPanelEnum::OfflineModelPanel);
}

void HamburgerMenuPanelUI::HowToVideos_But() {
    OpenHelp(faqPanel, FAQBAREnum::HowTOVideosBar);
}

void HamburgerMenuPanelUI::FeedBack_But() {
    OpenHelp(faqPanel, FAQBAREnum::FeedBackBar);
}

void HamburgerMenuPanelUI::NeedAssistance_But() {
    OpenHelp(faqPanel, FAQBAREnum::NeedAssistantBar);
}

void HamburgerMenuPanelUI::ContactVornSupport_But() {}

void HamburgerMenuPanelUI::AboutFixlane_But() {
    MainPanelSwitcher* pm = Switcher();
    if (!pm) return;
    // At once, without the slide-out.
    if (GameObject* menu = pm->hamburgerMenuPanel.get()) menu->SetActive(false);
    if (MenuBarPanel* prefs = menuBarPanel.get()) {
        // Reset collapses all rows, so that only the one at index 1 ends up expanded. Both steps
        // merely set flags, which is why they come before the menu is opened.
        prefs->Reset();
        if (prefs->barList.size() > 1)
            if (RectTransform* r = prefs->barList[1].get())
                if (auto* d = r->gameObject()->GetComponent<GearDropDown>()) d->SetExpandStatus(true);
    }
    // Runs even when menuBarPanel is not set; then no row is preselected.
    pm->GearBut();
}

void HamburgerMenuPanelUI::LanguageBut() {
    Switch(MainPanelEnum::LanguageSelectionPanel);
}
