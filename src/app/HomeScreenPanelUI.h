#pragma once

#include "engine/Component.h"

#include "localisation/LanguageTextHolder.h"

// The hub shown at every start once the terms are accepted.
class HomeScreenPanelUI : public Behaviour {
    FX_COMPONENT(HomeScreenPanelUI)
public:
    Ref<LanguageTextHolder> langHolderRef;

    void LoadUI();
    void ChooseSystem_But();
    void FAQ_But();
    void SavedProcedure_But();
    void GearBut();

    template <class V>
    void Fields(V& v) {
        v("langHolderRef", langHolderRef);
    }
};
