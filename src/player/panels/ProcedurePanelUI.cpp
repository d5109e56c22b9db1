#include "player/panels/ProcedurePanelUI.h"

#include "catalogue/CatalogueTiles.h"
#include "content/AppHost.h"
#include "kit/ConstantVariable.h"
#include "player/flow/ControlFlowManager.h"
#include "player/panels/PanelManager.h"
#include "ui/Button.h"

namespace {

const std::vector<ProcedureData>* Procedures() {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    ProcedureDataSource* source = player ? player->procedureSource.get() : nullptr;
    return source ? &source->procedureList : nullptr;
}

}  // namespace

void ProcedurePanelUI::Reset() {
    for (const auto& ref : procedureObjList)
        if (ProcedurePrefabCallBack* card = ref.get()) {
            card->gameObject()->SetActive(false);
            card->UpdateSelection(false);
        }
    if (ProceedBoxUI* proceed = proceedBoxUIRef.get()) proceed->ChangeEnableState(false);
}

void ProcedurePanelUI::GrowCards(std::size_t count) {
    Ref<ProcedurePanelUI> self(this);
    GrowTiles<ProcedurePrefabCallBack>(procedureObjList, procedureTemplate.get(), procedureContent.get(),
                                       count, "ProcedureCard",
                                       [self](ProcedurePrefabCallBack& card, int index) {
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
        if (i >= count) {
            card->gameObject()->SetActive(false);
            continue;
        }
        card->gameObject()->SetActive(true);
        const ProcedureUI* entry =
            currentProcedureUIData && i < currentProcedureUIData->procedureUIList.size()
                ? &currentProcedureUIData->procedureUIList[i]
                : nullptr;
        const std::string& caption =
            entry && !entry->procedureName.empty() ? entry->procedureName : (*procedures)[i].procedureNameVal;
        card->LoadData(caption, entry ? entry->procedureSprite : nullptr);
    }
}

void ProcedurePanelUI::Select_ProcedureBut(int index) {
    procedureIndex = index;
    for (const auto& ref : procedureObjList)
        if (ProcedurePrefabCallBack* card = ref.get()) card->UpdateSelection(false);
    if (index >= 0 && static_cast<std::size_t>(index) < procedureObjList.size())
        if (ProcedurePrefabCallBack* card = procedureObjList[index].get()) card->UpdateSelection(true);
    if (ProceedBoxUI* proceed = proceedBoxUIRef.get()) proceed->ChangeEnableState(true);
}

void ProcedurePanelUI::ProceedBut() {
    if (ControlFlowManager* player = ControlFlowManager::Instance.get())
        player->SetCurrentProcedureData(procedureIndex);
    if (PanelManager* pm = PanelManager::Instance.get())
        pm->SwitchPanels(PanelNameEnum::PartConfirmationPanel);
}

void ProcedurePanelUI::BackBut() {
    if (AppHost* app = AppHost::Current()) app->LoadMainScene(ConstantVariable::mainSceneName);
}
