/*
 * Turns anchors, pivots and size deltas into rectangles in local and screen space. Most queries go
 * through Resolve, which walks up to the topmost RectTransform and then computes rects and screen
 * maps back down, because a child's rect depends on its parent's. Nothing is cached between calls,
 * so a change to a field shows in the next query. The setters work the other way and solve for the
 * anchoredPosition and sizeDelta that give the wanted edges.
 */
#include "ui/RectTransform.h"

#include <algorithm>
#include <vector>

#include "engine/GameObject.h"
#include "ui/Canvas.h"
#include "ui/RectMask2D.h"
#include "ui/ScrollRect.h"

// Mapping two opposite corners is enough without rotation. A negative scale swaps them, so min and
// max are picked again: 0..10 under scale -1 becomes -10..0.
Rect UIAffine::Apply(const Rect& r) const {
    Vector2 a = Apply(r.min()), b = Apply(r.max());
    return Rect::MinMax(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

// On failure `out` is left untouched.
bool UIAffine::Invert(Vector2 p, Vector2& out) const {
    if (scale.x == 0 || scale.y == 0) return false;
    out = {(p.x - offset.x) / scale.x, (p.y - offset.y) / scale.y};
    return true;
}

Rect IntersectRects(const Rect& a, const Rect& b) {
    float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    // Spans 0..10 and 20..30 give x0 = 20 and x1 = 10; without this check the width would be -10.
    // Rectangles that merely touch also end up with zero area.
    if (x1 < x0 || y1 < y0) return {x0, y0, 0, 0};
    return Rect::MinMax(x0, y0, x1, y1);
}

namespace {

// The chain from an object up to its topmost RectTransform, with rects and screen maps resolved
// top-down so each query costs one walk.
struct Chain {
    std::vector<const RectTransform*> nodes;  // [0] is the object itself
    std::vector<Rect> rects;
    std::vector<UIAffine> toScreen;
};

// Placed around the root's pivot like any other local rect, but with the canvas size instead of
// sizeDelta.
Rect CanvasArea(const RectTransform& root, const Canvas& canvas) {
    Vector2 size = canvas.size();
    return {-root.pivot.x * size.x, -root.pivot.y * size.y, size.x, size.y};
}

Canvas* RootCanvasOf(const RectTransform& top) {
    auto* c = top.GetComponent<Canvas>();
    return c && c->isRootCanvas() ? c : nullptr;
}

// The chain holds at least the object itself, so back() is valid. An ancestor without a
// RectTransform ends it, even if there are more RectTransforms above.
Chain Resolve(const RectTransform& self) {
    Chain ch;
    for (const RectTransform* n = &self; n; n = n->parentRectTransform()) ch.nodes.push_back(n);
    std::size_t count = ch.nodes.size();
    ch.rects.resize(count);
    ch.toScreen.resize(count);
    const RectTransform& top = *ch.nodes.back();
    // For a canvas root its own anchors, sizeDelta and localScale play no part; the canvas size
    // and scale factor replace them.
    if (Canvas* canvas = RootCanvasOf(top)) {
        float s = canvas->scaleFactor();
        Rect area = CanvasArea(top, *canvas);
        // With pivot 0.5, canvas width 800 and scale 2, area.x is -400 and the offset 800, so the
        // left edge maps to -400 * 2 + 800 = 0.
        ch.rects[count - 1] = area;
        // The area's lower-left corner lands on the screen origin.
        ch.toScreen[count - 1] = {{s, s}, {-area.x * s, -area.y * s}};
    } else {
        Rect none{};
        ch.rects[count - 1] = top.RectInParent(none);
        ch.toScreen[count - 1] = top.ToParent(none);
    }
    // Goes from the root's child down to the object, since each step reads entry i + 1. The test
    // before the decrement keeps the unsigned index from wrapping, and a chain of one skips the
    // loop.
    for (std::size_t i = count - 1; i-- > 0;) {
        ch.rects[i] = ch.nodes[i]->RectInParent(ch.rects[i + 1]);
        ch.toScreen[i] = ch.toScreen[i + 1].Compose(ch.nodes[i]->ToParent(ch.rects[i + 1]));
    }
    return ch;
}

}  // namespace

Vector2 RectTransform::offsetMin() const {
    return anchoredPosition - sizeDelta.Scale(pivot);
}

Vector2 RectTransform::offsetMax() const {
    return anchoredPosition + sizeDelta.Scale(Vector2{1, 1} - pivot);
}

// Shrinks the size by the move and shifts the pivot by the share that keeps offsetMax fixed. With
// pivot 0.5, position 0 and size 100, moving the min offset from -50 to -30 gives size 80 and
// position 10, so the max offset stays 10 + 40 = 50.
void RectTransform::SetOffsetMin(Vector2 value) {
    Vector2 offset = value - offsetMin();
    sizeDelta -= offset;
    anchoredPosition += offset.Scale(Vector2{1, 1} - pivot);
}

void RectTransform::SetOffsetMax(Vector2 value) {
    Vector2 offset = value - offsetMax();
    sizeDelta += offset;
    anchoredPosition += offset.Scale(pivot);
}

void RectTransform::SetAnchorsAndOffsets(Vector2 min, Vector2 max, Vector2 offsetMinValue,
                                         Vector2 offsetMaxValue) {
    anchorMin = min;
    anchorMax = max;
    // Each setter keeps the other corner, so the second call does not undo the first.
    SetOffsetMin(offsetMinValue);
    SetOffsetMax(offsetMaxValue);
}

Rect RectTransform::RectInParent(const Rect& parent) const {
    // Anchors 0 to 1 in a parent 400 wide with sizeDelta -20 give 400 - 20 = 380; equal anchors
    // leave sizeDelta as the whole size.
    Vector2 span = (anchorMax - anchorMin).Scale(parent.size());
    Vector2 size = span + sizeDelta;
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vector2 RectTransform::PivotInParent(const Rect& parent) const {
    Vector2 aMin = parent.min() + anchorMin.Scale(parent.size());
    Vector2 aMax = parent.min() + anchorMax.Scale(parent.size());
    return aMin + (aMax - aMin).Scale(pivot) + anchoredPosition;
}

UIAffine RectTransform::ToParent(const Rect& parent) const {
    // Without an object there is no Transform to read, so the scale falls back to 1.
    Vector3 s = gameObject() ? transform().localScale : Vector3{1, 1, 1};
    return {{s.x, s.y}, PivotInParent(parent)};
}

Rect RectTransform::rect() const {
    return Resolve(*this).rects[0];
}

Rect RectTransform::parentRect() const {
    if (RectTransform* p = parentRectTransform()) return p->rect();
    // The frame of a canvas root starts at 0, 0, whereas its own rect is laid around its pivot.
    if (Canvas* c = RootCanvasOf(*this)) return {0, 0, c->size().x, c->size().y};
    return {};
}

Vector2 RectTransform::localPivotPosition() const {
    return PivotInParent(parentRect());
}

// Anchors 0.25 to 0.75 in a parent 400 wide span 200, so a size of 300 needs a sizeDelta of 100.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int i = static_cast<int>(axis);
    Vector2 parent = parentRect().size();
    float span = i == 0 ? parent.x * (anchorMax.x - anchorMin.x) : parent.y * (anchorMax.y - anchorMin.y);
    (i == 0 ? sizeDelta.x : sizeDelta.y) = size - span;
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    bool vertical = edge == Edge::Top || edge == Edge::Bottom;
    bool end = edge == Edge::Top || edge == Edge::Right;
    float anchor = end ? 1.0f : 0.0f;
    float& aMin = vertical ? anchorMin.y : anchorMin.x;
    float& aMax = vertical ? anchorMax.y : anchorMax.x;
    float& delta = vertical ? sizeDelta.y : sizeDelta.x;
    float& pos = vertical ? anchoredPosition.y : anchoredPosition.x;
    float p = vertical ? pivot.y : pivot.x;
    aMin = anchor;
    aMax = anchor;
    // Both anchors now coincide, so the span is zero and sizeDelta is the full size.
    delta = size;
    // At the top or right edge inward is negative: inset 10, size 40 and pivot 0.5 give -10 - 20 =
    // -30, which puts the upper edge at -10.
    pos = end ? -inset - size * (1 - p) : inset + size * p;
}

RectTransform* RectTransform::parentRectTransform() const {
    GameObject* go = gameObject();
    GameObject* parent = go ? go->parent() : nullptr;
    return parent ? parent->GetComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::canvas() const {
    for (const RectTransform* n = this; n; n = n->parentRectTransform())
        if (auto* c = n->GetComponent<Canvas>()) return c;
    return nullptr;
}

// Only the topmost object counts here, unlike canvas(), which stops at the first Canvas on the way
// up.
Canvas* RectTransform::rootCanvas() const {
    const RectTransform* top = this;
    while (RectTransform* p = top->parentRectTransform()) top = p;
    return RootCanvasOf(*top);
}

UIAffine RectTransform::LocalToScreen() const {
    return Resolve(*this).toScreen[0];
}

void RectTransform::GetLocalCorners(std::array<Vector3, 4>& corners) const {
    Rect r = rect();
    corners = {Vector3{r.xMin(), r.yMin(), 0}, Vector3{r.xMin(), r.yMax(), 0}, Vector3{r.xMax(), r.yMax(), 0},
               Vector3{r.xMax(), r.yMin(), 0}};
}

void RectTransform::GetWorldCorners(std::array<Vector3, 4>& corners) const {
    Chain ch = Resolve(*this);
    const Rect& r = ch.rects[0];
    const UIAffine& m = ch.toScreen[0];
    Vector2 pts[4] = {{r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}};
    for (int i = 0; i < 4; ++i) {
        Vector2 p = m.Apply(pts[i]);
        corners[static_cast<std::size_t>(i)] = {p.x, p.y, 0};
    }
}

Rect RectTransform::screenRect() const {
    Chain ch = Resolve(*this);
    return ch.toScreen[0].Apply(ch.rects[0]);
}

bool RectTransform::ClipsChildren() const {
    GameObject* go = gameObject();
    if (!go) return false;
    if (auto* mask = go->GetComponent<RectMask2D>(); mask && mask->isActiveAndEnabled()) return true;
    if (auto* sr = go->GetComponent<ScrollRect>(); sr && sr->isActiveAndEnabled()) {
        // A ScrollRect with a separate viewport does not clip by its own rectangle; the viewport
        // does, through the parent check below.
        RectTransform* vp = sr->viewport.get();
        if (!vp || vp == this) return true;
    }
    if (GameObject* parent = go->parent())
        if (auto* sr = parent->GetComponent<ScrollRect>();
            sr && sr->isActiveAndEnabled() && sr->viewport == this)
            return true;
    return false;
}

std::optional<Rect> RectTransform::clipRect() const {
    Chain ch = Resolve(*this);
    std::optional<Rect> clip;
    // Starts at the object itself, so a mask also limits its own visible area. All rects are
    // mapped to screen space first, which lets different levels be intersected.
    for (std::size_t i = 0; i < ch.nodes.size(); ++i) {
        if (!ch.nodes[i]->ClipsChildren()) continue;
        Rect r = ch.toScreen[i].Apply(ch.rects[i]);
        // An empty intersection is still a value, distinct from no clip at all.
        clip = clip ? IntersectRects(*clip, r) : r;
    }
    return clip;
}

Rect RectTransform::visibleScreenRect() const {
    Rect r = screenRect();
    auto clip = clipRect();
    return clip ? IntersectRects(r, *clip) : r;
}
