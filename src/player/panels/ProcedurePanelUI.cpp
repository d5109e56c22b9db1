/*
 * Lists the runnable procedures as cards, keeps the tapped index and hands it to
 * ControlFlowManager on proceed. A load clears the old selection, grows and fills the cards, and
 * the first time looks in RunState for a run to continue. Accepting that offer skips the
 * confirmation panels and goes straight to the steps through ControlFlowUI.
 */
#include "player/panels/ProcedurePanelUI.h"

#include "catalogue/CatalogueTiles.h"
#include "content/AppHost.h"
#include "core/Debug.h"
#include "kit/ConstantVariable.h"
#include "player/flow/ControlFlowManager.h"
#include "player/panels/PanelManager.h"
#include "player/steps/ControlFlowUI.h"
#include "player/steps/RunState.h"
#include "ui/Button.h"

namespace {

// Points into the player's data source without owning it. Null means no player or no source, which
// is different from an empty list.
const std::vector<ProcedureData>* Procedures() {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    ProcedureDataSource* source = player ? player->procedureSource.get() : nullptr;
    return source ? &source->procedureList : nullptr;
}

}  // namespace

// Hides every card and disables proceed. procedureIndex keeps its old value, which is why proceed
// must stay disabled until a tap sets a new one.
void ProcedurePanelUI::Reset() {
    for (const auto& ref : procedureObjList)
        if (ProcedurePrefabCallBack* card = ref.get()) {
            card->gameObject()->SetActive(false);
            card->UpdateSelection(false);
        }
    if (ProceedBoxUI* proceed = proceedBoxUIRef.get()) proceed->ChangeEnableState(false);
}

void ProcedurePanelUI::GrowCards(std::size_t count) {
    // The click handlers hold this reference instead of a raw `this` and look the panel up again
    // at each tap, so a tap that finds no panel does nothing.
    Ref<ProcedurePanelUI> self(this);
    GrowTiles<ProcedurePrefabCallBack>(procedureObjList, procedureTemplate.get(), procedureContent.get(),
                                       count, "ProcedureCard",
                                       [self](ProcedurePrefabCallBack& card, int index) {
                                           // The index is captured by value, so each card reports
                                           // its own position in the list for as long as it lives.
                                           if (auto* b = card.gameObject()->GetComponent<Button>())
                                               b->onClick.AddListener([self, index] {
                                                   if (ProcedurePanelUI* p = self.get())
                                                       p->Select_ProcedureBut(index);
                                               });
                                       });
}

void ProcedurePanelUI::Load_ProcedurePanel() {
    Reset();
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::PartReplacement);
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    currentProcedureUIData = player ? player->GetCurrentProcedureUI() : nullptr;

    // Only procedures of the merged data can be run, so they decide how many cards there are.
    const std::vector<ProcedureData>* procedures = Procedures();
    const std::size_t count = procedures ? procedures->size() : 0;
    GrowCards(count);
    for (std::size_t i = 0; i < procedureObjList.size(); ++i) {
        ProcedurePrefabCallBack* card = procedureObjList[i].get();
        if (!card) continue;
        // Cards are kept for reuse and may outnumber the procedures: with five cards and three
        // procedures, cards 3 and 4 are hidden.
        if (i >= count) {
            card->gameObject()->SetActive(false);
            continue;
        }
        card->gameObject()->SetActive(true);
        // Entries are matched by position and may be fewer than the procedures. With three
        // procedures and two entries, card 2 has no entry, so it takes the procedure's own name
        // and a null picture.
        const ProcedureUI* entry =
            currentProcedureUIData && i < currentProcedureUIData->procedureUIList.size()
                ? &currentProcedureUIData->procedureUIList[i]
                : nullptr;
        const std::string& caption =
            entry && !entry->procedureName.empty() ? entry->procedureName : (*procedures)[i].procedureNameVal;
        card->LoadData(caption, entry ? entry->procedureSprite : nullptr);
    }
    // The flag is set before the offer is made and is not cleared here, so coming back to the list
    // does not ask again, even if nothing was offered the first time.
    if (!runOffered_) {
        runOffered_ = true;
        OfferRun();
    }
}

void ProcedurePanelUI::OfferRun() {
    auto run = RunState::Find(RunState::CurrentModel());
    const std::vector<ProcedureData>* procedures = Procedures();
    // The kept index is checked against the list as it is now. With five procedures, 4 is accepted
    // and 5 is not; negatives are ruled out before the cast, which would turn them into huge
    // values.
    if (!run || !procedures || run->procedure < 0 ||
        static_cast<std::size_t>(run->procedure) >= procedures->size())
        return;
    const std::string& name = (*procedures)[static_cast<std::size_t>(run->procedure)].procedureNameVal;
    if (Text* t = continueRunTxt.get())
        t->text = "You left " + (name.empty() ? std::string("a procedure") : name) +
                  " part way through the " + (run->isRemoval ? "removal" : "installation") +
                  ". Continue at the step where you were?";
    if (GameObject* offer = continueRunPopUp.get()) offer->SetActive(true);
}

void ProcedurePanelUI::ContinueRunBut() {
    if (GameObject* offer = continueRunPopUp.get()) offer->SetActive(false);
    // The run is looked up again instead of being kept from the offer, so a run that is gone by
    // now only closes the pop-up.
    auto run = RunState::Find(RunState::CurrentModel());
    ControlFlowUI* steps = ControlFlowUI::Instance.get();
    if (!run || !steps) return;
    procedureIndex = run->procedure;
    // The step screen is a landscape panel that is otherwise reached from the landscape navigation.
    if (PanelManager* pm = PanelManager::Instance.get()) pm->ChangeOrientation(false);
    // A refused run puts the portrait orientation back, since the user stays on this list, and is
    // then forgotten so that it is not offered again.
    if (!steps->ContinueRun(*run)) {
        if (PanelManager* pm = PanelManager::Instance.get()) pm->ChangeOrientation(true);
        Debug::LogError("Run state: the run of " + run->model + " no longer fits its model; it is forgotten");
        StartOverBut();
    }
}

void ProcedurePanelUI::StartOverBut() {
    if (GameObject* offer = continueRunPopUp.get()) offer->SetActive(false);
    if (auto forgotten = RunState::Forget(RunState::CurrentModel()); !forgotten)
        Debug::LogError("Run state: " + forgotten.ErrorText());
}

// Clears all cards before marking one, so at most one is selected. An index outside the cards
// marks none, but is still stored and still enables proceed.
void ProcedurePanelUI::Select_ProcedureBut(int index) {
    procedureIndex = index;
    for (const auto& ref : procedureObjList)
        if (ProcedurePrefabCallBack* card = ref.get()) card->UpdateSelection(false);
    if (index >= 0 && static_cast<std::size_t>(index) < procedureObjList.size())
        if (ProcedurePrefabCallBack* card = procedureObjList[index].get()) card->UpdateSelection(true);
    if (ProceedBoxUI* proceed = proceedBoxUIRef.get()) proceed->ChangeEnableState(true);
}

void ProcedurePanelUI::ProceedBut() {
    // The choice is passed on before the switch, because the confirmation panel reads the current
    // procedure from the player when it loads.
    if (ControlFlowManager* player = ControlFlowManager::Instance.get())
        player->SetCurrentProcedureData(procedureIndex);
    if (PanelManager* pm = PanelManager::Instance.get())
        pm->SwitchPanels(PanelNameEnum::PartConfirmationPanel);
}

void ProcedurePanelUI::BackBut() {
    if (AppHost* app = AppHost::Current()) app->LoadMainScene(ConstantVariable::mainSceneName);
}
