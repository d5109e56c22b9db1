#pragma once

#include <optional>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "localisation/LanguageTextHolder.h"
#include "ui/Image.h"
#include "ui/Text.h"

// The progress panel of a download, with its cancel and confirmation; also the loading screen
// while a downloaded package opens. The state texts ("Started", "In Progress", "Loading") and the
// file counter are always these English literals; the panel's other texts come from the language
// block DownloadProgressBar.
class DownloadProgressBarPanelUI : public Behaviour {
    FX_COMPONENT(DownloadProgressBarPanelUI)
public:
    Ref<Image> progressBarImg;  // fill amount 0..1
    Ref<Text> progressTxt;
    Ref<Text> fileCountTxt;
    Ref<GameObject> cancelBut;
    Ref<LanguageTextHolder> langHolderRef;
    // The estimate of the time left ("About 3 minutes left"); empty until there is one.
    Ref<Text> timeLeftTxt;

    // Shows the panel for file `filecount` of 2: empty bar, "Started", the counter, cancel shown.
    void StartProgreesBar(int filecount);
    // "In Progress" with the bar at `progress`.
    void UpdateProgressBar(float progress);
    // The time left, in seconds; none empties the estimate.
    void UpdateTimeLeft(std::optional<double> seconds);
    // The loading screen: full bar, "Loading", no counter, no cancel.
    void LoadingScreen();
    // Hides the cancel button and asks for confirmation; the download goes on meanwhile.
    void CancelBut();
    // "No": the cancel button comes back (unless the download has completed meanwhile); nothing was
    // paused.
    void NotificationCancelBut();
    // "Yes" (and every failed step): stops the download, removes its model directory, shows the
    // model selection panel and hides this panel. A download that completed while the question was
    // up is not taken back: the answer is refused with a pop-up saying so, and the model opens.
    void DownloadCancel_NotificationOkBut();
    // Hides the panel.
    void Hide();

    template <class V>
    void Fields(V& v) {
        v("progressBarImg", progressBarImg);
        v("progressTxt", progressTxt);
        v("fileCountTxt", fileCountTxt);
        v("cancelBut", cancelBut);
        v("langHolderRef", langHolderRef);
        v("timeLeftTxt", timeLeftTxt);
    }

private:
    void Show();
};
