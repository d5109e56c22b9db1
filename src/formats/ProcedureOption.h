#pragma once

#include <string>
#include <vector>

#include "formats/ProcedureOptionData.h"

// One option of a procedure entry: the sequences that follow the entry when it is chosen.
struct ProcedureOption {
    std::string optionId;    // not read by the player
    std::string optionName;  // not read by the player
    std::vector<ProcedureOptionData> optionSeqList;

    template <class V>
    void Fields(V& v) {
        v("optionId", optionId);
        v("optionName", optionName);
        v("optionSeqList", optionSeqList);
    }
};
