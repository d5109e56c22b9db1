#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "ui/RectTransform.h"

class NestedPanel;

// One expandable section: a header that is always shown and a content area shown while expanded.
// Rectangles hang from their parent's top edge (pivot at the top), so heights grow downwards.
//
// Layout, in canvas units:
// - expanded height (UpdateContentSize): defaultSize + the sum over the content items of
//   (item height + 60) + 30; a section without items keeps the expanded height it was configured
//   with, plus 30, added once.
// - content placement (UpdateContentPosition): the content area's top edge sits 15 below the
//   header text; item i at y = -(30 + the sum over the items before it of (height + 60)), its x
//   kept; the content area 30 + the sum over all items of (height + 60) tall.
// - state (LoadGearDrowDown): content area and items shown exactly while expanded, the arrow's
//   vertical scale -1 while expanded and 1 otherwise, the section expandSize or defaultSize tall.
//
// When created the section takes its current height as defaultSize, lays out a nested section
// list if its content area holds one, then computes its height and places its content.
class GearDropDown : public Behaviour {
    FX_COMPONENT(GearDropDown)
public:
    bool isExpanded = false;
    Ref<RectTransform> rect;
    float defaultSize = 100;
    float expandSize = 300;
    Ref<RectTransform> contentRect;
    Ref<RectTransform> arrowRect;
    std::string contentTxt;  // not used
    Ref<RectTransform> headTxtRect;
    std::vector<Ref<RectTransform>> contentsRect;
    float spaceSize = 60;

    void UpdateContentSize();
    void UpdateContentPosition();
    void LoadGearDrowDown();
    void Refresh_NestedDropDown();
    // Makes each text item as tall as its text wrapped at the item's current width; true when
    // any height changed (the section then needs UpdateContentSize and UpdateContentPosition).
    bool FitTextItems();
    void ChangeExpandStatus() { isExpanded = !isExpanded; }
    void SetExpandStatus(bool expanded) { isExpanded = expanded; }

    // The nested section list inside the content area, if there is one.
    NestedPanel* NestedList() const;
    // The section's current height.
    float Height() const;

    template <class V>
    void Fields(V& v) {
        v("isExpanded", isExpanded);
        v("rect", rect);
        v("defaultSize", defaultSize);
        v("expandSize", expandSize);
        v("contentRect", contentRect);
        v("arrowRect", arrowRect);
        v("contentTxt", contentTxt);
        v("headTxtRect", headTxtRect);
        v("contentsRect", contentsRect);
        v("spaceSize", spaceSize);
    }

protected:
    void Awake() override;

private:
    // The one-time 30 of a section without items has been added.
    bool emptyPaddingAdded_ = false;
};
