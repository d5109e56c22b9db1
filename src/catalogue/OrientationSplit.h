#pragma once

#include "engine/Component.h"
#include "ui/HorizontalLayoutGroup.h"
#include "ui/RectTransform.h"
#include "ui/VerticalLayoutGroup.h"

// Lays an object's children out side by side while `frame` is wider than tall (a landscape
// screen) and stacked otherwise, by turning on one of its two layout groups. Checked every frame,
// so a turn of the screen is followed at the next layout.
class OrientationSplit : public Behaviour {
    FX_COMPONENT(OrientationSplit)
public:
    Ref<RectTransform> frame;
    Ref<HorizontalLayoutGroup> sideBySide;
    Ref<VerticalLayoutGroup> stacked;

    // Applies the arrangement for the frame's current shape.
    void Apply();
    bool IsSideBySide() const;

    template <class V>
    void Fields(V& v) {
        v("frame", frame);
        v("sideBySide", sideBySide);
        v("stacked", stacked);
    }

protected:
    void OnEnable() override { Apply(); }
    void Update() override { Apply(); }
};
