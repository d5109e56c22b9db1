#pragma once

#include "engine/Component.h"

// Clips the drawing and hit testing of its object's descendants to its rectangle.
class RectMask2D : public Behaviour {
    FX_COMPONENT(RectMask2D)
public:
    template <class V>
    void Fields(V&) {}
};
