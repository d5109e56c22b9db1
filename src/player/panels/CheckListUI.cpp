/*
 * Keeps completeness as a comparison: loading fixes how many leading boxes count, and
 * UpdateCheckList recounts the ticks from the toggles on each call, so no running total can go
 * stale.
 */
#include "player/panels/CheckListUI.h"

#include <algorithm>
#include <cstddef>

void CheckListUI::ResetCheckList() {
    currentCount = 0;
    for (const ToggleRefHolder& box : checkList)
        if (Toggle* t = box.toggleRef.get()) t->SetIsOnWithoutNotify(false);
}

void CheckListUI::Load_CheckList(const std::optional<std::vector<std::string>>& checkListData) {
    ResetCheckList();
    if (!checkListData) {
        checkListCount = static_cast<int>(checkList.size());
        return;
    }
    // A label beyond the last box has no box to tick; counting it would keep the list from ever
    // being complete.
    checkListCount = static_cast<int>(std::min(checkListData->size(), checkList.size()));
    // With 3 boxes, 2 labels show boxes 0 and 1 and hide box 2; 5 labels show all three and count
    // 3.
    for (std::size_t i = 0; i < checkList.size(); ++i)
        if (GameObject* g = checkList[i].obj.get()) g->SetActive(static_cast<int>(i) < checkListCount);
}

// A list that counts no boxes is complete at once, as 0 equals 0. A counted box without a toggle
// is never ticked, so it keeps the list incomplete.
bool CheckListUI::UpdateCheckList() const {
    int ticked = 0;
    for (std::size_t i = 0; i < checkList.size() && static_cast<int>(i) < checkListCount; ++i)
        if (const Toggle* t = checkList[i].toggleRef.get(); t && t->isOn()) ++ticked;
    return ticked == checkListCount;
}

void CheckListUI::ActivateToggle(int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= checkList.size()) return;
    if (Toggle* t = checkList[i].toggleRef.get()) t->SetIsOn(true);
}
