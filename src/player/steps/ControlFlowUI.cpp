/*
 * Moves a run through its sequences, steps and nested steps in answer to the step screen's
 * buttons. A handler changes the indices first, then ShowStep has ControlFlowManager show the step
 * and stores the position through RunState. The procedure, direction, sequence list and chosen
 * options live in ControlFlowManager, so a sequence must be selected there before its buttons and
 * steps can be read. LeaveSequence is the common exit for the last forward press and for the skip.
 * ContinueRun rebuilds the shared state from a stored record before it moves to the stored step.
 */
#include "player/steps/ControlFlowUI.h"

#include <algorithm>
#include <map>

#include "catalogue/JsonManager.h"
#include "core/Debug.h"
#include "formats/ProcedureNames.h"
#include "player/flow/ControlFlowManager.h"
#include "player/steps/NaviagtionPanelUI.h"
#include "player/steps/ProcedurePanelSwitcher.h"
#include "player/steps/RunState.h"
#include "player/steps/StepsButton.h"
#include "ui/HorizontalLayoutGroup.h"

namespace {

// Fetched anew on each call and null when there is no manager; the counting helpers below turn
// that null into 0.
ControlFlowManager* Player() {
    return ControlFlowManager::Instance.get();
}

// Without a switcher the request is dropped, while index changes already made by the caller stand.
void Switch(PanelNameEnum panel) {
    if (ProcedurePanelSwitcher* pm = ProcedurePanelSwitcher::Current()) pm->SwitchPanels(panel);
}

// Null when the entry has no object or the object carries no StepsButton; callers then skip that
// entry.
StepsButton* ButtonOf(const StepsButData& entry) {
    GameObject* obj = entry.butObj.get();
    return obj ? obj->GetComponent<StepsButton>() : nullptr;
}

}  // namespace

// An unset reference is ignored, so a scene that lacks one widget still runs the rest of the
// handler.
void ControlFlowUI::Show(const Ref<GameObject>& obj, bool shown) {
    if (GameObject* g = obj.get()) g->SetActive(shown);
}

void ControlFlowUI::SetText(const Ref<Text>& widget, const std::string& text) {
    if (Text* t = widget.get()) t->text = text;
}

// Returned as int so that `n - 1` in the handlers is -1 for an empty or missing list, where an
// unsigned size would wrap around to a huge number.
int ControlFlowUI::StepCount() const {
    ControlFlowManager* player = Player();
    return player && player->currentContentList ? static_cast<int>(player->currentContentList->size()) : 0;
}

// The flag on the step decides, not the list alone: a step with three nested entries but
// isNestedStepsAvailable off counts as 0. An index outside the sequence also gives 0, so callers
// may pass one unchecked.
int ControlFlowUI::NestedCount(int index) const {
    ControlFlowManager* player = Player();
    if (!player || !player->currentContentList || index < 0 || index >= StepCount()) return 0;
    const Content& step = (*player->currentContentList)[static_cast<std::size_t>(index)];
    return step.isNestedStepsAvailable ? static_cast<int>(step.nestedContentList.size()) : 0;
}

void ControlFlowUI::SetUpNestedSteps(int index) {
    const int count = NestedCount(index);
    // Recorded before the early return, so forward presses still walk the nested steps when no
    // nested button panel is set.
    isCurrentContentActive = count > 0;
    NestedButManager* nested = nestedButManagerRef.get();
    if (!nested) return;
    nested->ActiveStatus_NestedPanel(count > 0);
    // A count above 0 already proves that the manager and its list exist and that the index is in
    // range, which is why they are used here without another test.
    if (count > 0)
        nested->Activate_NestedButPanel(
            (*Player()->currentContentList)[static_cast<std::size_t>(index)].stepsInfo, count);
}

void ControlFlowUI::HideNestedSteps() {
    isCurrentContentActive = false;
    if (NestedButManager* nested = nestedButManagerRef.get()) nested->ActiveStatus_NestedPanel(false);
}

