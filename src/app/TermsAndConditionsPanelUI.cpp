/*
 * Presents the terms in two settings that share one panel. The first-use load labels the button
 * for acceptance, while the menu-bar load raises the panel over whatever is open. Each load sets
 * isFromWelcomePanel, and Iagree later reads that flag to choose between storing acceptance and
 * hiding the panel again.
 */
#include "app/TermsAndConditionsPanelUI.h"

#include <algorithm>

#include "app/PanelManager_Main.h"
#include "kit/ConstantVariable.h"
#include "localisation/LanguageTextHolder.h"
#include "storage/PlayerPrefs.h"
#include "ui/Text.h"

void TermsAndConditionsPanelUI::Load_TermsAndConditionPanel() {
    isFromWelcomePanel = true;
    if (Text* t = buttonTxt.get()) t->text = "I agree";
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::TermsOfUsePanel);
    EnablePanel();
}

void TermsAndConditionsPanelUI::LoadFrom_MenuBar() {
    isFromWelcomePanel = false;
    // Over the panel already shown, without switching: it draws after every other main panel.
    if (auto* pm = PanelManager_Main::Instance.get()) {
        // Sibling indices compare only under one parent, so panels elsewhere are passed over. With
        // this panel at 2 and the highest at 7, it moves to 7 and the others close up below it.
        int top = gameObject()->GetSiblingIndex();
        for (const auto& panel : pm->panelList)
            if (GameObject* p = panel.get(); p && p->parent() == gameObject()->parent())
                top = std::max(top, p->GetSiblingIndex());
        gameObject()->SetSiblingIndex(top);
    }
    gameObject()->SetActive(true);
    if (Text* t = buttonTxt.get()) t->text = "Back";
    EnablePanel();
}

void TermsAndConditionsPanelUI::EnablePanel() {
    if (GameObject* a = androidPanel.get()) a->SetActive(false);
    if (GameObject* i = iosPanel.get()) i->SetActive(false);
    if (GameObject* a = androidPanel.get()) a->SetActive(true);
}

void TermsAndConditionsPanelUI::Iagree() {
    // Only the first-use path writes the viewed status; a later reading from the menu stores
    // nothing.
    if (isFromWelcomePanel) {
        PlayerPrefs::SetString(ConstantVariable::TermsConditionViewedStatus, "Done");
        if (auto* pm = PanelManager_Main::Instance.get()) pm->SwitchPanels(MainPanelEnum::HomeScreenPanel);
        return;
    }
    gameObject()->SetActive(false);
    if (auto* pm = PanelManager_Main::Instance.get()) pm->Enable_Preferences();
}

void TermsAndConditionsPanelUI::BackButton() {
    if (auto* pm = PanelManager_Main::Instance.get()) pm->SwitchPanels(MainPanelEnum::WelcomePanel);
}
