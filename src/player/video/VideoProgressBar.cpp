/*
 * Turns the clip's position into a fill and a knob offset, and a pointer position back into a
 * frame. Update reads the clip and moves the display through PlaceKnob. TrySkip turns a touch into
 * a fraction for SkipToPercent, which moves only the clip, so bar and knob follow at a later
 * Update.
 */
#include "player/video/VideoProgressBar.h"

#include <algorithm>
#include <cmath>

#include "ui/RectTransformUtility.h"
#include "video/VideoPlayback.h"

ClipTransport* VideoProgressBar::Transport() const {
    return dynamic_cast<ClipTransport*>(videoPlayer.get());
}

void VideoProgressBar::OnEnable() {
    if (Image* fill = progress.get()) fill->fillAmount = 0;
    if (!knobTravelSet_) {
        knobTravelSet_ = true;
        // With size 300 and a knob 20 wide the travel becomes 280, so a half-played clip puts the
        // knob at 140.
        if (RectTransform* knob = knobRect.get()) size -= knob->rect().width;
    }
    PlaceKnob(0);
}

void VideoProgressBar::Update() {
    ClipTransport* clip = Transport();
    if (!clip) return;
    const long count = clip->frameCount();
    if (count == 0) return;
    const float fill = std::clamp(
        static_cast<float>(static_cast<double>(clip->frame()) / static_cast<double>(count)), 0.0f, 1.0f);
    if (Image* image = progress.get()) image->fillAmount = fill;
    PlaceKnob(fill);
}

void VideoProgressBar::PlaceKnob(float fill) {
    RectTransform* knob = knobRect.get();
    if (!knob) return;
    // A knob wider than the bar makes size negative, and std::clamp needs an upper bound no lower
    // than 0.
    const float travel = std::max(size, 0.0f);
    knob->anchoredPosition.x = std::clamp(size * fill, 0.0f, travel);
}

void VideoProgressBar::TrySkip(const PointerEventData& eventData) {
    Image* image = progress.get();
    if (!image) return;
    auto* rect = image->gameObject()->GetComponent<RectTransform>();
    Vector2 local;
    if (!rect ||
        !RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, eventData.position, nullptr, local))
        return;
    const Rect r = rect->rect();
    if (!(r.width > 0)) return;
    // Subtracting the left edge makes the touch relative to it: x 50 with xMin -100 and width 200
    // gives 0.75.
    SkipToPercent(std::clamp((local.x - r.xMin()) / r.width, 0.0f, 1.0f));
}

void VideoProgressBar::SkipToPercent(float pct) {
    ClipTransport* clip = Transport();
    if (!clip || !std::isfinite(pct)) return;
    // Kept inside what a frame number holds before the conversion; the player clamps to its frames.
    const double frame = std::clamp(static_cast<double>(clip->frameCount()) * static_cast<double>(pct), 0.0,
                                    static_cast<double>(VideoPlayback::kMaxFrame));
    clip->SetFrame(static_cast<long>(frame));
}
