#pragma once

#include <string>
#include <vector>

#include "formats/SequenceStepsData.h"

// The texts and clip names of one sequence in one language, both directions.
struct ProcedureSequenceData {
    std::string sequneceName;  // display name
    int sequenceId = 0;        // 1 to 89 for the known sequences
    std::string tagName;
    std::vector<SequenceStepsData> removeStepList;
    std::vector<SequenceStepsData> installStepList;
    std::string removeVideoURl;        // clip name of the removal video
    std::string installVideoURl;       // clip name of the installation video
    bool isOptional = false;           // the sequence may be skipped
    bool isOptional_Sequence = false;  // the sequence offers variants, named in optionSequenceList
    std::vector<std::string> optionSequenceList;

    template <class V>
    void Fields(V& v) {
        v("sequneceName", sequneceName);
        v("sequenceId", sequenceId);
        v("tagName", tagName);
        v("removeStepList", removeStepList);
        v("installStepList", installStepList);
        v("removeVideoURl", removeVideoURl);
        v("installVideoURl", installVideoURl);
        v("isOptional", isOptional);
        v("isOptional_Sequence", isOptional_Sequence);
        v("optionSequenceList", optionSequenceList);
    }
};
