#pragma once

#include <vector>

#include "core/Object.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "localisation/LanguageTextHolder.h"

// The language panel: the languages of the language file as a column of toggles, the stored
// choice marked; confirming stores the marked language and makes it current.
//
// Toggle i stands for entry i of the language list. A stored language that has no toggle (an id
// past the toggles or the languages listed) leaves every toggle unmarked; confirming then stores
// the language the user marked, or the first entry (the default language) when none is marked.
// Before a language file has been read the panel lists the languages configured in the scene,
// and confirming without a mark keeps the stored choice: it is applied once the file arrives.
class LanguageSelectionPanelUI : public Behaviour {
    FX_COMPONENT(LanguageSelectionPanelUI)
public:
    // The toggle objects, a fixed set in display order; each carries a LanguageToggle.
    std::vector<Ref<GameObject>> languageToggleObjList;
    Ref<LanguageTextHolder> languageTextHolderRef;
    Ref<GameObject> proceedButObj;

    // Load operation: binds the panel's texts, then lists the languages and marks the stored one.
    void LoadUI();
    // Hides every toggle and switches it off.
    void Reset();
    // Shows one toggle per language, labelled with its name; hides the rest.
    void LoadData();
    // Marks the toggle of the stored language, when it has one.
    void ActivateCurrentToggle();
    // Position of the first toggle that is on; 0 when none is.
    int GetActiveToggle_Index() const;
    // Bound to the toggles' change event; the choice is read on confirm.
    void ToggleOnValueChange() {}
    // Confirm: stores the marked language, makes it current and leaves the panel (home the first
    // time a language is chosen, otherwise back to the panel the user came from).
    void NextBut();

    template <class V>
    void Fields(V& v) {
        v("languageToggleObjList", languageToggleObjList);
        v("languageTextHolderRef", languageTextHolderRef);
        v("proceedButObj", proceedButObj);
    }

private:
    class LanguageToggle* ToggleAt(int index) const;
    bool AnyToggleOn() const;
};
