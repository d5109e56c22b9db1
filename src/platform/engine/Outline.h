#pragma once

#include "core/Math.h"
#include "engine/Component.h"

// The outline effect: a ring of `outlineColor`, `outlineWidth` pixels wide, drawn around the
// visible parts of the meshes of its object and of the object's descendants. Removing it (destroying
// the component) or disabling it takes the ring away. Nearer objects cover the ring as they cover the
// meshes it surrounds.
class Outline : public Behaviour {
    FX_COMPONENT(Outline)
public:
    // The accent colour of the app's palette and a ring that reads at arm's length.
    Color outlineColor = Color::FromHex(0xF2A900);
    float outlineWidth = 4;

    template <class V>
    void Fields(V& v) {
        v("outlineColor", outlineColor);
        v("outlineWidth", outlineWidth);
    }
};
