/*
 * Writes a tile's data and chosen state into its widgets, skipping those that are not set.
 */
#include "catalogue/ProductFactorCallback.h"

void ProductFactorCallback::UpdateDetails(const ProductFactorRefData& ref) {
    if (Text* t = productFactorTxt.get()) t->text = ref.factorName;
    if (Image* img = productFactorImg.get()) img->sprite = ref.factorSpr;
}

// Touches this tile alone, so the panels clear all tiles before selecting one.
void ProductFactorCallback::UpdateSelection(bool selected) {
    isSelected = selected;
    if (Image* frame = selectionImg.get()) {
        frame->sprite = selected ? highlightSpr : normalSpr;
        // The zero width removes the outline; the colour is set either way.
        frame->outlineWidth = selected ? selectedOutlineWidth : 0;
        frame->outlineColor = selectedOutlineColor;
    }
    if (Text* t = productFactorTxt.get()) t->color = selected ? highlightColor : Color::black();
}
