#pragma once

#include <vector>

#include "core/Math.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "formats/SequenceSteps.h"

// The row of numbered sub-step markers shown under the button of a step made of nested steps.
//
// The markers take the colour of the step's family (latch, screw, cable, pull: colorList[0..3];
// white for any other kind); the sub-steps before the one on show turn selecetedColor. A step with
// more sub-steps than the row holds markers gets more: copies of the first marker are added to the
// row, so every sub-step has its number. A colour list shorter than the four families leaves the
// families it lacks white.
class NestedButManager : public Behaviour {
    FX_COMPONENT(NestedButManager)
public:
    std::vector<Ref<GameObject>> buttonList;  // each carries a NestedButton
    std::vector<Color> colorList;             // latch, screw, cable, pull
    Color currentHighLightColor = Color::white();
    Color selecetedColor = Color::white();
    Ref<GameObject> nestedParent;  // the row that holds the markers

    void ActiveStatus_NestedPanel(bool status);
    Color GetButtonColor(SequenceSteps stepKind) const;
    // Shows the first `totalCount` markers numbered 1 to totalCount in the family colour of
    // `stepKind` and hides the rest, then moves the row under the button of the step on show.
    void Activate_NestedButPanel(SequenceSteps stepKind, int totalCount);
    // Markers before `index` show as done, the others in the family colour.
    void UpdateSelectedButUI(int index);

    template <class V>
    void Fields(V& v) {
        v("buttonList", buttonList);
        v("colorList", colorList);
        v("currentHighLightColor", currentHighLightColor);
        v("selecetedColor", selecetedColor);
        v("nestedParent", nestedParent);
    }

private:
    // Adds copies of the first marker until the row holds `count`.
    void GrowButtons(int count);
};
