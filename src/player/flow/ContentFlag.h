#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "formats/StepType.h"

// Flags on step content: labels whose text comes from the module data. The merge of the module
// data calls GenerateTag with the step's flag text; it takes the template of the flag's kind and
// size from TagManager and puts one copy under each anchor of flagContentObjList that is not empty,
// at the anchor's origin, turned by the scene's tag tilt, and writes the text into every text widget
// of the flag. With isManualGenerate the flags were placed by hand: each anchor's first child is its
// flag and receives the text; nothing is copied.
//
// The merge may reach one flag more than once (a content object shared by a sequence's removal and
// installation records, a scene merged again): a later call rewrites the text of the flag it built
// under each anchor instead of stacking a second one on it.
class ContentFlag : public Behaviour {
    FX_COMPONENT(ContentFlag)
public:
    StepType stepType = StepType::Screw;
    TagType tagType = TagType::Small;
    std::vector<Ref<GameObject>> flagContentObjList;
    Ref<GameObject> flagPrefab;  // the template in use
    Ref<GameObject> flagObj;     // the flag built or found last
    bool isManualGenerate = false;

    void GenerateTag(const std::string& text);
    // Every text widget under flagObj, shown or hidden, shows `text`.
    void UpdateFlagTxt(const std::string& text);

    template <class V>
    void Fields(V& v) {
        v("stepType", stepType);
        v("tagType", tagType);
        v("flagContentObjList", flagContentObjList);
        v("isManualGenerate", isManualGenerate);
    }

private:
    // The flag this component built under each anchor.
    std::map<const GameObject*, Ref<GameObject>> built_;
};
