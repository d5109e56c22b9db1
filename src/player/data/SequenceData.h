#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Texture.h"
#include "formats/SequenceNames.h"
#include "player/data/Content.h"

// One variant of a sequence, chosen on the option panel.
struct OptionsSequenceData {
    std::string sequenceNameVal;  // display name, from the module data file
    std::shared_ptr<Sprite> subSequenceSpr;
    SequenceNames sequenceName = SequenceNames::LockTarget;  // the sequence whose content it plays

    template <class V>
    void Fields(V& v) {
        v("sequenceNameVal", sequenceNameVal);
        v("subSequenceSpr", subSequenceSpr);
        v("sequenceName", sequenceName);
    }
};

// One sequence in one direction, as the module scene configures it; the merge of the module data
// file writes its texts (sequenceNameVal, tagVal, step texts), sequenceID, isoptional and clip URLs.
struct SequenceData {
    std::string sequenceNameVal;
    int sequenceID = 0;
    SequenceNames sequenceName = SequenceNames::LockTarget;  // key in the data source
    std::string tagVal;
    std::vector<Content> contentList;  // the steps, in order
    Ref<GameObject> procedureObj;      // model-target object, or none
    bool isDepthMaskEnable = false;
    Ref<GameObject> depthMaskObj;
    Ref<GameObject> outerLineObj;
    std::string sequenceClipUrl;
    bool isOptionsSequenceAvailable = false;
    std::vector<OptionsSequenceData> optionsequenceList;
    bool isDifferentDatabaseAvailable = false;  // each step has its own model-target object
    bool isoptional = false;

    template <class V>
    void Fields(V& v) {
        v("sequenceNameVal", sequenceNameVal);
        v("sequenceID", sequenceID);
        v("sequenceName", sequenceName);
        v("tagVal", tagVal);
        v("contentList", contentList);
        v("procedureObj", procedureObj);
        v("isDepthMaskEnable", isDepthMaskEnable);
        v("depthMaskObj", depthMaskObj);
        v("outerLineObj", outerLineObj);
        v("sequenceClipUrl", sequenceClipUrl);
        v("isOptionsSequenceAvailable", isOptionsSequenceAvailable);
        v("optionsequenceList", optionsequenceList);
        v("isDifferentDatabaseAvailable", isDifferentDatabaseAvailable);
        v("isoptional", isoptional);
    }
};