// Removal is tested first, so the system board procedure gets its own closing panel only when
// installing. A missing manager falls back to the procedure end panel.
PanelNameEnum ControlFlowUI::EndPanel() {
    ControlFlowManager* player = Player();
    if (!player || player->isRemovalEnabled) return PanelNameEnum::ProcedureEndPanel;
    if (player->currentProcedureData &&
        player->currentProcedureData->procedureName == ProcedureNames::RemoveMotherBoard)
        return PanelNameEnum::ProcedureDiagonsticPanel;
    return PanelNameEnum::DiagnosticPanel;
}

// Earlier option choices are dropped together with the position, so the next procedure does not
// inherit them. nestedContentIndex is cleared later, when EnableSequenceData starts a sequence.
void ControlFlowUI::ResetAll() {
    currentSequenceIndex = 0;
    currentContentIndex = 0;
    if (ControlFlowManager* player = Player()) player->procedureOptionsChooseList = {};
}

// Starts the sequence that currentSequenceIndex names, in the direction the manager already holds.
// Whoever opens this screen must therefore set both beforehand, as ContinueRun does.
void ControlFlowUI::Load_SequenceContentPanel() {
    if (JsonManager* json = JsonManager::Instance())
        SetText(modelNameTxt, json->ModelName_ContentScreen().value_or(""));
    if (ControlFlowManager* player = Player()) {
        player->ActivateCurrentViewCamera(true);
        Init_Procedure(player->isRemovalEnabled);
    }
}

// Leaves currentSequenceIndex as the caller set it, so a flow can be entered at a later sequence
// as well as at its first.
void ControlFlowUI::Init_Procedure(bool isRemoval) {
    ControlFlowManager* player = Player();
    if (!player) return;
    Show(sequence_frwdButObj, true);
    Show(sequence_BackwardButObj, true);
    SetText(currentProcedureTxt,
            player->currentProcedureData
                ? JsonManager::ToUpperText(player->currentProcedureData->procedureNameVal)
                : std::string());
    // The direction is set before the first step is shown, so that step's event and its skip
    // button already belong to the flow being started.
    player->isRemovalEnabled = isRemoval;
    // Must precede EnableSequenceData, which checks the sequence index against the manager's
    // currentSequenceList.
    player->SetCurrentSequencList(isRemoval);
    EnableSequenceData();
}

void ControlFlowUI::EnableSequenceData() {
    ControlFlowManager* player = Player();
    if (!player) return;
    // After a finished flow the index equals the list size, for example 4 with four sequences (0
    // to 3). Such an index is logged and the screen is left as it was.
    if (currentSequenceIndex < 0 ||
        currentSequenceIndex >= static_cast<int>(player->currentSequenceList.size())) {
        Debug::LogError("ControlFlowUI: the flow has no sequence " + std::to_string(currentSequenceIndex) +
                        " (it has " + std::to_string(player->currentSequenceList.size()) + ")");
        return;
    }
    player->isVideoAllowedToPlay = true;
    player->ActivateCurrentViewCamera(true);
    currentContentIndex = 0;
    nestedContentIndex = 0;
    Show(sequeneEndPanel, false);
    Show(procedureContent, true);
    Show(content_BackwardButObj, true);
    Show(content_FrwdButObj, true);
    ResetContentButtons();
    // Selecting the sequence comes before the calls below, because they read currentSequenceData
    // and currentContentList from the manager.
    player->SetCurrentSequenceData(currentSequenceIndex);
    EnableContentButtons();
    SetUpNestedSteps(0);
    ShowStep(0, 0);
}

// With two steps of which the second has three nested steps, the presses go from (0,0) to (1,0),
// (1,1) and (1,2), and the next one leaves the sequence.
void ControlFlowUI::ContentForwardBut() {
    ControlFlowManager* player = Player();
    if (!player) return;
    const int n = StepCount();
    // The flag lets the last step in as well, where the index test alone would leave the sequence
    // before its nested steps were shown.
    if (currentContentIndex < n - 1 || isCurrentContentActive) {
        // For a step without nested steps the right side is -1, so this fails and the press goes
        // on to the next step.
        if (nestedContentIndex < NestedCount(currentContentIndex) - 1) {
            ++nestedContentIndex;
            ShowStep(currentContentIndex, nestedContentIndex);
            return;
        }
        if (currentContentIndex < n - 1) {
            ++currentContentIndex;
            nestedContentIndex = 0;
            SetUpNestedSteps(currentContentIndex);
            ShowStep(currentContentIndex, nestedContentIndex);
            return;
        }
    }
    LeaveSequence();
}

