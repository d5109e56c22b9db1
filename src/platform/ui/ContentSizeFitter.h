#pragma once

#include "engine/Component.h"
#include "ui/LayoutUtility.h"

// Sizes its own object to its min or preferred layout size (scroll content, labels that grow
// with their text). Its anchors are kept; the size delta absorbs the difference.
class ContentSizeFitter : public Behaviour, public ILayoutSelfController {
    FX_COMPONENT(ContentSizeFitter)
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };

    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    void SetLayoutHorizontal() override { Fit(0); }
    void SetLayoutVertical() override { Fit(1); }

    template <class V>
    void Fields(V& v) {
        v("horizontalFit", horizontalFit);
        v("verticalFit", verticalFit);
    }

private:
    void Fit(int axis);
};
