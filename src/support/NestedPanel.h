#pragma once

#include <vector>

#include "engine/Component.h"
#include "ui/RectTransform.h"

class GearDropDown;

// A list of sections inside the content area of a section: stacked without gaps, its content
// rectangle as tall as they are together, and the enclosing section resized around it.
class NestedPanel : public Behaviour {
    FX_COMPONENT(NestedPanel)
public:
    std::vector<Ref<RectTransform>> barList;
    Ref<RectTransform> scrollContent;
    Ref<GearDropDown> parentDropDownRef;

    // Places section i at y = -(sum of the heights above it), applies each section's state, sets
    // the content height to the sum of the section heights, then recomputes the enclosing
    // section's height and content placement.
    void LoadMenuBar();
    // Inverts section `index`'s expanded state and lays this list out (not the page around it).
    void ClickDropDown(int index);

    template <class V>
    void Fields(V& v) {
        v("barList", barList);
        v("scrollContent", scrollContent);
        v("parentDropDownRef", parentDropDownRef);
    }
};
