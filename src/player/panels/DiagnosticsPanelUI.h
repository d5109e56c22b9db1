#pragma once

#include "engine/Component.h"
#include "localisation/LanguageTextHolder.h"

// The diagnostics panel that closes an installation: the user switches the system on and checks it.
// Forward leads to the procedure end panel; back leads to the system-board diagnostics panel when
// the procedure installs a system board (RemoveMotherBoard), and otherwise returns to navigation
// with the last sequence selected.
class DiagnosticsPanelUI : public Behaviour {
    FX_COMPONENT(DiagnosticsPanelUI)
public:
    Ref<LanguageTextHolder> langHolderRef;

    void LoadUI();
    void FrwdBut();
    void BackWardBut();

    template <class V>
    void Fields(V& v) {
        v("langHolderRef", langHolderRef);
    }
};
