/*
 * Holds the widgets of one preview tile and fills them in a single call; a widget that is not set
 * is skipped.
 */
#pragma once

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Texture.h"
#include "ui/Image.h"
#include "ui/Text.h"

// A preview tile of one step: its picture and name.
class ProcedurePreviewCallBack : public Behaviour {
    FX_COMPONENT(ProcedurePreviewCallBack)
public:
    Ref<Image> stepImg;
    Ref<Text> stepTxt;

    void LoadData(std::shared_ptr<Sprite> image, const std::string& name) {
        // The pointer is moved on, so `image` is empty afterwards. A null picture replaces the old
        // one.
        if (Image* i = stepImg.get()) i->sprite = std::move(image);
        if (Text* t = stepTxt.get()) t->text = name;
    }

    template <class V>
    void Fields(V& v) {
        v("stepImg", stepImg);
        v("stepTxt", stepTxt);
    }
};
