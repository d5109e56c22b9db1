#pragma once

#include "engine/Component.h"
#include "ui/Image.h"
#include "ui/Text.h"

// One numbered sub-step marker of the nested-step row: a coloured disc with its number.
class NestedButton : public Behaviour {
    FX_COMPONENT(NestedButton)
public:
    Ref<Image> butImg;
    Ref<Text> butTxt;

    // The marker shows `i` in decimal.
    void UpdateButTxt(int i);

    template <class V>
    void Fields(V& v) {
        v("butImg", butImg);
        v("butTxt", butTxt);
    }
};
