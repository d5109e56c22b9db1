#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "catalogue/ProceedBoxUI.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "localisation/LanguageTextHolder.h"
#include "player/data/ProcedureData.h"
#include "player/panels/ProcedurePrefabCallBack.h"
#include "ui/Text.h"

// The procedure list: one card per procedure of the open model, a proceed control enabled once a
// card is tapped, and the back control that leaves the player.
//
// Cards are copied from a hidden template when the panel loads until there is one per procedure,
// so a model with more procedures than the scene first held lists them all. A card's caption is
// the procedure's presentation entry (procedureUIList, same position), or the procedure's own name
// when the module scene gives no caption; its picture is the entry's, or the placeholder.
class ProcedurePanelUI : public Behaviour {
    FX_COMPONENT(ProcedurePanelUI)
public:
    std::vector<Ref<ProcedurePrefabCallBack>> procedureObjList;
    ProcedureUIData* currentProcedureUIData = nullptr;  // in the module scene's data source
    int procedureIndex = 0;
    Ref<ProceedBoxUI> proceedBoxUIRef;
    Ref<LanguageTextHolder> langHolderRef;
    // The hidden card copied for each further procedure, and where copies go.
    Ref<GameObject> procedureTemplate;
    Ref<GameObject> procedureContent;
    // The offer to continue a kept run, and its message.
    Ref<GameObject> continueRunPopUp;
    Ref<Text> continueRunTxt;

    // Lists the procedures; the first time after the model opened, a run of it that was left part
    // way is offered to be continued ("Continue where you left off").
    void Load_ProcedurePanel();
    // The offer's answers (each closes it): on to the step where the run was, or forget it.
    void ContinueRunBut();
    void StartOverBut();
    void Select_ProcedureBut(int index);
    void ProceedBut();
    void BackBut();

    template <class V>
    void Fields(V& v) {
        v("procedureObjList", procedureObjList);
        v("procedureIndex", procedureIndex);
        v("proceedBoxUIRef", proceedBoxUIRef);
        v("langHolderRef", langHolderRef);
        v("procedureTemplate", procedureTemplate);
        v("procedureContent", procedureContent);
        v("continueRunPopUp", continueRunPopUp);
        v("continueRunTxt", continueRunTxt);
    }

private:
    bool runOffered_ = false;
    void OfferRun();
    void Reset();
    void GrowCards(std::size_t count);
};
