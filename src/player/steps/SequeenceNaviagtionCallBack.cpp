/*
 * Fills a navigation card and passes its tap to the panel. LoadUI must run before a tap counts,
 * because it stores the position that SequenceNaviagation hands to SelectionUpdate.
 */
#include "player/steps/SequeenceNaviagtionCallBack.h"

#include <string>

#include "catalogue/JsonManager.h"
#include "player/steps/NaviagtionPanelUI.h"
#include "ui/Image.h"

FX_COMPONENT_DEFINE(SequeenceNaviagtionCallBack)

void SequeenceNaviagtionCallBack::LoadUI(bool, int order, int totalCount, const std::string& sequenceName) {
    // The stored position counts from 0 and the caption from 1: order 0 of 5 reads "SEQUENCE 1/5".
    orderId = order;
    if (Text* t = sequenceOrderTxt.get())
        t->text = "SEQUENCE " + std::to_string(order + 1) + "/" + std::to_string(totalCount);
    if (Text* t = sequenceNameTxt.get()) t->text = JsonManager::ToUpperText(sequenceName);
}

void SequeenceNaviagtionCallBack::SequenceNaviagation() {
    if (NaviagtionPanelUI* panel = naviagtionPanelRef.get()) panel->SelectionUpdate(orderId);
}

void SequeenceNaviagtionCallBack::Change_Naviagation_Highlight(Color colour) {
    if (auto* background = gameObject()->GetComponent<Image>()) background->color = colour;
}

void SequeenceNaviagtionCallBack::change_Sequnece_Highlight(Color colour) {
    if (Text* t = sequenceNameTxt.get()) t->color = colour;
}
