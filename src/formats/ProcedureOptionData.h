#pragma once

#include <string>

// One sequence inserted into a procedure's flow when an option is chosen.
struct ProcedureOptionData {
    std::string sequenecName;  // not read by the player
    int sequenceId = 0;        // id of the inserted sequence
    bool isOptional = false;   // not read by the player

    template <class V>
    void Fields(V& v) {
        v("sequenecName", sequenecName);
        v("sequenceId", sequenceId);
        v("isOptional", isOptional);
    }
};
