/*
 * Decides which controls the keyboard may act on by testing them as the pointer would. A query
 * brings layout up to date, takes one draw list from it and raycasts that list at the centre of a
 * candidate's visible part; the searches walk the active objects of the loaded scenes to find
 * candidates. Tab order, shortcuts and the choice of scroll view share these helpers, so they
 * agree on what is covered. Nothing is cached between calls, and results are raw pointers that own
 * nothing.
 */
#include "ui/FocusNavigation.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "ui/Canvas.h"
#include "ui/EventSystem.h"
#include "ui/RectTransform.h"
#include "ui/ScrollRect.h"
#include "ui/Selectable.h"
#include "ui/ShortcutKey.h"
#include "ui/UILayout.h"

namespace {

// Inclusive: an object is within itself, so a hit on the control's own graphic counts as well as
// one on a child.
bool IsWithin(const GameObject* go, const GameObject* ancestor) {
    for (const GameObject* g = go; g; g = g->parent())
        if (g == ancestor) return true;
    return false;
}

// The part of `rt` that is on screen and inside its clip; empty when none is.
std::optional<Rect> VisiblePart(const RectTransform& rt) {
    Canvas* canvas = rt.rootCanvas();
    if (!canvas || !canvas->isDrawing()) return std::nullopt;
    Rect r = rt.screenRect();
    if (r.width <= 0 || r.height <= 0) return std::nullopt;
    const Vector2 screen = canvas->screenSize();
    r = IntersectRects(r, Rect{0, 0, screen.x, screen.y});
    if (auto clip = rt.clipRect()) r = IntersectRects(r, *clip);
    // A sliver of half a pixel or less counts as hidden, which lets ReachableIn fall back to the
    // scroll view.
    if (r.width <= 0.5f || r.height <= 0.5f) return std::nullopt;
    return r;
}

// Starts at the parent, so a control on the ScrollRect's own object is not inside it. A disabled
// ScrollRect is passed over and the search goes on upwards.
ScrollRect* EnclosingScroll(const GameObject& go) {
    for (GameObject* g = go.parent(); g; g = g->parent())
        if (auto* sr = g->GetComponent<ScrollRect>(); sr && sr->isActiveAndEnabled()) return sr;
    return nullptr;
}

// Whether the pointer reaches `go` at the centre of `part`, with the depth of the hit.
bool Reaches(const std::vector<UIDrawItem>& items, const GameObject& go, const Rect& part, int* depth) {
    // The centre is that of the visible part: a control from y 80 to 120 under a clip ending at
    // 100 is probed at 90.
    RaycastResult hit = EventSystem::RaycastAmong(items, part.center());
    if (!hit.isValid() || !IsWithin(hit.gameObject, &go)) return false;
    if (depth) *depth = hit.depth;
    return true;
}

// The point comes from the view's rect, but the hit is tested against the ScrollRect's whole
// object, so hitting a row of its content is enough.
bool ScrollReachable(const std::vector<UIDrawItem>& items, const ScrollRect& scroll, int* depth) {
    RectTransform* view = scroll.viewRect();
    if (!view) return false;
    auto part = VisiblePart(*view);
    return part && Reaches(items, *scroll.gameObject(), *part, depth);
}

bool ReachableIn(const std::vector<UIDrawItem>& items, const Selectable& s, int* depth) {
    if (!s.IsActive() || !s.IsInteractable()) return false;
    const GameObject* go = s.gameObject();
    auto* rt = go ? go->GetComponent<RectTransform>() : nullptr;
    if (!rt) return false;
    // A control with a visible part is decided here alone; if something covers it, the scroll view
    // fallback is not tried.
    if (auto part = VisiblePart(*rt)) return Reaches(items, *go, *part, depth);
    // Scrolled out of view: reachable through its scroll view, which focusing it moves.
    const ScrollRect* scroll = EnclosingScroll(*go);
    // The size is checked again because VisiblePart gives the same empty answer for a collapsed
    // control as for one scrolled away.
    return scroll && rt->screenRect().width > 0 && rt->screenRect().height > 0 &&
           ScrollReachable(items, *scroll, depth);
}

// Visits a parent before its children, and an inactive child cuts off its whole subtree. `go`
// itself is not tested, so the caller must have checked it.
template <class Fn>
void ForEachActive(GameObject* go, Fn& fn) {
    fn(go);
    for (const auto& child : go->children())
        if (child->activeSelf()) ForEachActive(child.get(), fn);
}

template <class Fn>
void ForEachActiveObject(Fn fn) {
    if (!Engine::Current()) return;
    for (Scene* scene : SceneManager::GetLoadedScenes())
        for (const auto& root : scene->rootObjects())
            if (root->activeSelf()) ForEachActive(root.get(), fn);
}

}  // namespace

