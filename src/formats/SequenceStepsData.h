#pragma once

#include <string>
#include <vector>

// One step of a sequence; a step may hold nested steps of the same shape.
struct SequenceStepsData {
    std::string stepName;  // not read by the player
    std::string stepTxt;   // short title, shown in capitals
    std::string stepInforTxt;
    // Not read: the caution shows whenever caustionTxt is not empty.
    bool isCaustionAvailable = false;
    std::string caustionTxt;
    std::string flagTxt;
    std::string stepURl;  // clip name: no directory, no extension
    bool isNestedStep = false;
    std::vector<SequenceStepsData> nestedStepList;

    template <class V>
    void Fields(V& v) {
        v("stepName", stepName);
        v("stepTxt", stepTxt);
        v("stepInforTxt", stepInforTxt);
        v("isCaustionAvailable", isCaustionAvailable);
        v("caustionTxt", caustionTxt);
        v("flagTxt", flagTxt);
        v("stepURl", stepURl);
        v("isNestedStep", isNestedStep);
        v("nestedStepList", nestedStepList);
    }
};
