#pragma once

#include "engine/Component.h"

// Only forward-declared here: the split component macro lets a header hold Ref<T> fields to types
// it does not include. The source file that defines the copy and the remap includes them.
class ForwardRefTarget;

class ForwardRefHolder : public Behaviour {
    FX_COMPONENT_DECLARE(ForwardRefHolder)
public:
    Ref<ForwardRefTarget> target;
    std::vector<Ref<ForwardRefTarget>> others;
    int count = 0;

    template <class V>
    void Fields(V& v) {
        v("target", target);
        v("others", others);
        v("count", count);
    }
};
