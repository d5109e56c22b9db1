#pragma once

#include <string>
#include <vector>

#include "formats/ProcedureSequenceValData.h"

// One procedure of a module data file.
struct ProcedureModuleData {
    std::string procedureName;                            // display name
    int procedureId = 0;                                  // the procedure's ProcedureNames value
    int procedureOrderId = 0;                             // not read by the player
    int totalSequeceCount = 0;                            // not read by the player
    std::vector<ProcedureSequenceValData> sequnenceList;  // removal order

    template <class V>
    void Fields(V& v) {
        v("procedureName", procedureName);
        v("procedureId", procedureId);
        v("procedureOrderId", procedureOrderId);
        v("totalSequeceCount", totalSequeceCount);
        v("sequnenceList", sequnenceList);
    }
};
