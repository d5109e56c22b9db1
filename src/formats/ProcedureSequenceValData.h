#pragma once

#include <string>
#include <vector>

#include "formats/ProcedureOption.h"

// One entry of a procedure's sequence list, in removal order.
struct ProcedureSequenceValData {
    // The name the user's option choice for this entry is stored under (the sequence's display
    // name in a well-formed file).
    std::string sequenecName;
    int sequenceId = 0;
    bool isOptional = false;                     // not read by the player
    bool isOption = false;                       // not read by the player
    std::vector<ProcedureOption> optionSeqList;  // empty when the entry offers no options

    template <class V>
    void Fields(V& v) {
        v("sequenecName", sequenecName);
        v("sequenceId", sequenceId);
        v("isOptional", isOptional);
        v("isOption", isOption);
        v("optionSeqList", optionSeqList);
    }
};
