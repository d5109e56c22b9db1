#pragma once

// The component types module scene files may name, registered as the app registers them.
#include "engine/ComponentRegistry.h"
#include "player/scene/PlayerComponents.h"
#include "ui/UIComponents.h"

namespace fuzzing {

inline const ComponentRegistry& ModuleSceneRegistry() {
    static const ComponentRegistry registry = [] {
        ComponentRegistry r;
        RegisterEngineComponents(r);
        RegisterUIComponents(r);
        RegisterPlayerComponents(r);
        return r;
    }();
    return registry;
}

}  // namespace fuzzing
