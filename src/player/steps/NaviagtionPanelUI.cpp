/*
 * Shows the sequences of the current flow as a strip of cards and opens the selected one.
 * LoadPreview takes the selection from ControlFlowUI, fits the cards to the manager's
 * currentSequenceList and refreshes highlight, arrows and texts; SelectionUpdate repeats the
 * highlight and arrow part for a new selection. The highlight update writes the selection back to
 * ControlFlowUI and to the manager's currentSequenceData, which keeps the step screen in line with
 * this panel. A selection one past the last sequence is valid and stands for a finished flow.
 */
#include "player/steps/NaviagtionPanelUI.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "engine/Time.h"
#include "formats/LanguageEnum.h"
#include "localisation/LanguageTextHolder.h"
#include "player/flow/ControlFlowManager.h"
#include "player/steps/ControlFlowUI.h"
#include "player/steps/ProcedurePanelSwitcher.h"
#include "player/steps/SequeenceNaviagtionCallBack.h"
#include "player/video/NavigationVideoPlayer.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

FX_COMPONENT_DEFINE(NaviagtionPanelUI)

namespace {

// Fewer sequences than this centre the strip; more start it at the left edge.
constexpr int kCentredBelow = 5;
// More sequences than this need the scroll arrows.
constexpr int kArrowsAbove = 6;
// Movement speed: a whole card pitch in 1/5 second.
constexpr float kMovementRate = 5.0f;

void SwitchTo(PanelNameEnum panel) {
    if (ProcedurePanelSwitcher* pm = ProcedurePanelSwitcher::Current()) pm->SwitchPanels(panel);
}

void SetText(const Ref<Text>& ref, const std::string& text) {
    if (Text* t = ref.get()) t->text = text;
}

void Show(const Ref<GameObject>& ref, bool shown) {
    if (GameObject* o = ref.get()) o->SetActive(shown);
}

// Null when the object is gone or carries no card component; the highlight code skips such
// entries.
SequeenceNaviagtionCallBack* CardOf(const Ref<GameObject>& ref) {
    GameObject* o = ref.get();
    return o ? o->GetComponent<SequeenceNaviagtionCallBack>() : nullptr;
}

// Gives null for an index outside the flow, so callers can ask for the entry before the first (-1)
// or after the last without testing the range themselves.
SequenceData* SequenceAt(int index) {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    if (!player || index < 0 || static_cast<std::size_t>(index) >= player->currentSequenceList.size())
        return nullptr;
    return player->currentSequenceList[static_cast<std::size_t>(index)];
}

}  // namespace

// A missing manager counts as a flow without sequences, which LoadPreview shows as the empty
// state.
int NaviagtionPanelUI::SequenceCount() const {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    return player ? static_cast<int>(player->currentSequenceList.size()) : 0;
}

// Waiting for the end of the frame lets the caller finish its changes to the flow and selection
// before the cards are built from them.
Task NaviagtionPanelUI::Load_ProcedurePreviewPanel() {
    co_await EndOfFrame{};
    LoadPreview();
}

// Cards are only ever added; LoadPreview hides the surplus when a later flow is shorter. With
// three cards and a count of 5 it adds SequenceCard_3 and SequenceCard_4.
void NaviagtionPanelUI::GrowCards(int count) {
    GameObject* strip = navigationContent.get();
    GameObject* original = navigationPrefab.get();
    if (!strip || !original) return;
    Ref<NaviagtionPanelUI> self(this);
    while (static_cast<int>(naviagationObjList.size()) < count) {
        GameObject* copy = Instantiate(*original, strip);
        // The list would not grow after a failed copy, so going on could repeat this loop without
        // end.
        if (!copy) return;
        copy->name = "SequenceCard_" + std::to_string(naviagationObjList.size());
        auto* card = copy->GetComponent<SequeenceNaviagtionCallBack>();
        if (card) card->naviagtionPanelRef = self;
        // Listeners are not copied with the template; the copy's button is bound here.
        if (auto* button = copy->GetComponent<Button>()) {
            // The listener can outlast this call, so it keeps a Ref and checks it on each click
            // instead of holding the raw pointer.
            Ref<SequeenceNaviagtionCallBack> cardRef(card);
            button->onClick.AddListener([cardRef] {
                if (SequeenceNaviagtionCallBack* c = cardRef.get()) c->SequenceNaviagation();
            });
        }
        naviagationObjList.emplace_back(copy);
    }
}

