#pragma once

#include <string>

#include "engine/Component.h"
#include "ui/Image.h"
#include "ui/Text.h"

class NaviagtionPanelUI;

// One sequence card of the navigation strip: "SEQUENCE n/total" and the sequence's name in upper
// case over the card's own background image. A tap selects the card on its panel.
class SequeenceNaviagtionCallBack : public Behaviour {
    FX_COMPONENT_DECLARE(SequeenceNaviagtionCallBack)
public:
    Ref<Text> sequenceOrderTxt;
    Ref<Text> sequenceNameTxt;
    int orderId = 0;                            // the card's position in the strip
    Ref<NaviagtionPanelUI> naviagtionPanelRef;  // the panel the card belongs to

    // `isProcedureEnd` has no effect; the panel always passes true.
    void LoadUI(bool isProcedureEnd, int order, int totalCount, const std::string& sequenceName);
    // Bound to the card's button.
    void SequenceNaviagation();
    // The card's background.
    void Change_Naviagation_Highlight(Color colour);
    // The name's colour.
    void change_Sequnece_Highlight(Color colour);

    template <class V>
    void Fields(V& v) {
        v("sequenceOrderTxt", sequenceOrderTxt);
        v("sequenceNameTxt", sequenceNameTxt);
        v("orderId", orderId);
        v("naviagtionPanelRef", naviagtionPanelRef);
    }
};
