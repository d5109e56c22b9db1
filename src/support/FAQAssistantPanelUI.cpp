/*
 * Runs a form from blank to sent: LoadUI empties it and disables sending, a finished edit rechecks
 * the fields, and Submit_Now_But asks for confirmation before AssistantOk_But builds the body and
 * hands it to the mail service. The texts are read when the user confirms, not when the question
 * is raised.
 */
#include "support/FAQAssistantPanelUI.h"

#include "kit/MainPanelSwitcher.h"
#include "localisation/NotificationUIManager.h"
#include "support/CloudEmailConfig.h"

std::string FAQAssistantPanelUI::ComposeBody(const std::string& name, const std::string& email,
                                             const std::string& message) {
    // Values go in as typed; an empty name leaves "Name :" directly followed by the blank line.
    return "Name :" + name + "\n\nEmail :" + email + "\n\nMessage :" + message;
}

void FAQAssistantPanelUI::Paint(const Color& color) {
    for (const auto& img : imgObjLists)
        if (Image* i = img.get()) i->color = color;
}

void FAQAssistantPanelUI::LoadUI() {
    for (auto* field : {emailInputField.get(), nameInputField.get(), contentInputField.get()})
        if (field) field->SetTextWithoutNotify("");
    // The same state ValidationInputField_OnEndEdit would give for empty fields, set here
    // directly.
    if (Button* b = submitBut.get()) b->interactable = false;
    Paint(normalColor);
}

void FAQAssistantPanelUI::ValidationInputField_OnEndEdit() {
    const bool ready = contentInputField && !contentInputField->text().empty() && emailInputField &&
                       !emailInputField->text().empty();
    Paint(ready ? highlightColor : normalColor);
    if (Button* b = submitBut.get()) b->interactable = ready;
}

void FAQAssistantPanelUI::Submit_Now_But() {
    NotificationUIManager* notifier = NotificationUIManager::Instance.get();
    // Without a notifier nothing can be confirmed, so nothing is sent.
    if (!notifier) return;
    // The callbacks run later, when the panel may be gone, so they hold a Ref and test it instead
    // of capturing this.
    Ref<FAQAssistantPanelUI> self(this);
    notifier->SetNotification(
        LanguageEnum::PoopUpPanel_FeedbackConfirmation, "Confirm Submission",
        "Please confirm to submit the feedback for technical assistance.", "Yes",
        [self] {
            if (FAQAssistantPanelUI* me = self.get()) me->AssistantOk_But();
        },
        "No",
        [self] {
            if (FAQAssistantPanelUI* me = self.get()) me->AssistantCancel_But();
        });
}

void FAQAssistantPanelUI::AssistantOk_But() {
    const std::string body = ComposeBody(nameInputField ? nameInputField->text() : "",
                                         emailInputField ? emailInputField->text() : "",
                                         contentInputField ? contentInputField->text() : "");
    if (CloudEmailConfig* mail = CloudEmailConfig::Instance()) mail->SendEmail(kSubject, body, [](bool) {});
}

// Nothing is sent or cleared before the confirmation, so there is nothing to undo and the typed
// text stays.
void FAQAssistantPanelUI::AssistantCancel_But() {}

void FAQAssistantPanelUI::BackBut() {
    if (auto* pm = MainPanelSwitcher::Current()) pm->SwitchPanels(MainPanelEnum::FAQPanel);
}
