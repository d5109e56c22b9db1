/*
 * Combines the groups that affect an object by walking from it up through its parents on each
 * query, so a changed flag or parent counts at once. Disabled groups are skipped entirely,
 * including their ignoreParentGroups.
 */
#include "ui/CanvasGroup.h"

#include "engine/GameObject.h"

float CanvasGroup::AlphaAt(const GameObject& obj) {
    float a = 1;
    for (const GameObject* g = &obj; g; g = g->parent())
        for (auto* cg : g->GetComponents<CanvasGroup>()) {
            if (!cg->enabled()) continue;
            a *= cg->alpha;
            // This group's own alpha is already multiplied in, so only the groups after it are
            // left out.
            if (cg->ignoreParentGroups) return a;
        }
    return a;
}

bool CanvasGroup::InteractableAt(const GameObject& obj) {
    for (const GameObject* g = &obj; g; g = g->parent())
        for (auto* cg : g->GetComponents<CanvasGroup>()) {
            if (!cg->enabled()) continue;
            if (!cg->interactable) return false;
            if (cg->ignoreParentGroups) return true;
        }
    return true;
}

bool CanvasGroup::BlocksRaycastsAt(const GameObject& obj) {
    for (const GameObject* g = &obj; g; g = g->parent())
        for (auto* cg : g->GetComponents<CanvasGroup>()) {
            if (!cg->enabled()) continue;
            if (!cg->blocksRaycasts) return false;
            if (cg->ignoreParentGroups) return true;
        }
    return true;
}
