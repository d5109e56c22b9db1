/*
 * Lays out UI trees and flattens them into a back-to-front list of graphics. Compute finds the
 * topmost RectTransforms, hands each to ComputeTree and then updates the controls; ComputeTree
 * collects a tree once and walks that list backwards to measure and forwards to place. DrawList
 * starts from RootCanvases and lets Visit carry rect, transform, clip and group state down each
 * hierarchy, filing graphics into sorting slots that are ordered and joined at the end. DrawList
 * runs no layout itself, so it shows whatever the last Compute left.
 */
#include "ui/UILayout.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "ui/Canvas.h"
#include "ui/CanvasGroup.h"
#include "ui/Graphic.h"
#include "ui/LayoutUtility.h"
#include "ui/Selectable.h"

namespace {

// A component that is not a Behaviour is judged by its object's activity alone; without an object
// it counts as not live.
bool Live(const Component* c) {
    if (auto* b = dynamic_cast<const Behaviour*>(c)) return b->isActiveAndEnabled();
    return c->gameObject() && c->gameObject()->activeInHierarchy();
}

// Parents come before their descendants in `out`, which both walks in ComputeTree rely on. An
// object without a RectTransform ends its branch; a RectTransform directly below it becomes a root
// of its own in Compute.
void CollectTree(GameObject* go, std::vector<RectTransform*>& out) {
    auto* rt = go->GetComponent<RectTransform>();
    if (!rt) return;
    out.push_back(rt);
    for (const auto& child : go->children())
        if (child->activeSelf()) CollectTree(child.get(), out);
}

// Every active object of the loaded scenes, with `fn(object)`.
template <class Fn>
void ForEachActive(GameObject* go, Fn& fn) {
    fn(go);
    for (const auto& child : go->children())
        if (child->activeSelf()) ForEachActive(child.get(), fn);
}

template <class Fn>
void ForEachActiveObject(Fn fn) {
    // Without a current engine nothing is visited, so Compute does nothing and the lists come back
    // empty.
    if (!Engine::Current()) return;
    for (Scene* scene : SceneManager::GetLoadedScenes())
        for (const auto& root : scene->rootObjects())
            if (root->activeSelf()) ForEachActive(root.get(), fn);
}

struct Slot {
    int sortingOrder;
    Canvas* canvas;
    std::vector<UIDrawItem> items;
};

struct Visit {
    // Adding a slot can reallocate this vector, so the recursion passes a slot index down instead
    // of a reference.
    std::vector<Slot>& slots;

    void operator()(GameObject* go, const RectTransform& rt, const Rect& rect, const UIAffine& toScreen,
                    std::optional<Rect> clip, float alpha, bool blocks, std::size_t slot, bool isRoot) {
        for (auto* cg : go->GetComponents<CanvasGroup>()) {
            if (!cg->enabled()) continue;
            // With 0.5 inherited and 0.5 here the result is 0.25; a group that ignores its parents
            // restarts at its own 0.5.
            alpha = cg->ignoreParentGroups ? cg->alpha : alpha * cg->alpha;
            blocks = cg->ignoreParentGroups ? cg->blocksRaycasts : blocks && cg->blocksRaycasts;
        }
        if (!isRoot)
            if (auto* c = go->GetComponent<Canvas>()) {
                // A nested canvas that is off drops its whole subtree, not just its own graphics.
                if (!c->isActiveAndEnabled()) return;
                if (c->overrideSorting) {
                    slots.push_back({c->sortingOrder, c, {}});
                    // `slot` is a by-value parameter, so descendants follow into the new slot
                    // while siblings stay in the parent's.
                    slot = slots.size() - 1;
                }
            }
        Rect screen = toScreen.Apply(rect);
        // Nested clips can only narrow: the inherited one is intersected with this rect, and the
        // result also applies to this object's own graphics.
        if (rt.ClipsChildren()) clip = clip ? IntersectRects(*clip, screen) : screen;
        for (auto* g : go->GetComponents<Graphic>()) {
            if (!g->isActiveAndEnabled()) continue;
            UIDrawItem item;
            item.graphic = g;
            item.canvas = slots[slot].canvas;
            item.sortingOrder = slots[slot].sortingOrder;
            item.localRect = rect;
            item.toScreen = toScreen;
            item.screenRect = screen;
            item.clip = clip;
            item.groupAlpha = alpha;
            item.blocksRaycasts = blocks;
            item.color = g->EffectiveColor(alpha);
            slots[slot].items.push_back(item);
        }
        for (const auto& child : go->children()) {
            if (!child->activeSelf()) continue;
            auto* crt = child->GetComponent<RectTransform>();
            if (!crt) continue;
            (*this)(child.get(), *crt, crt->RectInParent(rect), toScreen.Compose(crt->ToParent(rect)), clip,
                    alpha, blocks, slot, false);
        }
    }
};

}  // namespace

