#pragma once

#include <memory>
#include <string>

#include "core/Math.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Texture.h"
#include "ui/Image.h"
#include "ui/Text.h"

// One procedure card of the procedure list: picture, caption and the frame shown while selected.
class ProcedurePrefabCallBack : public Behaviour {
    FX_COMPONENT(ProcedurePrefabCallBack)
public:
    Ref<GameObject> highLightObj;
    Ref<Image> proccedureImg;
    Ref<Text> ProcedureTxt;
    Color highLightColor = Color::FromHex(0x0B6E79);
    bool isSelected = false;
    // Shown when a procedure brings no picture of its own (set by the scene).
    std::shared_ptr<Sprite> placeholderSpr;

    // Caption, then picture (the placeholder when `sprite` is none).
    void LoadData(const std::string& name, std::shared_ptr<Sprite> sprite);
    // The caption in highLightColor and the frame shown while selected; black and hidden otherwise.
    void UpdateSelection(bool selected);

    template <class V>
    void Fields(V& v) {
        v("highLightObj", highLightObj);
        v("proccedureImg", proccedureImg);
        v("ProcedureTxt", ProcedureTxt);
        v("highLightColor", highLightColor);
        v("isSelected", isSelected);
        v("placeholderSpr", placeholderSpr);
    }
};