std::vector<Selectable*> FocusNavigation::Reachable() {
    UILayout::Compute();
    const auto items = UILayout::DrawList();
    struct Entry {
        Selectable* control;
        float top, left;  // of the control, or of the outermost scroll view it is in
        std::size_t index;
    };
    std::vector<Entry> found;
    ForEachActiveObject([&](GameObject* go) {
        for (auto* s : go->GetComponents<Selectable>()) {
            if (!ReachableIn(items, *s, nullptr)) continue;
            // Not null, since ReachableIn refuses controls without a RectTransform. The loop
            // overwrites `at` on the way up, so the outermost view wins and everything inside it
            // sorts at one position.
            const RectTransform* at = go->GetComponent<RectTransform>();
            for (GameObject* g = go->parent(); g; g = g->parent())
                if (auto* sr = g->GetComponent<ScrollRect>();
                    sr && sr->isActiveAndEnabled() && sr->viewRect())
                    at = sr->viewRect();
            const Rect r = at->screenRect();
            // Bands of a few pixels, so controls of one row read left to right.
            found.push_back({s, std::round((r.y + r.height) / 4), std::round(r.x / 4), found.size()});
        }
    });
    // Tops of 399 and 401 both round to band 100, so the left edge decides; 407 gives 102 and
    // comes first. Comparing bands keeps the ordering consistent, which a "close enough" test
    // would not. `index` settles ties because std::sort is not stable.
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        if (a.top != b.top) return a.top > b.top;
        if (a.left != b.left) return a.left < b.left;
        return a.index < b.index;
    });
    std::vector<Selectable*> out;
    for (const Entry& e : found) out.push_back(e.control);
    return out;
}

bool FocusNavigation::IsReachable(const Selectable& control) {
    UILayout::Compute();
    return ReachableIn(UILayout::DrawList(), control, nullptr);
}

Selectable* FocusNavigation::Next(const Selectable* from, bool backwards) {
    const auto all = Reachable();
    if (all.empty()) return nullptr;
    auto at = std::find(all.begin(), all.end(), from);
    if (at == all.end()) return backwards ? all.back() : all.front();
    const auto i = static_cast<std::size_t>(at - all.begin());
    const std::size_t n = all.size();
    // Adding n first keeps the unsigned index from going below zero: with n = 3 and i = 0,
    // backwards gives 2, the last control.
    return all[backwards ? (i + n - 1) % n : (i + 1) % n];
}

ShortcutKey* FocusNavigation::ShortcutTarget(UIKey key) {
    UILayout::Compute();
    const auto items = UILayout::DrawList();
    ShortcutKey* best = nullptr;
    int bestDepth = -1;
    ForEachActiveObject([&](GameObject* go) {
        for (auto* sk : go->GetComponents<ShortcutKey>()) {
            if (!sk->isActiveAndEnabled() || sk->key != key) continue;
            int depth = -1;
            bool reachable = false;
            // A Selectable on the object has the final say: when it is not interactable, the plain
            // rect test is not tried instead.
            if (auto* control = go->GetComponent<Selectable>()) {
                reachable = ReachableIn(items, *control, &depth);
            } else if (auto* rt = go->GetComponent<RectTransform>()) {
                auto part = VisiblePart(*rt);
                reachable = part && Reaches(items, *go, *part, &depth);
            }
            // Strictly greater, so at equal depth the first one found stays.
            if (reachable && depth > bestDepth) {
                best = sk;
                bestDepth = depth;
            }
        }
    });
    return best;
}

ScrollRect* FocusNavigation::ScrollTarget(const Selectable* focused) {
    UILayout::Compute();
    const auto items = UILayout::DrawList();
    // A focused control that is covered, or in no scroll view, falls through to the search by
    // area.
    if (focused && focused->gameObject() && ReachableIn(items, *focused, nullptr))
        if (ScrollRect* around = EnclosingScroll(*focused->gameObject())) return around;
    ScrollRect* best = nullptr;
    float bestArea = 0;
    ForEachActiveObject([&](GameObject* go) {
        auto* sr = go->GetComponent<ScrollRect>();
        if (!sr || !sr->isActiveAndEnabled() || !ScrollReachable(items, *sr, nullptr)) return;
        auto part = VisiblePart(*sr->viewRect());
        const float area = part ? part->width * part->height : 0;
        if (area > bestArea) {
            best = sr;
            bestArea = area;
        }
    });
    return best;
}

void FocusNavigation::Reveal(Selectable& control) {
    GameObject* go = control.gameObject();
    auto* rt = go ? go->GetComponent<RectTransform>() : nullptr;
    if (!rt) return;
    UILayout::Compute();
    for (GameObject* g = go->parent(); g; g = g->parent())
        if (auto* sr = g->GetComponent<ScrollRect>(); sr && sr->isActiveAndEnabled()) sr->ScrollToReveal(*rt);
}

bool FocusNavigation::ScrollByKey(ScrollRect& scroll, UIKey key) {
    const Rect view = scroll.viewBounds();
    // `vertical` wins when a view scrolls both ways.
    const float extent = scroll.vertical ? view.height : view.width;
    // A view 400 high gives a line of 60 (a tenth would be 40) and a page of 360, which keeps 40
    // of the old content in sight.
    const float line = std::max(60.0f, extent * 0.1f), page = extent * 0.9f;
    float down = 0;  // how far further down (or right) to show
    switch (key) {
        case UIKey::UpArrow:
            down = -line;
            break;
        case UIKey::DownArrow:
            down = line;
            break;
        case UIKey::PageUp:
            down = -page;
            break;
        case UIKey::PageDown:
        case UIKey::Space:
            down = page;
            break;
        case UIKey::Home:
            if (scroll.vertical)
                scroll.SetVerticalNormalizedPosition(1);
            else
                scroll.SetHorizontalNormalizedPosition(0);
            return true;
        case UIKey::End:
            if (scroll.vertical)
                scroll.SetVerticalNormalizedPosition(0);
            else
                scroll.SetHorizontalNormalizedPosition(1);
            return true;
        default:
            return false;
    }
    // The content moves the other way to what comes into view, except that y is up.
    if (scroll.vertical)
        scroll.ScrollBy({0, down});
    else
        scroll.ScrollBy({-down, 0});
    // True even if the view is already at its limit, so the key still counts as handled.
    return true;
}
