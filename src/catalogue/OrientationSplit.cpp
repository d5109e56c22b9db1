/*
 * Turns one layout group on and the other off to suit the frame's shape, leaving alone a group
 * already in the right state.
 */
#include "catalogue/OrientationSplit.h"

bool OrientationSplit::IsSideBySide() const {
    const RectTransform* rt = frame.get();
    if (!rt) return false;
    const Rect r = rt->rect();
    // A square frame, such as 800 by 800, counts as stacked.
    return r.width > r.height;
}

void OrientationSplit::Apply() {
    const bool wide = IsSideBySide();
    if (HorizontalLayoutGroup* h = sideBySide.get())
        if (h->enabled() != wide) h->SetEnabled(wide);
    if (VerticalLayoutGroup* v = stacked.get())
        if (v->enabled() == wide) v->SetEnabled(!wide);
}
