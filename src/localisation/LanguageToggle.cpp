/*
 * Passes a row's name and on state to its widgets, skipping missing ones.
 */
#include "localisation/LanguageToggle.h"

void LanguageToggle::SetLabelTxt(const std::string& text) {
    if (Text* label = labelTxt.get()) label->text = text;
}

void LanguageToggle::ModifyToggle_ActiveStatus(bool isOn) {
    if (Toggle* t = toggle.get()) t->SetIsOn(isOn);
}
