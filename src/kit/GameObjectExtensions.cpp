/*
 * Climbs the parent links until an object has none above it.
 */
#include "kit/GameObjectExtensions.h"

#include "engine/GameObject.h"

GameObject* GameObjectExtensions::GetParentRoot(GameObject* object) {
    if (!object) return nullptr;
    while (GameObject* up = object->parent()) object = up;
    return object;
}
