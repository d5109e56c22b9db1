#pragma once

#include "engine/GameObject.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

// One check box of a check list: its object, toggle and label.
struct ToggleRefHolder {
    Ref<GameObject> obj;
    Ref<Toggle> toggleRef;
    Ref<Text> labelName;

    template <class V>
    void Fields(V& v) {
        v("obj", obj);
        v("toggleRef", toggleRef);
        v("labelName", labelName);
    }
};
