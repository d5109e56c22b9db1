#pragma once

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "formats/SequenceSteps.h"

// One step of a sequence in the module scene (nested steps are steps too). The scene gives the
// objects and flags; the merge of the module data file writes the texts and clip URLs.
struct Content {
    SequenceSteps stepsInfo = SequenceSteps::Initial;
    std::string stepInfoVal;  // instruction text
    Ref<GameObject> contentObj;
    Ref<GameObject> extraContent;
    bool isTag = false;                 // the sequence's tag is shown on this step
    bool isOuterLineAvailable = false;  // the sequence's outline is shown on this step
    bool isCaustionAvailable = false;   // set by the merge: the caution text is not empty
    std::string caustionTxt;
    std::string stepTxt;  // step title
    std::string contentClipURL;
    std::string flagTxt;
    bool isNestedStepsAvailable = false;
    std::vector<Content> nestedContentList;
    // The step's own model-target object, for sequences whose steps each have one.
    Ref<GameObject> procedureObj;

    template <class V>
    void Fields(V& v) {
        v("stepsInfo", stepsInfo);
        v("stepInfoVal", stepInfoVal);
        v("contentObj", contentObj);
        v("extraContent", extraContent);
        v("isTag", isTag);
        v("isOuterLineAvailable", isOuterLineAvailable);
        v("isCaustionAvailable", isCaustionAvailable);
        v("caustionTxt", caustionTxt);
        v("stepTxt", stepTxt);
        v("contentClipURL", contentClipURL);
        v("flagTxt", flagTxt);
        v("isNestedStepsAvailable", isNestedStepsAvailable);
        v("nestedContentList", nestedContentList);
        v("procedureObj", procedureObj);
    }
};
