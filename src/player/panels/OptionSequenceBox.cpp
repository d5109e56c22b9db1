/*
 * Shows a variant by filling whichever of the two widgets is set.
 */
#include "player/panels/OptionSequenceBox.h"

void OptionSequenceBox::LoadUI(const OptionsSequenceData& variant) {
    if (Image* img = sequneceImg.get()) img->sprite = variant.subSequenceSpr;
    if (Text* name = sequnceName.get()) name->text = variant.sequenceNameVal;
}
