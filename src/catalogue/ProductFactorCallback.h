#pragma once

#include <memory>

#include "catalogue/ProductFactorRefData.h"
#include "core/Math.h"
#include "engine/Component.h"
#include "engine/Texture.h"
#include "ui/Image.h"
#include "ui/Text.h"

// One form-factor or category tile: its frame, picture and caption, and whether it is chosen.
// The chosen tile's frame shows highlightSpr and an accent outline, and its caption takes
// highlightColor; the others show normalSpr, no outline and a black caption.
class ProductFactorCallback : public Behaviour {
    FX_COMPONENT(ProductFactorCallback)
public:
    Ref<Image> selectionImg;
    std::shared_ptr<Sprite> normalSpr;
    std::shared_ptr<Sprite> highlightSpr;
    Ref<Image> productFactorImg;
    Ref<Text> productFactorTxt;
    bool isSelected = false;
    Color highlightColor = Color::FromHex(0x0B6E79);
    // The frame's outline while chosen (our look: the accent colour).
    Color selectedOutlineColor = Color::FromHex(0xF2A900);
    float selectedOutlineWidth = 8;

    // Caption and tile picture from the scene's reference data.
    void UpdateDetails(const ProductFactorRefData& ref);
    void UpdateSelection(bool selected);

    template <class V>
    void Fields(V& v) {
        v("selectionImg", selectionImg);
        v("productFactorImg", productFactorImg);
        v("productFactorTxt", productFactorTxt);
        v("isSelected", isSelected);
        v("highlightColor", highlightColor);
    }
};
