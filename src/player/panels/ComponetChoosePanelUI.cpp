/*
 * Fills the option boxes from the player's current sequence and turns ticks into a stored choice.
 * Loading grows and fills the boxes, then ticks the earlier choice; later ticks reach
 * UpdateSelctionIndex through the listeners BindCheckBox adds, and RightBut plays currentIndex.
 * Box, check box and option share one position throughout, so the option box list and the check
 * list must keep the same order and length.
 */
#include "player/panels/ComponetChoosePanelUI.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "formats/LanguageEnum.h"
#include "localisation/LanguageTextHolder.h"
#include "player/flow/ControlFlowManager.h"
#include "player/panels/CheckListUI.h"
#include "player/panels/OptionSequenceBox.h"
#include "player/panels/PanelManager.h"
#include "player/steps/ControlFlowUI.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

FX_COMPONENT_DEFINE(ComponetChoosePanelUI)

namespace {

void SwitchTo(PanelNameEnum panel) {
    if (PanelManager* pm = PanelManager::Instance.get()) pm->SwitchPanels(panel);
}

}  // namespace

// Without a player there is no stored choice, so the first option is answered.
int ComponetChoosePanelUI::ChosenOption(const std::string& sequence, std::size_t optionCount) {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    return player ? player->ChosenOption(sequence, optionCount) : 0;
}

// Adds a listener without removing an earlier one, so bind each box once. An index without a box
// or a toggle is ignored.
void ComponetChoosePanelUI::BindCheckBox(int index) {
    CheckListUI* list = checkListUIRef.get();
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->checkList.size()) return;
    Toggle* toggle = list->checkList[static_cast<std::size_t>(index)].toggleRef.get();
    if (!toggle) return;
    // Held as a Ref and looked up on each tick, so a toggle that outlives the panel does not call
    // into a destroyed object.
    Ref<ComponetChoosePanelUI> self(this);
    // Only a tick chooses: the box a tick unticks in the same group reports too, and must not
    // overwrite the choice.
    toggle->onValueChanged.AddListener([self, index](bool on) {
        if (ComponetChoosePanelUI* panel = self.get(); panel && on) panel->UpdateSelctionIndex(index);
    });
}

// Only adds: with 3 boxes and 5 options it makes OptionBox_3 and OptionBox_4, which stay for later
// sequences and are hidden when not needed. Nothing grows without a check list or a first box to
// copy.
void ComponetChoosePanelUI::GrowBoxes(int count) {
    CheckListUI* list = checkListUIRef.get();
    GameObject* original = optionsequnceObjList.empty() ? nullptr : optionsequnceObjList.front().get();
    if (!list || !original) return;
    while (static_cast<int>(optionsequnceObjList.size()) < count) {
        const int index = static_cast<int>(optionsequnceObjList.size());
        GameObject* copy = Instantiate(*original, original->parent());
        // Leaving here keeps both lists the same length and ends a loop that could otherwise make
        // no progress.
        if (!copy) return;
        copy->name = "OptionBox_" + std::to_string(index);
        optionsequnceObjList.emplace_back(copy);
        // The box is its own check box: its toggle joins the check list at the same position.
        ToggleRefHolder box;
        box.obj = copy;
        box.toggleRef = copy->GetComponent<Toggle>();
        if (auto* tile = copy->GetComponent<OptionSequenceBox>()) box.labelName = tile->sequnceName;
        list->checkList.push_back(box);
        BindCheckBox(index);
    }
}

void ComponetChoosePanelUI::ComponetchoosePanelUI() {
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::OptionPanel);
    // Stays set until the panel is filled, so ticks made by the code below are not recorded as the
    // user's choice.
    isUpdatiing = true;
    CheckListUI* list = checkListUIRef.get();
    if (list) list->ResetCheckList();

    ControlFlowManager* player = ControlFlowManager::Instance.get();
    SequenceData* sequence = player ? player->currentSequenceData : nullptr;
    sequenceName = sequence ? sequence->sequenceNameVal : "";
    if (Text* t = sequenceNameTxt.get()) t->text = sequenceName;

    const std::size_t options = sequence ? sequence->optionsequenceList.size() : 0;
    // Must run before the count and the tick below: both need the check boxes of the added options
    // to exist.
    GrowBoxes(static_cast<int>(options));
    if (list) list->checkListCount = static_cast<int>(std::min(options, list->checkList.size()));
    for (std::size_t i = 0; i < optionsequnceObjList.size(); ++i) {
        GameObject* box = optionsequnceObjList[i].get();
        if (!box) continue;
        // Options fill the boxes from the front and the rest are hidden. Without a sequence
        // `options` is 0, so the null pointer is never read in this loop.
        const bool shown = i < options;
        box->SetActive(shown);
        if (!shown) continue;
        if (auto* tile = box->GetComponent<OptionSequenceBox>())
            tile->LoadUI(sequence->optionsequenceList[i]);
    }

    const int chosen = ChosenOption(sequenceName, options);
    if (list && options > 0) list->ActivateToggle(chosen);
    // The ticked box is the choice proceed plays, even when the user leaves it as it is.
    if (options > 0) currentIndex = chosen;
    isUpdatiing = false;
}

void ComponetChoosePanelUI::UpdateSelctionIndex(int index) {
    if (isUpdatiing) return;
    // The key is the name taken at load, so the choice belongs to the sequence on show. A later
    // tick overwrites the earlier one.
    if (ControlFlowManager* player = ControlFlowManager::Instance.get())
        player->procedureOptionsChooseList[sequenceName] = index;
    currentIndex = index;
}

void ComponetChoosePanelUI::RightBut() {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    SequenceData* sequence = player ? player->currentSequenceData : nullptr;
    if (!sequence || sequence->optionsequenceList.empty()) return;
    const std::size_t count = sequence->optionsequenceList.size();
    // An index outside this sequence's options falls back to the first: 4 with two options gives
    // 0.
    const std::size_t option = currentIndex >= 0 && static_cast<std::size_t>(currentIndex) < count
                                   ? static_cast<std::size_t>(currentIndex)
                                   : 0;
    // `player` needs no check of its own, since a non-null sequence can only have come from it.
    // The variant is assigned before the option check and the flow update that follow.
    player->Assign_SequenceData(sequence->optionsequenceList[option].sequenceName);
    const ControlFlowUI* ui = ControlFlowUI::Instance.get();
    if (player->Check_CurrentSequenceHave_OptionList(ui ? ui->currentSequenceIndex : 0))
        player->Update_currentProcedureData_For_OptionalSelection();
    SwitchTo(PanelNameEnum::SequenceContentPanel);
}

void ComponetChoosePanelUI::LeftBut() {
    SwitchTo(PanelNameEnum::NavigationPanel);
}

void ComponetChoosePanelUI::ProcedureMenuBut() {
    SwitchTo(PanelNameEnum::ProcedurePanel);
}
