#pragma once

#include "ui/LayoutGroup.h"

// Lays children out in a row (horizontal) or a column (vertical) with `spacing` between them.
//
// Along the main axis each child gets a size between its min and preferred size (interpolated by
// how much room there is), plus a share of any room left over in proportion to its flexible size
// (childForceExpand makes every child flexible by at least 1). On the cross axis each child fills
// the inner height (or width) when flexible, else takes its preferred size, aligned by
// childAlignment. With childControlWidth/Height off the group only positions children on that
// axis and leaves their sizes alone.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;
    bool childControlWidth = true;
    bool childControlHeight = true;

protected:
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);

    template <class V>
    void GroupFields(V& v) {
        LayoutGroupFields(v);
        v("spacing", spacing);
        v("childForceExpandWidth", childForceExpandWidth);
        v("childForceExpandHeight", childForceExpandHeight);
        v("childControlWidth", childControlWidth);
        v("childControlHeight", childControlHeight);
    }

private:
    void GetChildSizes(const RectTransform& child, int axis, bool controlSize, bool forceExpand, float& min,
                       float& preferred, float& flexible) const;
};
