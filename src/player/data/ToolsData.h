#pragma once

#include "engine/GameObject.h"
#include "formats/ToolsName.h"

// A tool and the scene object that pictures it.
struct ToolsData {
    ToolsName toolName = ToolsName::Philps0;
    Ref<GameObject> toolRef;

    template <class V>
    void Fields(V& v) {
        v("toolName", toolName);
        v("toolRef", toolRef);
    }
};
