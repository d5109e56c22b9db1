/*
 * Shows a clip's time and keeps one of two buttons up, reading the clip's state afresh each time.
 * The ReadOut coroutine writes the text, while the inherited per-frame Update sets the buttons.
 * Play_Pause changes the clip and sets the buttons itself, without waiting for that Update.
 */
#include "player/video/VideoProgressBarUI.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

ClipTransport* VideoProgressBarUI::Transport() const {
    return dynamic_cast<ClipTransport*>(player.get());
}

std::string VideoProgressBarUI::GetMinuteValue(double seconds) {
    if (!std::isfinite(seconds)) return "00:00";
    // Whole milliseconds, half away from zero; fmod keeps every step exact for any magnitude.
    const double millis = std::round(std::fabs(seconds) * 1000.0);
    // Rounding comes before the cut to seconds: 59.9996 becomes 60000 ms and reads "01:00", while
    // 59.9994 becomes 59999 ms and reads "00:59".
    const double wholeSeconds = std::floor(millis / 1000.0);
    const int s = static_cast<int>(std::fmod(wholeSeconds, 60.0));
    const int m = static_cast<int>(std::fmod(std::floor(wholeSeconds / 60.0), 60.0));
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", m, s);
    return text;
}

void VideoProgressBarUI::OnEnable() {
    if (progressCoroutine) StopCoroutine(progressCoroutine);
    progressCoroutine = StartCoroutine(ReadOut());
}

void VideoProgressBarUI::OnDisable() {
    if (progressCoroutine) StopCoroutine(progressCoroutine);
    // With the handle emptied, the next OnEnable has no old task to stop.
    progressCoroutine = TaskHandle{};
}

Task VideoProgressBarUI::ReadOut() {
    ShowButtons();
    for (;;) {
        ClipTransport* clip = Transport();
        const double time = clip ? clip->time() : 0.0;
        const double length = clip ? clip->length() : 0.0;
        if (Text* text = durationTxt.get()) {
            std::string shown = GetMinuteValue(time) + " / " + GetMinuteValue(length);
            if (text->text != shown) text->text = std::move(shown);
        }
        co_await NextFrame{};
    }
}

void VideoProgressBarUI::ShowButtons() {
    ClipTransport* clip = Transport();
    ShowButtons(clip && clip->isPlaying());
}

void VideoProgressBarUI::ShowButtons(bool playing) {
    // An active state equal to `playing` is the wrong one for this button, so SetActive runs only
    // on a change.
    if (GameObject* play = playBut.get(); play && play->activeSelf() == playing) play->SetActive(!playing);
    if (GameObject* pause = pauseBut.get(); pause && pause->activeSelf() != playing)
        pause->SetActive(playing);
}

void VideoProgressBarUI::Play_Pause() {
    ClipTransport* clip = Transport();
    if (!clip) return;
    if (clip->isPlaying()) {
        clip->Pause();
        // Shows the requested state at once; the next Update goes by what the clip reports.
        ShowButtons(false);
    } else {
        clip->Play();
        ShowButtons(true);
    }
}
