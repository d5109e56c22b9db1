#pragma once

#include "catalogue/ProceedBoxUI.h"
#include "engine/Component.h"
#include "localisation/LanguageTextHolder.h"
#include "player/panels/CheckListUI.h"

// Safety precautions: every precaution has a check box, and the run can start only once all of
// them are ticked. Each load unticks them all.
class SafetyPrecausionsPanelUI : public Behaviour {
    FX_COMPONENT(SafetyPrecausionsPanelUI)
public:
    Ref<CheckListUI> checkListUIRef;
    Ref<ProceedBoxUI> proceedBoxUIRef;
    Ref<LanguageTextHolder> langHolderRef;

    void Load_SafetyPrecausionsPanel();
    // Bound to the value change of every check box.
    void ChekListSelect();
    void ProceedBut();
    void BackBut();

    template <class V>
    void Fields(V& v) {
        v("checkListUIRef", checkListUIRef);
        v("proceedBoxUIRef", proceedBoxUIRef);
        v("langHolderRef", langHolderRef);
    }
};
