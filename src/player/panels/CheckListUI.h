#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "player/panels/ToggleRefHolder.h"

// A list of check boxes that is complete when every counted box is ticked; shared by the safety
// precautions and the option choice panels.
class CheckListUI : public Behaviour {
    FX_COMPONENT(CheckListUI)
public:
    std::vector<ToggleRefHolder> checkList;
    int checkListCount = 0;  // how many boxes, from the first, count
    int currentCount = 0;

    // Unticks every box. The change is not reported: whoever resets a list sets its own state.
    void ResetCheckList();
    // Resets, then counts the boxes: with labels, as many as there are labels, showing exactly
    // those boxes (the label texts are not written; labels beyond the last box do not count);
    // without, every box, visibility unchanged.
    void Load_CheckList(const std::optional<std::vector<std::string>>& checkListData = std::nullopt);
    // True when every counted box is ticked.
    bool UpdateCheckList() const;
    // Ticks box i as a user would, so its value-change binding runs.
    void ActivateToggle(int i);

    template <class V>
    void Fields(V& v) {
        v("checkList", checkList);
        v("checkListCount", checkListCount);
        v("currentCount", currentCount);
    }
};
