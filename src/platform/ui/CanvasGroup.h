#pragma once

#include "engine/Component.h"

class GameObject;

// Fades, disables or lets the pointer through a whole subtree. Groups nest: alphas multiply and
// the flags combine with "and", up to a group with ignoreParentGroups.
class CanvasGroup : public Behaviour {
    FX_COMPONENT(CanvasGroup)
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // The combined values for an object, from the enabled groups on it and its ancestors.
    static float AlphaAt(const GameObject& obj);
    static bool InteractableAt(const GameObject& obj);
    static bool BlocksRaycastsAt(const GameObject& obj);

    template <class V>
    void Fields(V& v) {
        v("alpha", alpha);
        v("interactable", interactable);
        v("blocksRaycasts", blocksRaycasts);
        v("ignoreParentGroups", ignoreParentGroups);
    }
};
