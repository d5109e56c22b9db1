#pragma once

#include "engine/Component.h"

// Marks step content that carries its own tag texts: on a tagged step the player writes the tag
// into the content's text widgets and leaves the shared tag object hidden.
class ContentTextTag : public Behaviour {
    FX_COMPONENT(ContentTextTag)
public:
    template <class V>
    void Fields(V&) {}
};