// Uses the manager without a test, so a caller has to make sure that one exists first.
void ControlFlowUI::LeaveSequence() {
    ControlFlowManager* player = Player();
    player->DisableAllContent();
    HideNestedSteps();
    // Advanced before the comparison: with three sequences, leaving index 1 gives 2 and goes to
    // navigation, while leaving index 2 gives 3 and ends the flow.
    ++currentSequenceIndex;
    // Stays hidden until EnableSequenceData shows it again for the next sequence.
    Show(content_FrwdButObj, false);
    if (currentSequenceIndex < static_cast<int>(player->currentSequenceList.size())) {
        player->Disable_PreviousSequence();
        Switch(PanelNameEnum::NavigationPanel);
    } else {
        // The stored position is dropped only when the flow is over; on the way to navigation it
        // is kept, so the run can still be continued.
        ForgetRun();
        Switch(EndPanel());
    }
}

void ControlFlowUI::Content_BackWardBut() {
    ControlFlowManager* player = Player();
    if (!player) return;
    // A nested step steps back to the one before it first, on the first step too.
    if (nestedContentIndex > 0 && NestedCount(currentContentIndex) > 0) {
        --nestedContentIndex;
        ShowStep(currentContentIndex, nestedContentIndex);
        return;
    }
    // On the first step, back leaves the sequence but keeps currentSequenceIndex, so navigation
    // comes up with this same sequence selected.
    if (currentContentIndex < 1) {
        player->DisableAllContent();
        player->Disable_PreviousSequence();
        Switch(PanelNameEnum::NavigationPanel);
        return;
    }
    --currentContentIndex;
    const int nested = NestedCount(currentContentIndex);
    // With three nested steps this gives 2, the last of them; without any it gives 0 and not -1.
    nestedContentIndex = nested > 0 ? nested - 1 : 0;
    SetUpNestedSteps(currentContentIndex);
    ShowStep(currentContentIndex, nestedContentIndex);
}

// Does not advance the index, because LeaveSequence has already done so; it starts the sequence
// now selected, or closes the flow when none is left.
void ControlFlowUI::Sequence_ForWardBut() {
    ControlFlowManager* player = Player();
    if (!player) return;
    if (currentSequenceIndex < static_cast<int>(player->currentSequenceList.size())) {
        EnableSequenceData();
    } else {
        ForgetRun();
        Switch(EndPanel());
    }
}

// On the first sequence the index stays 0 and that sequence starts again. After a finished flow of
// four, 4 becomes 3, which is a valid index again.
void ControlFlowUI::Sequence_BackWardBut() {
    if (currentSequenceIndex > 0) --currentSequenceIndex;
    EnableSequenceData();
}

void ControlFlowUI::OptionalSequenceBut() {
    if (!Player()) return;
    LeaveSequence();
}

// Closing does not call ForgetRun, so the position stored by the last ShowStep remains available
// to ContinueRun.
void ControlFlowUI::ContentProcedurecloseBut() {
    ControlFlowManager* player = Player();
    if (!player) return;
    // The AR view goes off once the model targets' data sets are out of the tracker.
    Ref<ControlFlowManager> flow(player);
    // The callback runs later, so it holds a Ref and looks the manager up again instead of relying
    // on the raw pointer.
    StartCoroutine(player->DeactivateTargetDataSet([flow] {
        if (ControlFlowManager* p = flow.get()) p->ActivateCurrentViewCamera(false);
    }));
    player->DisableAllContent();
    currentSequenceIndex = 0;
    Switch(PanelNameEnum::ProcedurePanel);
    player->isVideoAllowedToPlay = false;
}

// After an installation the index is left one past the last sequence, since the diagnostics panel
// still follows the flow's end; a removal goes back to navigation at once.
void ControlFlowUI::ProcedureEnd_BackwardBut() {
    ControlFlowManager* player = Player();
    if (player && !player->isRemovalEnabled) {
        Switch(PanelNameEnum::DiagnosticPanel);
        return;
    }
    ReturnToNavigation();
}

