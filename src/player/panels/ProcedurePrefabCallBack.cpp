/*
 * Writes a card's content and its selected look separately, so ProcedurePanelUI can move the
 * selection without loading captions and pictures again.
 */
#include "player/panels/ProcedurePrefabCallBack.h"

#include <utility>

void ProcedurePrefabCallBack::LoadData(const std::string& name, std::shared_ptr<Sprite> sprite) {
    if (Text* t = ProcedureTxt.get()) t->text = name;
    if (Image* img = proccedureImg.get()) img->sprite = sprite ? std::move(sprite) : placeholderSpr;
}

void ProcedurePrefabCallBack::UpdateSelection(bool selected) {
    isSelected = selected;
    // Both states write colour and frame, so repeated calls are harmless.
    if (Text* t = ProcedureTxt.get()) t->color = selected ? highLightColor : Color::black();
    if (GameObject* frame = highLightObj.get()) frame->SetActive(selected);
}
