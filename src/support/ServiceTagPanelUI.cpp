/*
 * Handles the tag from typing to the download confirmation. Each change is put in capitals, the
 * end of an edit sets the ready state, and LookUPBut checks the length before it opens either the
 * too-short message or the confirmation. The model itself is not looked up from the tag: it comes
 * from the catalogue's current choice, which also decides where CancelBut leads.
 */
#include "support/ServiceTagPanelUI.h"

#include <string>

#include "catalogue/JsonManager.h"
#include "content/DownloadPopUpPanelUI.h"
#include "formats/LanguageEnum.h"
#include "kit/MainPanelEnum.h"
#include "kit/MainPanelSwitcher.h"
#include "support/AnalyticsEvents.h"
#include "ui/Utf8.h"

namespace {

void SetShown(const Ref<GameObject>& obj, bool shown) {
    if (GameObject* o = obj.get()) o->SetActive(shown);
}

}  // namespace

void ServiceTagPanelUI::LoadUI() {
    if (InputField* field = tagInputField.get()) field->SetTextWithoutNotify("");
    SetShown(serviceTagValPoopUp, false);
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::ServiceTag);
    // The field was emptied without notifying, so no handler resets the ready state; it has to be
    // done here.
    PaintReadyState(false);
}

void ServiceTagPanelUI::TagInputField_OnValueChange() {
    InputField* field = tagInputField.get();
    if (!field) return;
    std::string upper = JsonManager::ToUpperText(field->text());
    // Writing only when the capitals differ leaves a tag such as "ABC123" untouched, and the
    // silent setter keeps this handler from being called again.
    if (upper != field->text()) field->SetTextWithoutNotify(upper);
}

void ServiceTagPanelUI::TagInputField_OnEndEdit() {
    InputField* field = tagInputField.get();
    // Any text counts as ready: "AB" enables the look-up, and LookUPBut then answers with the
    // too-short message.
    PaintReadyState(field && !field->text().empty());
}

void ServiceTagPanelUI::PaintReadyState(bool ready) {
    for (const Ref<Image>& img : imgObjLists)
        if (Image* i = img.get()) i->color = ready ? highlightColor : normalColor;
    if (Button* b = submitBut.get()) b->interactable = ready;
}

void ServiceTagPanelUI::LookUPBut() {
    InputField* field = tagInputField.get();
    const std::string tag = field ? field->text() : std::string();
    // Counts characters, not bytes. "ABC12" (5) is refused and "ABC123" (6) goes on; a missing
    // field counts as an empty tag.
    if (Utf8::Length(tag) < kMinimumTagLength) {
        if (GameObject* popUp = serviceTagValPoopUp.get()) {
            popUp->SetActive(true);
            if (auto* holder = popUp->GetComponent<LanguageTextHolder>())
                holder->LoadData(LanguageEnum::PoopUp_Panel_ServiceTagEntry);
        }
        return;
    }
    GameObject* popUp = downloadPopUp.get();
    if (!popUp) return;
    popUp->SetActive(true);
    if (auto* holder = popUp->GetComponent<LanguageTextHolder>())
        holder->LoadData(LanguageEnum::DownloadPopup);
    if (auto* panel = popUp->GetComponent<DownloadPopUpPanelUI>()) panel->LoadData();
    // The chosen model type is the catalogue's current model (a model or one of its types).
    JsonManager* json = JsonManager::Instance();
    // Sent when the confirmation opens, so it is recorded whether or not the user then agrees to
    // the download. Names the catalogue cannot give are sent empty.
    if (AnalyticsEvents* analytics = AnalyticsEvents::Instance(); analytics && json) {
        analytics->ServiceTagEvent(tag, json->ProductDisplayName().value_or(""),
                                   json->ModelDisplayName().value_or(""));
    }
}

void ServiceTagPanelUI::ServiceTagPopUp_close() {
    SetShown(serviceTagValPoopUp, false);
}

void ServiceTagPanelUI::ServiceTagHelpBut() {
    SetShown(serviceTagHelpObj, true);
}

void ServiceTagPanelUI::ServiceTagHelp_CloseBut() {
    SetShown(serviceTagHelpObj, false);
}

void ServiceTagPanelUI::GearBut() {
    if (MainPanelSwitcher* panels = MainPanelSwitcher::Current()) panels->GearBut();
}

void ServiceTagPanelUI::CancelBut() {
    MainPanelSwitcher* panels = MainPanelSwitcher::Current();
    JsonManager* json = JsonManager::Instance();
    if (!panels || !json) return;
    if (!json->currentModelType || !json->currentModelType->IsTypeAvaiable) {
        panels->SwitchPanels(MainPanelEnum::ModelSelectionPanel);
        return;
    }
    switch (json->currentModelType->typeIndex) {
        case 0:
            panels->SwitchPanels(MainPanelEnum::ModelTypeSelectionPanel);
            break;
        case 1:
            panels->SwitchPanels(MainPanelEnum::ModelVariantPanel);
            break;
        default:
            break;
    }
}