void ControlFlowUI::ReturnToNavigation() {
    if (currentSequenceIndex > 0) --currentSequenceIndex;
    ProcedurePanelSwitcher* pm = ProcedurePanelSwitcher::Current();
    if (!pm) return;
    pm->SwitchPanels(PanelNameEnum::ProcedureEndPopUpPanel);
    // The enum value doubles as the position in panelList, so it is checked against the list's
    // size before use.
    const auto navigation = static_cast<std::size_t>(PanelNameEnum::NavigationPanel);
    if (navigation < pm->panelList.size())
        if (GameObject* panel = pm->panelList[navigation].get()) panel->SetActive(true);
}

void ControlFlowUI::InstallBut() {
    ControlFlowManager* player = Player();
    if (!player) return;
    currentSequenceIndex = 0;
    player->isRemovalEnabled = false;
    if (ProcedurePanelSwitcher* pm = ProcedurePanelSwitcher::Current()) {
        // The card strip may still be scrolled to a later sequence; it is moved back to its start
        // to match the index just set to 0.
        const auto navigation = static_cast<std::size_t>(PanelNameEnum::NavigationPanel);
        if (navigation < pm->panelList.size() && pm->panelList[navigation])
            if (auto* panel = pm->panelList[navigation]->GetComponent<NaviagtionPanelUI>())
                panel->Reset_NaviagationBar();
    }
    Switch(PanelNameEnum::NavigationPanel);
}

// Unlike InstallBut, this starts the steps at once, without a panel switch and without changing
// the sequence index.
void ControlFlowUI::RemovalBut() {
    Init_Procedure(true);
}

// Buttons are hidden, not destroyed. Clearing currentStepsButList marks them all as free for the
// next sequence to pick from.
void ControlFlowUI::ResetContentButtons() {
    currentStepsButList.clear();
    for (const StepsButData& entry : stepsButtonList) {
        Show(entry.butObj, false);
        if (StepsButton* button = ButtonOf(entry)) button->Reset();
    }
}

// Counts the steps per kind and builds only the shortfall: a sequence with two steps of one kind,
// where the list holds one such button, gets one more. Built buttons stay in stepsButtonList for
// later sequences. Without a builder, steps of one kind may have to share a button.
void ControlFlowUI::EnsureStepButtons(const SequenceData& sequence) {
    if (!stepButtonBuilder) return;
    std::map<SequenceSteps, int> needed;
    for (const Content& step : sequence.contentList) ++needed[step.stepsInfo];
    for (const auto& [stepKind, count] : needed) {
        const SequenceSteps kind = stepKind;  // clang 14 cannot capture a structured binding
        int held =
            static_cast<int>(std::count_if(stepsButtonList.begin(), stepsButtonList.end(),
                                           [kind](const StepsButData& e) { return e.stepsInfo == kind; }));
        for (; held < count; ++held) {
            StepsButData entry = stepButtonBuilder(kind, contentButParent.get());
            // An entry without an object must not enter the list; building stops for this kind and
            // the loop goes on with the next one.
            if (!entry.butObj) break;
            Show(entry.butObj, false);
            stepsButtonList.push_back(entry);
        }
    }
}

void ControlFlowUI::EnableContentButtons() {
    ControlFlowManager* player = Player();
    ResetContentButtons();
    if (!player || !player->currentSequenceData) return;
    const SequenceData& sequence = *player->currentSequenceData;
    EnsureStepButtons(sequence);
    // Runs in step order, because each pick depends on the buttons taken before it and the
    // position in currentStepsButList is later used as the step number.
    for (std::size_t p = 0; p < sequence.contentList.size(); ++p)
        ContentButtonActiveStatus(sequence.contentList[p].stepsInfo, static_cast<int>(p));
    SetText(currentSequenceTxt, player->SequenceNameOnShow(sequence));
    // Longer rows are packed closer: five steps still get a spacing of 70, six get 30.
    if (GameObject* row = contentButParent.get())
        if (auto* layout = row->GetComponent<HorizontalLayoutGroup>())
            layout->spacing = sequence.contentList.size() > 5 ? 30.0f : 70.0f;
}

