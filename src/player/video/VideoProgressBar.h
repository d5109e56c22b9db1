#pragma once

#include "engine/Component.h"
#include "ui/EventInterfaces.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"
#include "video/ClipTransport.h"

// The seek bar of a clip: `progress` fills with the clip's progress and the knob follows it along x;
// pressing or dragging on the bar seeks to the frame under the pointer.
//
// Rules:
//  - `size` is configured as the bar's length. The first time the bar is shown the knob's width is
//    taken off it, so from then on it is the knob's travel; showing the bar again never shrinks it
//    further. Each showing empties the fill and puts the knob at x = 0.
//  - Every frame, while the clip reports frames, fill = frame / frame count in [0, 1] and knob
//    x = size x fill; a clip that reports none (still opening, failed) leaves both as they are.
//  - A touch is mapped into the `progress` rectangle; its position between the left and the right
//    edge, clamped to [0, 1], seeks to that fraction of the frames (truncated). A touch that cannot
//    be mapped (no canvas, a degenerate rectangle) changes nothing. Drags follow the pointer from
//    the first move, without the usual drag threshold.
//  - `videoPlayer` is any player component that offers the clip transport (the engine's video
//    player or the media player).
class VideoProgressBar : public Behaviour,
                         public IPointerDownHandler,
                         public IInitializePotentialDragHandler,
                         public IDragHandler {
    FX_COMPONENT(VideoProgressBar)
public:
    Ref<Behaviour> videoPlayer;
    Ref<Image> progress;
    Ref<RectTransform> knobRect;
    float size = 0;

    void OnPointerDown(PointerEventData& eventData) override { TrySkip(eventData); }
    void OnInitializePotentialDrag(PointerEventData& eventData) override {
        eventData.useDragThreshold = false;
    }
    void OnDrag(PointerEventData& eventData) override { TrySkip(eventData); }

    void TrySkip(const PointerEventData& eventData);
    void SkipToPercent(float pct);
    ClipTransport* Transport() const;
    bool knobTravelSet() const { return knobTravelSet_; }

    template <class V>
    void Fields(V& v) {
        v("videoPlayer", videoPlayer);
        v("progress", progress);
        v("knobRect", knobRect);
        v("size", size);
    }

protected:
    void OnEnable() override;
    void Update() override;

private:
    void PlaceKnob(float fill);
    bool knobTravelSet_ = false;
};
