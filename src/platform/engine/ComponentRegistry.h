#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "codec/Json.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/SceneFile.h"

// The component types scene files may name, each with how to make one and read its fields.
//
// Registration is explicit: start-up code (main(), test fixtures, tools) calls the registration
// functions of each layer — RegisterEngineComponents here, the UI layer's and the player's own —
// on the registry it hands to the loader. Nothing registers itself, so a type that no start-up code
// registered cannot be instantiated from a file. Registering a name again replaces the entry (so
// calling a registration function twice is harmless). The registry is used from the main thread.
//
// ComponentRegistry::Default() is the process-wide instance the app registers into and that
// bundles use unless they are given another one.
class ComponentRegistry {
public:
    struct Entry {
        std::string typeName;
        // A component attached to nothing, used to check a file before any object is created.
        std::unique_ptr<Component> (*make)();
        // A new component on `go`.
        Component* (*add)(GameObject& go);
        // Reads `fields` into `c` (a component of this type) through its declared Fields().
        void (*read)(Component& c, const JsonValue& fields, SceneReadContext& ctx, const std::string& where);
    };

    template <class T>
    void Register(std::string typeName) {
        static_assert(std::is_base_of_v<Component, T>, "only components can be registered");
        static_assert(!std::is_same_v<T, Transform>, "every object has its Transform; files set it directly");
        static_assert(std::is_default_constructible_v<T>, "registered components need a default constructor");
        Entry e;
        e.typeName = typeName;
        e.make = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
        e.add = [](GameObject& go) -> Component* { return go.AddComponent<T>(); };
        e.read = [](Component& c, const JsonValue& fields, SceneReadContext& ctx, const std::string& where) {
            if constexpr (requires(T & t, SceneFieldReader & r) { t.Fields(r); }) {
                SceneFieldReader reader(ctx, fields, where);
                static_cast<T&>(c).Fields(reader);
            }
        };
        entries_[std::move(typeName)] = std::move(e);
    }

    // The entry registered under `typeName`, or null.
    const Entry* Find(std::string_view typeName) const;
    bool Contains(std::string_view typeName) const { return Find(typeName) != nullptr; }
    // Registered names, sorted.
    std::vector<std::string> TypeNames() const;

    static ComponentRegistry& Default();

private:
    std::map<std::string, Entry, std::less<>> entries_;
};

// Registers the engine's own scene-file types: MeshFilter, MeshRenderer, Camera.
void RegisterEngineComponents(ComponentRegistry& registry);