void NaviagtionPanelUI::LoadPreview() {
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::NavigationPanel);
    // Read before the highlight update below, which writes the selection back into the same index.
    if (ControlFlowUI* ui = ControlFlowUI::Instance.get())
        currentSequenceSelectionIndex = ui->currentSequenceIndex;

    const int count = SequenceCount();
    GrowCards(count);
    // Goes over all the cards, not just the first `count`, so that those left from a longer flow
    // are hidden.
    for (std::size_t i = 0; i < naviagationObjList.size(); ++i) {
        GameObject* obj = naviagationObjList[i].get();
        if (!obj) continue;
        const bool shown = static_cast<int>(i) < count;
        obj->SetActive(shown);
        if (!shown) continue;
        if (SequeenceNaviagtionCallBack* card = obj->GetComponent<SequeenceNaviagtionCallBack>())
            card->LoadUI(true, static_cast<int>(i), count, SequenceAt(static_cast<int>(i))->sequenceNameVal);
    }

    // With four sequences the pivot is 0.5 and the strip spreads to both sides; from five on it is
    // 0 and the strip extends to the right.
    if (GameObject* strip = navigationContent.get())
        if (auto* rt = strip->GetComponent<RectTransform>())
            rt->pivot = Vector2{count < kCentredBelow ? 0.5f : 0.0f, 1.0f};

    UpdateNaviagationHighLight();
    Check_ArrowActiveState();
    const bool empty = count == 0;
    Show(noStepsObj, empty);
    Show(sequenceOpenButObj, !empty);
    Show(procedureTypeChangeButObj, !empty);

    ControlFlowManager* player = ControlFlowManager::Instance.get();
    // The button offers the opposite of the current direction, so a removal flow reads "Install
    // Part". Without a manager the flow is treated as a removal.
    const bool removal = player ? player->isRemovalEnabled : true;
    SetText(procedureTypeChangeTxt, removal ? "Install Part" : "Remove Part");
    if (Image* icon = procedureTypeImg.get()) icon->sprite = removal ? installPartSpr : removePartSpr;
}

// The index is stored first because both calls below read it from the member.
void NaviagtionPanelUI::SelectionUpdate(int index) {
    currentSequenceSelectionIndex = index;
    Check_ArrowActiveState();
    UpdateNaviagationHighLight();
}

void NaviagtionPanelUI::UpdateNaviagationHighLight() {
    NavigationVideoPlayer* clip = procedureCustomPlayer.get();
    if (clip) clip->StopVideo();
    // Every card is put back to the normal look first, so the card selected before need not be
    // remembered.
    for (const Ref<GameObject>& ref : naviagationObjList)
        if (SequeenceNaviagtionCallBack* card = CardOf(ref)) {
            card->Change_Naviagation_Highlight(normalColor);
            card->change_Sequnece_Highlight(highLightColor);
        }
    const int selection = currentSequenceSelectionIndex;
    if (selection >= 0 && static_cast<std::size_t>(selection) < naviagationObjList.size())
        if (SequeenceNaviagtionCallBack* card =
                CardOf(naviagationObjList[static_cast<std::size_t>(selection)])) {
            card->Change_Naviagation_Highlight(highLightColor);
            card->change_Sequnece_Highlight(Color::white());
        }

    if (ControlFlowUI* ui = ControlFlowUI::Instance.get()) ui->currentSequenceIndex = selection;
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    SequenceData* selected = SequenceAt(selection);
    // A selection past the end of the flow (after its last sequence) has no record to put on show.
    if (player && selected) player->currentSequenceData = selected;
    // Runs after currentSequenceData has been set, because SelectedClipUrl may call
    // Assign_SequenceData on the manager; ContinueRun keeps the same order. Without a selected
    // record the clip stays stopped.
    if (clip && selected) clip->PlayProcedureVideo(SelectedClipUrl());

    // For selection 0 this asks for -1 and hides the back button. After a finished flow of four
    // the selection is 4, so the text names sequence 3 and the next text reads "Procedure End".
    if (SequenceData* previous = SequenceAt(selection - 1)) {
        Show(sequencePrevButObj, true);
        SetText(currentSequenceTxt, previous->sequenceNameVal);
    } else {
        Show(sequencePrevButObj, false);
    }
    SetText(nextSequenceTxt, selected ? selected->sequenceNameVal : "Procedure End");
}

// More than a getter: for a sequence with options it also has the manager assign the chosen
// variant, whose clip is then returned.
std::string NaviagtionPanelUI::SelectedClipUrl() {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    SequenceData* selected = SequenceAt(currentSequenceSelectionIndex);
    if (!player || !selected) return "";
    // The list is tested along with the flag, since a flagged sequence with an empty list has no
    // entry to index and uses its own clip.
    if (!selected->isOptionsSequenceAvailable || selected->optionsequenceList.empty())
        return selected->sequenceClipUrl;
    // The variant the run plays for this sequence: its own stored choice, not the choice last made
    // for some other sequence.
    const int option = player->ChosenOption(selected->sequenceNameVal, selected->optionsequenceList.size());
    SequenceData* shown = player->Assign_SequenceData(
        selected->optionsequenceList[static_cast<std::size_t>(option)].sequenceName);
    return shown ? shown->sequenceClipUrl : "";
}

