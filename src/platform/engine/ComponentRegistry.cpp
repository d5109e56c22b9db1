/*
 * Finds scene-file component types by name, lists the names, and holds the process-wide registry
 * into which RegisterEngineComponents can put the engine's own types.
 */
#include "engine/ComponentRegistry.h"

#include "engine/Camera.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/Outline.h"

const ComponentRegistry::Entry* ComponentRegistry::Find(std::string_view typeName) const {
    // The transparent comparator lets the map search by string_view without building a string. Map
    // nodes do not move, so the returned pointer stays good while other types are registered.
    auto it = entries_.find(typeName);
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::TypeNames() const {
    std::vector<std::string> out;
    for (const auto& [name, entry] : entries_) out.push_back(name);
    return out;
}

ComponentRegistry& ComponentRegistry::Default() {
    static ComponentRegistry registry;
    return registry;
}

void RegisterEngineComponents(ComponentRegistry& registry) {
    registry.Register<MeshFilter>("MeshFilter");
    registry.Register<MeshRenderer>("MeshRenderer");
    registry.Register<Camera>("Camera");
    registry.Register<Outline>("Outline");
}
