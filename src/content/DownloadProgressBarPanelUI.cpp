/*
 * Moves the progress panel between its states: a file starting, a download running, and a model
 * loading with no way to cancel. Cancelling takes two steps. CancelBut only asks, and the download
 * runs on while the question is open, so both answers check whether it has finished in the
 * meantime before they act.
 */
#include "content/DownloadProgressBarPanelUI.h"

#include <algorithm>
#include <string>

#include "content/AssertBundleDownloadManager.h"
#include "content/TimeLeft.h"
#include "formats/LanguageEnum.h"
#include "localisation/NotificationUIManager.h"

void DownloadProgressBarPanelUI::Show() {
    if (auto* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::DownloadProgressBar);
    gameObject()->SetActive(true);
}

void DownloadProgressBarPanelUI::StartProgreesBar(int filecount) {
    // Show must come first: it reloads the language texts, and the holder also binds the state
    // line and the counter, so a later call would overwrite what is set below.
    Show();
    if (auto* bar = progressBarImg.get()) bar->fillAmount = 0;
    if (auto* t = progressTxt.get()) t->text = "Started";
    if (auto* t = fileCountTxt.get()) t->text = std::to_string(filecount) + " of 2";
    if (auto* b = cancelBut.get()) b->SetActive(true);
    // Clears the estimate left from an earlier file.
    UpdateTimeLeft(std::nullopt);
}

void DownloadProgressBarPanelUI::UpdateTimeLeft(std::optional<double> seconds) {
    if (auto* t = timeLeftTxt.get()) t->text = seconds ? TimeLeft::Text(*seconds) : std::string();
}

void DownloadProgressBarPanelUI::UpdateProgressBar(float progress) {
    if (auto* t = progressTxt.get()) t->text = "In Progress";
    // Progress outside 0 to 1 is held at the nearer end, so 1.2 shows a full bar.
    if (auto* bar = progressBarImg.get()) bar->fillAmount = std::clamp(progress, 0.0f, 1.0f);
}

void DownloadProgressBarPanelUI::LoadingScreen() {
    Show();
    if (auto* b = cancelBut.get()) b->SetActive(false);
    if (auto* bar = progressBarImg.get()) bar->fillAmount = 1;
    if (auto* t = progressTxt.get()) t->text = "Loading";
    if (auto* t = fileCountTxt.get()) t->text = "";
    UpdateTimeLeft(std::nullopt);
}

void DownloadProgressBarPanelUI::CancelBut() {
    // Hidden while the question is open, so a second click cannot raise it again.
    if (auto* b = cancelBut.get()) b->SetActive(false);
    NotificationUIManager* notifications = NotificationUIManager::Instance.get();
    if (!notifications) return;
    // The answer may come after the panel is destroyed; the reference then gives null and the
    // answer does nothing.
    Ref<DownloadProgressBarPanelUI> self(this);
    notifications->SetNotification(
        LanguageEnum::PoopUpPanel_DownloadConfirmation, "Download in Progress",
        "Are you sure you want to cancel the download procedure?", "Yes",
        [self] {
            if (auto* p = self.get()) p->DownloadCancel_NotificationOkBut();
        },
        "No",
        [self] {
            if (auto* p = self.get()) p->NotificationCancelBut();
        });
}

void DownloadProgressBarPanelUI::NotificationCancelBut() {
    AssertBundleDownloadManager* manager = AssertBundleDownloadManager::Instance();
    // A download that finished behind the question can no longer be cancelled, so the button stays
    // hidden.
    if (manager && manager->IsComplete()) return;
    if (auto* b = cancelBut.get()) b->SetActive(true);
}

void DownloadProgressBarPanelUI::DownloadCancel_NotificationOkBut() {
    AssertBundleDownloadManager* manager = AssertBundleDownloadManager::Instance();
    if (manager && manager->IsComplete()) {
        // Deleting now would leave a model opening from a removed package and a saved entry
        // pointing at nothing.
        if (NotificationUIManager* notifications = NotificationUIManager::Instance.get())
            notifications->SetNotificationText("Download Complete",
                                               "The download has already finished and the model is opening. "
                                               "You can delete it from Saved Procedures.",
                                               "Ok", [] {});
        // The panel is left showing because the model is still opening.
        return;
    }
    if (manager) {
        manager->StopDownload();
        manager->RetryBut();
    }
    // Without a manager there is no download to stop, and hiding the panel is all that remains.
    Hide();
}

void DownloadProgressBarPanelUI::Hide() {
    gameObject()->SetActive(false);
}
