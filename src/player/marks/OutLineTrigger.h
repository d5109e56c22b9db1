#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"

// Moves an outline along a list of objects, one per call of HighLightModel: the outline leaves the
// object highlighted before and goes to the next one. After the last object the next call takes
// the outline off it and the walk is over: further calls change nothing. Empty entries are
// stepped over as if highlighted, so the walk keeps its pace.
class OutLineTrigger : public Behaviour {
    FX_COMPONENT(OutLineTrigger)
public:
    std::vector<Ref<GameObject>> gm;
    int id = 0;  // the next object to highlight

    void HighLightModel();

    template <class V>
    void Fields(V& v) {
        v("gm", gm);
    }
};
