#pragma once

#include <string>

#include "core/Object.h"
#include "engine/Component.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

// One row of the language panel: the language's name and its toggle.
class LanguageToggle : public Behaviour {
    FX_COMPONENT(LanguageToggle)
public:
    Ref<Text> labelTxt;
    Ref<Toggle> toggle;

    void SetLabelTxt(const std::string& text);
    void ModifyToggle_ActiveStatus(bool isOn);

    template <class V>
    void Fields(V& v) {
        v("labelTxt", labelTxt);
        v("toggle", toggle);
    }
};
