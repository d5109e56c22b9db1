#pragma once

#include <vector>

#include "engine/Component.h"
#include "player/data/ProcedureData.h"

// The module scene's procedures (replaced by the merge of the module data file when the file
// lists any), the procedure panel's pictures and cards, and the tilt of step tags.
class ProcedureDataSource : public Behaviour {
    FX_COMPONENT(ProcedureDataSource)
public:
    std::vector<ProcedureData> procedureList;
    ProcedureUIData procedureUI;
    float tiltAngle = 0;  // degrees about the x axis

    template <class V>
    void Fields(V& v) {
        v("procedureList", procedureList);
        v("procedureUI", procedureUI);
        v("tiltAngle", tiltAngle);
    }
};