void ControlFlowUI::ContentButtonActiveStatus(SequenceSteps kind, int orderNumber) {
    // The first button of the kind that no earlier step of the sequence took; with none free, the
    // first of the kind is shared.
    const StepsButData* chosen = nullptr;
    for (const StepsButData& entry : stepsButtonList) {
        if (entry.stepsInfo != kind) continue;
        bool taken = std::any_of(currentStepsButList.begin(), currentStepsButList.end(),
                                 [&entry](const StepsButData& e) { return e.butObj == entry.butObj; });
        if (!taken) {
            chosen = &entry;
            break;
        }
        // Only a fallback; the search goes on, and a free button found later replaces it.
        if (!chosen) chosen = &entry;
    }
    if (!chosen) return;
    if (StepsButton* button = ButtonOf(*chosen)) button->orderNumber = orderNumber;
    // A shared button is listed once per step that uses it, which keeps list positions in line
    // with step numbers. Its orderNumber is that of the last step to take it.
    currentStepsButList.push_back(*chosen);
    if (GameObject* obj = chosen->butObj.get()) {
        obj->SetActive(true);
        // The sibling index sets the place in the row, since buttons are picked by kind and may
        // lie in another order.
        obj->SetSiblingIndex(orderNumber);
    }
}

// The argument is the zero-based index of the step on show. With 2, buttons 0 and 1 are updated
// with true, button 2 and later ones with false, and button 2 is then highlighted. An index
// outside the row highlights nothing.
void ControlFlowUI::SetStepName(int stepCount) {
    for (std::size_t i = 0; i < currentStepsButList.size(); ++i) {
        StepsButton* button = ButtonOf(currentStepsButList[i]);
        if (!button) continue;
        button->Reset();
        button->UpdateUI(static_cast<int>(i) < stepCount);
    }
    if (stepCount >= 0 && static_cast<std::size_t>(stepCount) < currentStepsButList.size())
        if (StepsButton* button = ButtonOf(currentStepsButList[static_cast<std::size_t>(stepCount)]))
            button->StepBut_HighLight();
}

void ControlFlowUI::SetStepName(const std::string& text) {
    SetText(currentStepNameTxt, JsonManager::ToUpperText(text));
}

void ControlFlowUI::SetTagName(const std::string& text) {
    for (const Ref<Text>& widget : tagnameTxt) SetText(widget, text);
}

// Hiding the panel also empties its text, so an old caution cannot show up when the panel is next
// enabled.
void ControlFlowUI::CaustionPanelUpdate(bool isEnable, const std::string& text) {
    Show(caustionPanel, isEnable);
    SetText(caustionTxt, isEnable ? text : std::string());
}

void ControlFlowUI::SelectNestedStep(int index) {
    if (NestedButManager* nested = nestedButManagerRef.get()) nested->UpdateSelectedButUI(index);
}

// Finds the button through currentContentIndex, which must already name the step on show. The
// parent is set first because anchoredPosition is relative to it; x is then zeroed and the row's
// height offset kept.
void ControlFlowUI::SetNestedParentPosition(RectTransform* row) {
    if (!row || currentContentIndex < 0 ||
        static_cast<std::size_t>(currentContentIndex) >= currentStepsButList.size())
        return;
    GameObject* button = currentStepsButList[static_cast<std::size_t>(currentContentIndex)].butObj.get();
    if (!button) return;
    row->gameObject()->SetParent(button);
    row->anchoredPosition = Vector2{0, row->anchoredPosition.y};
}

void ControlFlowUI::UpdateSequenceTxt(const std::string& text) {
    SetText(sequenceTxt, text);
}

void ControlFlowUI::SetPreCaustionDataTxt(const std::string& text) {
    SetText(precaustionDataTxt, text);
}

void ControlFlowUI::UpdateCurrentSequeneTxt(const std::string& text) {
    SetText(currentSequenceTxt, text);
}

void ControlFlowUI::UpdateSequenceUI() {
    EnableContentButtons();
}