// Arrows need at least seven sequences. With seven, the previous arrow is hidden at selection 0
// and the next arrow at 6.
void NaviagtionPanelUI::Check_ArrowActiveState() {
    const int count = SequenceCount();
    const bool scrolls = count > kArrowsAbove;
    Show(navPrevArrowButObj, scrolls && currentSequenceSelectionIndex != 0);
    Show(navNextArrowButObj, scrolls && currentSequenceSelectionIndex != count - 1);
}

void NaviagtionPanelUI::Navigation_MovementController(bool isFrwd) {
    StartCoroutine(NavigationMovement(isFrwd));
}

Task NaviagtionPanelUI::NavigationMovement(bool isFroward) {
    GameObject* strip = navigationContent.get();
    GameObject* card = navigationPrefab.get();
    RectTransform* rt = strip ? strip->GetComponent<RectTransform>() : nullptr;
    RectTransform* cardRt = card ? card->GetComponent<RectTransform>() : nullptr;
    if (!rt || !cardRt) co_return;
    const float start = rt->anchoredPosition.x;
    const float w = cardRt->rect().width;
    // Going forward moves the strip left: from x 0 with a card 200 wide it ends at -200, and going
    // back from there returns it to 0.
    const float end = isFroward ? start - w : start + w;
    float t = 0;
    while (t < 1) {
        // Scaled by frame time, so the duration does not depend on the frame rate: a frame of 0.05
        // s adds 0.25, and four such frames complete the move.
        t += kMovementRate * Time::deltaTime();
        // Computed from the fixed start, with t capped at 1, so the strip lands exactly on `end`
        // even when the last frame overshoots. The y value is read again each time and left
        // unchanged.
        rt->anchoredPosition = Vector2{start + (end - start) * std::min(t, 1.0f), rt->anchoredPosition.y};
        co_await EndOfFrame{};
    }
}

// An empty flow goes back to the procedure panel, the first sequence goes back to the safety
// panel, and any later selection opens the sequence before it.
void NaviagtionPanelUI::LeftArrowBut() {
    if (SequenceCount() == 0) {
        SwitchTo(PanelNameEnum::ProcedurePanel);
        return;
    }
    if (currentSequenceSelectionIndex <= 0) {
        SwitchTo(PanelNameEnum::SafetyPrecausionPanel);
        return;
    }
    // The sequence before the selection starts on the step screen. Starting it here while this
    // panel stays on show would run its steps unseen behind the panel, so the run's index steps
    // back and the step screen is shown; its load starts the sequence.
    ControlFlowUI* ui = ControlFlowUI::Instance.get();
    if (!ui) return;
    // Only the step screen's index moves here; this panel picks it up the next time LoadPreview
    // runs.
    ui->currentSequenceIndex = currentSequenceSelectionIndex - 1;
    SwitchTo(PanelNameEnum::SequenceContentPanel);
}

void NaviagtionPanelUI::RightArrowBut() {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    // A flow without sequences (or a selection past its end) has nothing to open.
    if (!player || !SequenceAt(currentSequenceSelectionIndex) || !player->currentSequenceData) return;
    // A sequence flagged as having options opens the selection panel first; any other goes
    // straight to the step screen.
    SwitchTo(player->currentSequenceData->isOptionsSequenceAvailable ? PanelNameEnum::ComponetSelectionPanel
                                                                     : PanelNameEnum::SequenceContentPanel);
}

void NaviagtionPanelUI::ProcedureMenuBut() {
    SwitchTo(PanelNameEnum::ProcedurePanel);
}

// Both indices are cleared because LoadPreview copies the one in ControlFlowUI over the one here,
// and an old position need not exist in the other direction's list. The direction is flipped
// before SetCurrentSequencList is called with it, and the cards are rebuilt last.
void NaviagtionPanelUI::ProcedureTypeChangeBut() {
    if (ControlFlowUI* ui = ControlFlowUI::Instance.get()) ui->currentSequenceIndex = 0;
    currentSequenceSelectionIndex = 0;
    if (ControlFlowManager* player = ControlFlowManager::Instance.get()) {
        player->isRemovalEnabled = !player->isRemovalEnabled;
        player->SetCurrentSequencList(player->isRemovalEnabled);
    }
    Reset_NaviagationBar();
    StartCoroutine(Load_ProcedurePreviewPanel());
}

void NaviagtionPanelUI::DetailsBut() {}

// Undoes the scrolling done by the arrows; ControlFlowUI::InstallBut also calls it when it selects
// the first sequence.
void NaviagtionPanelUI::Reset_NaviagationBar() {
    if (GameObject* strip = navigationContent.get())
        if (auto* rt = strip->GetComponent<RectTransform>()) rt->anchoredPosition = Vector2{0, 0};
}
