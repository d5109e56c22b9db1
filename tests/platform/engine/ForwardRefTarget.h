/*
 * A minimal component that exists to be the target of references.
 */
#pragma once

#include "engine/Component.h"

class ForwardRefTarget : public Component {
    FX_COMPONENT(ForwardRefTarget)
public:
    int tag = 0;
};
