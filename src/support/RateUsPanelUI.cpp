/*
 * Runs the rating form: taps on the stars set rateCount, the comment field decides whether the
 * submit button answers, and a submission passes through a yes/no notification before it is sent.
 * LoadUI empties the form and hides the pop-up that an earlier submission left open. Yes sends the
 * event and starts PopUpEnable, which ends in the same switch as the back button.
 */
#include "support/RateUsPanelUI.h"

#include <string>

#include "core/Debug.h"
#include "localisation/NotificationUIManager.h"
#include "support/AnalyticsEvents.h"

void RateUsPanelUI::Paint(const Color& color) {
    for (const auto& img : imgObjLists)
        if (Image* i = img.get()) i->color = color;
}

void RateUsPanelUI::ShowStars(int chosen) {
    for (std::size_t i = 0; i < startObj.size(); ++i) {
        GameObject* star = startObj[i].get();
        Image* img = star ? star->GetComponent<Image>() : nullptr;
        // With chosen at 3, stars 0 to 2 get the highlight sprite and the rest the normal one.
        if (img) img->sprite = static_cast<int>(i) < chosen ? highlightSpr : normalSpr;
    }
}

void RateUsPanelUI::LoadUI() {
    if (InputField* field = rateInputField.get()) field->SetTextWithoutNotify("");
    rateCount = 0;
    ShowStars(0);
    if (Button* b = submitBut.get()) b->interactable = false;
    Paint(normalColor);
    if (GameObject* popup = rateSuccessPopUpObj.get()) popup->SetActive(false);
}

void RateUsPanelUI::RateStartBut(int index) {
    if (index < 0) return;
    // Star indices start at 0, so the third star (index 2) gives a rating of 3. Without a tap the
    // count sent is 0.
    rateCount = index + 1;
    ShowStars(rateCount);
}

void RateUsPanelUI::TagInputField_OnEndEdit() {
    const bool ready = rateInputField && !rateInputField->text().empty();
    Paint(ready ? highlightColor : normalColor);
    if (Button* b = submitBut.get()) b->interactable = ready;
}

void RateUsPanelUI::RateButton() {
    NotificationUIManager* notifier = NotificationUIManager::Instance.get();
    if (!notifier) return;
    // Through the Ref the answer does nothing if the panel is gone by then.
    Ref<RateUsPanelUI> self(this);
    notifier->SetNotification(
        LanguageEnum::PoopUpPanel_FeedbackSubmission, "Confirm Submission",
        "Please confirm to submit the feedback about your experience.", "Yes",
        [self] {
            if (RateUsPanelUI* me = self.get()) me->Rate_YesBut();
        },
        "No",
        [self] {
            if (RateUsPanelUI* me = self.get()) me->Rate_NoBut();
        });
}

void RateUsPanelUI::Rate_YesBut() {
    if (AnalyticsEvents* events = AnalyticsEvents::Instance())
        events->RatingEvent(std::to_string(rateCount), rateInputField ? rateInputField->text() : "");
    StartCoroutine(PopUpEnable());
}

void RateUsPanelUI::Rate_NoBut() {}

void RateUsPanelUI::BackBut() {
    SwitchToProcedureEnd();
}

Task RateUsPanelUI::PopUpEnable() {
    if (GameObject* popup = rateSuccessPopUpObj.get()) popup->SetActive(true);
    co_await Seconds{2};
    SwitchToProcedureEnd();
}

void RateUsPanelUI::SwitchToProcedureEnd() {
    if (procedureEndSwitch)
        procedureEndSwitch();
    else
        Debug::LogError("Rating panel: no procedure end panel to return to");
}
