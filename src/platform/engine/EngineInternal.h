#pragma once

// Small helpers the engine's source files share; not part of the engine's interface.

#include <memory>
#include <vector>

#include "core/Object.h"
#include "engine/Component.h"
#include "engine/GameObject.h"

namespace engine_detail {

// Handles to every element, so a walk notices elements that hooks destroy under it.
template <class T>
std::vector<Ref<T>> RefsOf(const std::vector<std::unique_ptr<T>>& v) {
    std::vector<Ref<T>> out;
    out.reserve(v.size());
    for (const auto& p : v) out.emplace_back(p.get());
    return out;
}

inline bool IsUnder(const GameObject* g, const GameObject* ancestor) {
    for (; g; g = g->parent())
        if (g == ancestor) return true;
    return false;
}

inline std::vector<Ref<Behaviour>> BehavioursOf(const GameObject* obj) {
    std::vector<Ref<Behaviour>> out;
    for (const auto& c : obj->components())
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) out.emplace_back(b);
    return out;
}

}  // namespace engine_detail
