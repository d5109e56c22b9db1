/*
 * Lays out the numbered sub-step markers and colours them in two stages. Activate_NestedButPanel
 * comes first: it stores the family colour, grows the row to the step's count, then numbers,
 * paints and places the markers. UpdateSelectedButUI repaints the same markers as the run
 * advances, relying on the stored colour.
 */
#include "player/steps/NestedButManager.h"

#include <cstddef>
#include <string>

#include "player/steps/ControlFlowUI.h"
#include "player/steps/NestedButton.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"

namespace {

// The family of a step kind: 0 latch, 1 screw, 2 cable, 3 pull; -1 for the rest.
int FamilyOf(SequenceSteps kind) {
    switch (kind) {
        case SequenceSteps::Latch:
        case SequenceSteps::Latch2:
        case SequenceSteps::Latch3:
            return 0;
        case SequenceSteps::Screw:
        case SequenceSteps::Screw2:
        case SequenceSteps::Screw3:
            return 1;
        case SequenceSteps::Cable:
        case SequenceSteps::Cable2:
        case SequenceSteps::Cable3:
            return 2;
        case SequenceSteps::Pull:
        case SequenceSteps::Pull2:
        case SequenceSteps::Pull3:
            return 3;
        default:
            return -1;
    }
}

void Paint(GameObject* button, Color color) {
    if (!button) return;
    if (auto* marker = button->GetComponent<NestedButton>())
        if (Image* img = marker->butImg.get()) img->color = color;
}

}  // namespace

void NestedButManager::ActiveStatus_NestedPanel(bool status) {
    if (GameObject* row = nestedParent.get()) row->SetActive(status);
}

Color NestedButManager::GetButtonColor(SequenceSteps stepKind) const {
    const int family = FamilyOf(stepKind);
    // With three colours in the list, a Pull step (family 3) fails the size test and gets white
    // instead of reading past the end.
    if (family < 0 || static_cast<std::size_t>(family) >= colorList.size()) return Color::white();
    return colorList[static_cast<std::size_t>(family)];
}

void NestedButManager::GrowButtons(int count) {
    GameObject* original = buttonList.empty() ? nullptr : buttonList.front().get();
    GameObject* row = nestedParent.get();
    // The first marker is the template, so an empty or dead first entry means the row cannot grow.
    if (!original) return;
    if (!row) row = original->parent();
    while (static_cast<int>(buttonList.size()) < count) {
        GameObject* copy = Instantiate(*original, row);
        // Stopping here matters: without a new entry the list would never reach the count and the
        // loop would not end.
        if (!copy) return;
        // The size is read before the append, so the fifth marker is named NestedBut_4 although it
        // shows 5.
        copy->name = "NestedBut_" + std::to_string(buttonList.size());
        buttonList.emplace_back(copy);
    }
}

void NestedButManager::Activate_NestedButPanel(SequenceSteps stepKind, int totalCount) {
    currentHighLightColor = GetButtonColor(stepKind);
    GrowButtons(totalCount);
    // The walk covers the whole list, not just the count, so markers left over from a longer step
    // get hidden.
    for (std::size_t i = 0; i < buttonList.size(); ++i) {
        GameObject* button = buttonList[i].get();
        if (!button) continue;
        const bool shown = static_cast<int>(i) < totalCount;
        button->SetActive(shown);
        if (!shown) continue;
        Paint(button, currentHighLightColor);
        if (auto* marker = button->GetComponent<NestedButton>())
            marker->UpdateButTxt(static_cast<int>(i) + 1);
    }
    // The row moves under the button of the step on show.
    if (ControlFlowUI* ui = ControlFlowUI::Instance.get())
        if (GameObject* row = nestedParent.get())
            ui->SetNestedParentPosition(row->GetComponent<RectTransform>());
}

void NestedButManager::UpdateSelectedButUI(int index) {
    // An index of 2 paints markers 1 and 2 as done; an index of 0 returns the whole row to the
    // family colour.
    for (std::size_t i = 0; i < buttonList.size(); ++i)
        Paint(buttonList[i].get(), static_cast<int>(i) < index ? selecetedColor : currentHighLightColor);
}
