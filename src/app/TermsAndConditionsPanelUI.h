#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"

#include "localisation/LanguageTextHolder.h"
#include "ui/Text.h"

// The terms of use: accepted once in the first-use flow, or read again from the menu bar.
class TermsAndConditionsPanelUI : public Behaviour {
    FX_COMPONENT(TermsAndConditionsPanelUI)
public:
    Ref<GameObject> androidPanel;
    Ref<GameObject> iosPanel;
    // Label of the main button: "I agree" in the first-use flow, "Back" from the menu bar.
    Ref<Text> buttonTxt;
    // Opened through the panel switcher rather than from the menu bar.
    bool isFromWelcomePanel = false;
    Ref<LanguageTextHolder> langHolderRef;

    void Load_TermsAndConditionPanel();
    void LoadFrom_MenuBar();
    void Iagree();
    void BackButton();
    // Shows the terms text; the Android text serves every platform.
    void EnablePanel();

    template <class V>
    void Fields(V& v) {
        v("androidPanel", androidPanel);
        v("iosPanel", iosPanel);
        v("buttonTxt", buttonTxt);
        v("isFromWelcomePanel", isFromWelcomePanel);
        v("langHolderRef", langHolderRef);
    }
};
