#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "formats/StepType.h"

// Tags on step content: when the component starts (its object first becomes active, which is when
// its step is first shown) it takes the template of its kind and size from TagManager and puts one
// copy under each anchor of tagContentObjList, at the anchor's origin, turned by the scene's tag
// tilt. Tags placed by hand (isManualGenerate) are left as they are. The copies stay with their
// anchors for the life of the module scene and show and hide with the step content around them.
class ContentTag : public Behaviour {
    FX_COMPONENT(ContentTag)
public:
    StepType stepType = StepType::Screw;
    TagType tagType = TagType::Small;
    std::vector<Ref<GameObject>> tagContentObjList;
    bool isManualGenerate = false;
    // The template in use, taken from TagManager at start.
    Ref<GameObject> tagPrefab;

    template <class V>
    void Fields(V& v) {
        v("stepType", stepType);
        v("tagType", tagType);
        v("tagContentObjList", tagContentObjList);
        v("isManualGenerate", isManualGenerate);
    }

protected:
    void Start() override;
};

// The tilt of step markers about the x axis: the module scene's ProcedureDataSource.tiltAngle
// (through the player when it has merged one), 0 when there is none.
float MarkerTiltAngle();
