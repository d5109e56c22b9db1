#pragma once

#include "core/Math.h"
#include "engine/Component.h"

// A drop shadow under its object's graphic: drawn by the renderer as the graphic's shape (with
// its corner radius) in effectColor, moved by effectDistance (canvas units, y up) and softened
// by blurRadius. Data only; it does not take part in layout or hit testing.
class Shadow : public Behaviour {
    FX_COMPONENT(Shadow)
public:
    Color effectColor{0, 0, 0, 0.25f};
    Vector2 effectDistance{0, -6};
    float blurRadius = 12;

    template <class V>
    void Fields(V& v) {
        v("effectColor", effectColor);
        v("effectDistance", effectDistance);
        v("blurRadius", blurRadius);
    }
};
