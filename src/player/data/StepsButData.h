#pragma once

#include <string>

#include "engine/GameObject.h"
#include "formats/SequenceSteps.h"

// One step button of the step screen's row: the step kind it stands for and its object, which
// carries a StepsButton.
struct StepsButData {
    SequenceSteps stepsInfo = SequenceSteps::Initial;
    Ref<GameObject> butObj;
    std::string stepName;  // a label for the scene's author; the player does not read it

    template <class V>
    void Fields(V& v) {
        v("stepsInfo", stepsInfo);
        v("butObj", butObj);
        v("stepName", stepName);
    }
};
