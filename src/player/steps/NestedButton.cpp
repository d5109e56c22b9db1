/*
 * Writes a marker's number into its text, when one is set.
 */
#include "player/steps/NestedButton.h"

#include <string>

void NestedButton::UpdateButTxt(int i) {
    if (Text* t = butTxt.get()) t->text = std::to_string(i);
}
