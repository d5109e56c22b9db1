#pragma once

#include "engine/Component.h"
#include "player/data/SequenceData.h"
#include "ui/Image.h"
#include "ui/Text.h"

// One variant tile of the option panel: the variant's picture and display name.
class OptionSequenceBox : public Behaviour {
    FX_COMPONENT(OptionSequenceBox)
public:
    Ref<Image> sequneceImg;
    Ref<Text> sequnceName;

    void LoadUI(const OptionsSequenceData& variant);

    template <class V>
    void Fields(V& v) {
        v("sequneceImg", sequneceImg);
        v("sequnceName", sequnceName);
    }
};
