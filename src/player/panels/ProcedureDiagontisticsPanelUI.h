#pragma once

#include "engine/Component.h"
#include "localisation/LanguageTextHolder.h"

// The system-board diagnostics panel, first of the closing panels after a system board has been
// installed. Forward leads to the diagnostics panel; back returns to navigation with the last
// sequence selected.
class ProcedureDiagontisticsPanelUI : public Behaviour {
    FX_COMPONENT(ProcedureDiagontisticsPanelUI)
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
