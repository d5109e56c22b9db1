#pragma once

#include <vector>

#include "engine/Component.h"
#include "ui/LayoutUtility.h"
#include "ui/TextAnchor.h"

class RectTransform;

// Inner margins of a layout group, in canvas units.
struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }

    template <class V>
    void Fields(V& v) {
        v("left", left);
        v("right", right);
        v("top", top);
        v("bottom", bottom);
    }
};

// Base of the layout groups: arranges the object's active child RectTransforms (those not marked
// ignoreLayout) and reports the size they need as its own layout properties. Children are placed
// the usual way: anchored to the group's top-left along each axis it sets, positions measured
// from the left and from the top edge.
class LayoutGroup : public Behaviour, public ILayoutElement, public ILayoutController {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    float GetMinWidth() const override { return totalMin_[0]; }
    float GetPreferredWidth() const override { return totalPreferred_[0]; }
    float GetFlexibleWidth() const override { return totalFlexible_[0]; }
    float GetMinHeight() const override { return totalMin_[1]; }
    float GetPreferredHeight() const override { return totalPreferred_[1]; }
    float GetFlexibleHeight() const override { return totalFlexible_[1]; }
    int GetLayoutPriority() const override { return 0; }

    RectTransform* rectTransform() const;
    // The children it arranges, in sibling order.
    std::vector<RectTransform*> rectChildren() const;

protected:
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
    float GetTotalMinSize(int axis) const { return totalMin_[axis]; }
    float GetTotalPreferredSize(int axis) const { return totalPreferred_[axis]; }
    float GetTotalFlexibleSize(int axis) const { return totalFlexible_[axis]; }
    // Start of the content along an axis when it needs `requiredSpaceWithoutPadding`, by alignment.
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float GetAlignmentOnAxis(int axis) const { return AlignmentOnAxis(childAlignment, axis); }
    // Anchors the child to the left (axis 0) or top (axis 1) edge and places it `pos` from it,
    // with `size`, or keeping its own size when size < 0.
    static void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size = -1);

    template <class V>
    void LayoutGroupFields(V& v) {
        v("padding", padding);
        v("childAlignment", childAlignment);
    }

private:
    float totalMin_[2] = {0, 0};
    float totalPreferred_[2] = {0, 0};
    float totalFlexible_[2] = {0, 0};
};