void UILayout::ComputeTree(RectTransform& root) {
    std::vector<RectTransform*> nodes;
    if (!root.gameObject() || !root.gameObject()->activeInHierarchy()) return;
    CollectTree(root.gameObject(), nodes);
    for (int axis = 0; axis < 2; ++axis) {
        if (axis == 1)
            for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
                for (const auto& c : (*it)->gameObject()->components())
                    if (auto* f = dynamic_cast<ILayoutWidthFollower*>(c.get()); f && Live(c.get()))
                        f->WidthsKnown();
        // Walking backwards measures children before their parent, so a parent's calculation can
        // use their results.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            for (const auto& c : (*it)->gameObject()->components())
                if (auto* e = dynamic_cast<ILayoutElement*>(c.get()); e && Live(c.get())) {
                    if (axis == 0)
                        e->CalculateLayoutInputHorizontal();
                    else
                        e->CalculateLayoutInputVertical();
                }
        // Walking forwards sets a parent's size on this axis before its children place their own
        // contents within theirs.
        for (RectTransform* rt : nodes) {
            const auto& comps = rt->gameObject()->components();
            // An object's own size comes before the placing of its children.
            for (int pass = 0; pass < 2; ++pass)
                for (const auto& c : comps) {
                    auto* ctl = dynamic_cast<ILayoutController*>(c.get());
                    if (!ctl || !Live(c.get())) continue;
                    bool self = dynamic_cast<ILayoutSelfController*>(ctl) != nullptr;
                    // Pass 0 lets only self controllers through, pass 1 only the others.
                    if (self != (pass == 0)) continue;
                    if (axis == 0)
                        ctl->SetLayoutHorizontal();
                    else
                        ctl->SetLayoutVertical();
                }
        }
    }
}

void UILayout::Compute() {
    std::vector<RectTransform*> roots;
    std::vector<Ref<Selectable>> selectables;
    ForEachActiveObject([&](GameObject* go) {
        if (auto* rt = go->GetComponent<RectTransform>()) {
            GameObject* parent = go->parent();
            // Only the top of each RectTransform chain is a root; the ones below are reached by
            // ComputeTree and would otherwise be laid out again.
            if (!parent || !parent->GetComponent<RectTransform>()) roots.push_back(rt);
        }
        for (auto* s : go->GetComponents<Selectable>()) selectables.emplace_back(s);
    });
    for (RectTransform* rt : roots) ComputeTree(*rt);
    for (auto& s : selectables)
        if (s) s->UpdateTransition();
}

std::vector<Canvas*> UILayout::RootCanvases() {
    std::vector<Canvas*> out;
    ForEachActiveObject([&](GameObject* go) {
        if (auto* c = go->GetComponent<Canvas>(); c && c->isRootCanvas()) out.push_back(c);
    });
    return out;
}

std::vector<UIDrawItem> UILayout::DrawList() {
    std::vector<Slot> slots;
    Visit visit{slots};
    for (Canvas* c : RootCanvases()) {
        if (!c->isDrawing()) continue;
        RectTransform* rt = c->rectTransform();
        if (!rt) continue;
        float s = c->scaleFactor();
        Vector2 size = c->size();
        Rect area{-rt->pivot.x * size.x, -rt->pivot.y * size.y, size.x, size.y};
        // Puts the canvas's lower-left corner at screen zero. For size 800 x 600, pivot 0.5 and
        // scale 2, area starts at (-400, -300) and the offset is (800, 600), so that corner maps
        // to (0, 0).
        UIAffine toScreen{{s, s}, {-area.x * s, -area.y * s}};
        slots.push_back({c->sortingOrder, c, {}});
        visit(c->gameObject(), *rt, area, toScreen, std::nullopt, 1.0f, true, slots.size() - 1, true);
    }
    // Sorting has to wait until all visits are done, since they address slots by index. On equal
    // orders an overriding canvas keeps its place after its root's slot, so it draws over all
    // graphics of that slot, later siblings included.
    std::stable_sort(slots.begin(), slots.end(),
                     [](const Slot& a, const Slot& b) { return a.sortingOrder < b.sortingOrder; });
    std::vector<UIDrawItem> out;
    for (auto& slot : slots)
        for (auto& item : slot.items) {
            item.depth = static_cast<int>(out.size());
            out.push_back(std::move(item));
        }
    return out;
}
