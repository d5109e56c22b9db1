/*
 * Measures the object along one axis through LayoutUtility and writes that size to its own
 * RectTransform. An unconstrained axis, or an object without a RectTransform, is left untouched.
 */
#include "ui/ContentSizeFitter.h"

#include "engine/GameObject.h"

#include "ui/RectTransform.h"

void ContentSizeFitter::Fit(int axis) {
    FitMode mode = axis == 0 ? horizontalFit : verticalFit;
    auto* rt = GetComponent<RectTransform>();
    if (mode == FitMode::Unconstrained || !rt) return;
    float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(*rt, axis)
                                          : LayoutUtility::GetPreferredSize(*rt, axis);
    rt->SetSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical,
                                  size);
}
