/*
 * Resolves one size value for an object from the layout components it carries. The three size
 * queries hand GetProperty the getter for the requested axis, and GetProperty scans the components
 * for the winning answer, falling back to 0. IgnoresLayout is a separate check that looks at
 * LayoutElement components alone.
 */
#include "ui/LayoutUtility.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "ui/LayoutElement.h"
#include "ui/RectTransform.h"

namespace {

// Components that are not Behaviours are judged by their object's active state alone.
bool Live(const Component* c) {
    if (auto* b = dynamic_cast<const Behaviour*>(c)) return b->isActiveAndEnabled();
    return c->gameObject() && c->gameObject()->activeInHierarchy();
}

template <class Getter>
float GetProperty(const RectTransform& rect, Getter get, float defaultValue) {
    GameObject* go = rect.gameObject();
    if (!go) return defaultValue;
    float value = defaultValue;
    int bestPriority = -1000000;
    bool found = false;
    for (const auto& c : go->components()) {
        auto* e = dynamic_cast<ILayoutElement*>(c.get());
        if (!e || !Live(c.get())) continue;
        float v = get(*e);
        // A negative value drops the component for this property only; it can still win another
        // one.
        if (v < 0) continue;
        int prio = e->GetLayoutPriority();
        // A width of 50 at priority 1 beats 300 at priority 0, in whichever order the components
        // come.
        if (!found || prio > bestPriority) {
            value = v;
            bestPriority = prio;
            found = true;
        } else if (prio == bestPriority && v > value) {
            value = v;
        }
    }
    return value;
}

}  // namespace

float LayoutUtility::GetMinSize(const RectTransform& rect, int axis) {
    return axis == 0 ? GetProperty(
                           rect, [](ILayoutElement& e) { return e.GetMinWidth(); }, 0)
                     : GetProperty(
                           rect, [](ILayoutElement& e) { return e.GetMinHeight(); }, 0);
}

float LayoutUtility::GetPreferredSize(const RectTransform& rect, int axis) {
    float pref = axis == 0 ? GetProperty(
                                 rect, [](ILayoutElement& e) { return e.GetPreferredWidth(); }, 0)
                           : GetProperty(
                                 rect, [](ILayoutElement& e) { return e.GetPreferredHeight(); }, 0);
    // Min and preferred can come from different components, so a min of 80 with a preferred of 50
    // gives 80.
    return std::max(GetMinSize(rect, axis), pref);
}

float LayoutUtility::GetFlexibleSize(const RectTransform& rect, int axis) {
    return axis == 0 ? GetProperty(
                           rect, [](ILayoutElement& e) { return e.GetFlexibleWidth(); }, 0)
                     : GetProperty(
                           rect, [](ILayoutElement& e) { return e.GetFlexibleHeight(); }, 0);
}

bool LayoutUtility::IgnoresLayout(const RectTransform& rect) {
    GameObject* go = rect.gameObject();
    if (!go) return false;
    for (auto* le : go->GetComponents<LayoutElement>())
        if (le->isActiveAndEnabled() && le->ignoreLayout) return true;
    return false;
}
