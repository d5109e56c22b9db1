#pragma once

#include <string>
#include <vector>

#include "formats/ProcedureModuleData.h"
#include "formats/ProcedureSequenceData.h"

// One language block of a module data file.
struct LanguageSelectionData {
    std::string languageName;  // not read by the player
    int languageId = 0;        // the language manager's ids; 0 is English
    std::vector<ProcedureSequenceData> sequenceList;
    std::vector<ProcedureModuleData> procedureList;  // display order

    template <class V>
    void Fields(V& v) {
        v("languageName", languageName);
        v("languageId", languageId);
        v("sequenceList", sequenceList);
        v("procedureList", procedureList);
    }
};
