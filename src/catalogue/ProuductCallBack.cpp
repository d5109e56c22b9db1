/*
 * Applies a product's active state, background and name to its tile, skipping widgets that are not
 * set.
 */
#include "catalogue/ProuductCallBack.h"

#include <utility>

void ProuductCallBack::LoadUI(bool isActive, std::shared_ptr<Sprite> background) {
    if (Button* b = productBut.get()) {
        b->gameObject()->SetActive(isActive);
        b->interactable = isActive;
    }
    if (GameObject* marker = commingSoonTxtObj.get()) marker->SetActive(!isActive);
    // The parameter is this call's own copy, so moving from it leaves the caller's sprite pointer
    // intact.
    if (Image* img = placeHolderBackImg.get()) img->sprite = std::move(background);
    if (Text* t = productNameTxt.get()) t->color = isActive ? activeNameColor : inactiveNameColor;
}

void ProuductCallBack::SetName(const std::string& displayName) {
    if (Text* t = productNameTxt.get()) t->text = displayName;
}