// RememberRun stores the member indices, not these arguments, so callers update the members before
// calling.
void ControlFlowUI::ShowStep(int contentIndex, int nestedIndex) {
    ControlFlowManager* player = Player();
    if (!player) return;
    player->EnableContent(contentIndex, nestedIndex);
    RememberRun();
}

void ControlFlowUI::RememberRun() {
    ControlFlowManager* player = Player();
    ProcedureDataSource* source = player ? player->procedureSource.get() : nullptr;
    // An empty procedure list offers no element to measure the index from.
    if (!source || !player->currentProcedureData || source->procedureList.empty()) return;
    RunStateRecord run;
    run.model = RunState::CurrentModel();
    if (run.model.empty()) return;  // no package to belong to (a scene opened on its own)
    run.package = RunState::CurrentPackage();
    // Pointer distance gives the index: the third procedure in the list is stored as 2. This holds
    // only while currentProcedureData points into procedureList.
    run.procedure = static_cast<int>(player->currentProcedureData - source->procedureList.data());
    run.isRemoval = player->isRemovalEnabled;
    for (const auto& [sequence, option] : player->procedureOptionsChooseList)
        run.options.push_back({sequence, option});
    run.sequence = currentSequenceIndex;
    run.step = currentContentIndex;
    run.nestedStep = nestedContentIndex;
    // A failed write is only logged; the step stays on show and the run goes on.
    if (auto kept = RunState::Remember(run); !kept) Debug::LogError("Run state: " + kept.ErrorText());
}

void ControlFlowUI::ForgetRun() {
    if (auto forgotten = RunState::Forget(RunState::CurrentModel()); !forgotten)
        Debug::LogError("Run state: " + forgotten.ErrorText());
}

bool ControlFlowUI::ContinueRun(const RunStateRecord& run) {
    ControlFlowManager* player = Player();
    ProcedureDataSource* source = player ? player->procedureSource.get() : nullptr;
    if (!source || run.procedure < 0 ||
        static_cast<std::size_t>(run.procedure) >= source->procedureList.size())
        return false;
    // The steps up to the sequence list build on each other: procedure, stored options, the update
    // for those options, then direction and list. The stored sequence index can be checked only
    // after that.
    player->SetCurrentProcedureData(run.procedure);
    player->procedureOptionsChooseList.clear();
    for (const RunOption& o : run.options) player->procedureOptionsChooseList[o.sequence] = o.option;
    player->Update_currentProcedureData_For_OptionalSelection();
    player->isRemovalEnabled = run.isRemoval;
    player->SetCurrentSequencList(run.isRemoval);
    // Returning false here leaves the manager on the stored procedure, options and direction,
    // although no panel has been switched.
    if (run.sequence < 0 || run.sequence >= static_cast<int>(player->currentSequenceList.size()))
        return false;
    // Set before the panel switch, because loading the step screen starts whatever sequence this
    // index names.
    currentSequenceIndex = run.sequence;
    // A sequence with alternative parts plays the one chosen, as the option panel would have it.
    SequenceData* record = player->currentSequenceList[static_cast<std::size_t>(run.sequence)];
    if (record && !record->optionsequenceList.empty()) {
        player->currentSequenceData = record;
        const int option = player->ChosenOption(record->sequenceNameVal, record->optionsequenceList.size());
        player->Assign_SequenceData(
            record->optionsequenceList[static_cast<std::size_t>(option)].sequenceName);
    }
    // The step screen starts the sequence at its first step; then on to where the run was.
    Switch(PanelNameEnum::SequenceContentPanel);
    // The first step is already on show after the switch, so there is nothing to move to.
    if (run.step <= 0 && run.nestedStep <= 0) return true;
    // Can be tested only now, since StepCount reads the sequence that was started by the switch. A
    // stored step 6 in a sequence of five leaves the run on the first step.
    if (run.step >= StepCount()) return true;
    currentContentIndex = run.step;
    // A stored nested step that is out of range falls back to 0 within the stored step.
    nestedContentIndex = run.nestedStep >= 0 && run.nestedStep < NestedCount(run.step) ? run.nestedStep : 0;
    SetUpNestedSteps(currentContentIndex);
    ShowStep(currentContentIndex, nestedContentIndex);
    return true;
}
