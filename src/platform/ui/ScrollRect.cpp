#include "ui/ScrollRect.h"

#include <cmath>

#include "ui/RectTransform.h"

namespace {

// The amount to move [tMin, tMax] by so it lies inside [vMin, vMax]; a span larger than the view
// is aligned at its start edge (left, or top when `startAtMax`).
float RevealDelta(float tMin, float tMax, float vMin, float vMax, bool startAtMax) {
    if (tMax - tMin > vMax - vMin) return startAtMax ? vMax - tMax : vMin - tMin;
    if (tMin < vMin) return vMin - tMin;
    if (tMax > vMax) return vMax - tMax;
    return 0;
}

Rect MapToView(const Rect& screen, const UIAffine& view) {
    Vector2 a, b;
    if (!view.Invert(screen.min(), a) || !view.Invert(screen.max(), b)) return {};
    return Rect::MinMax(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

}  // namespace

RectTransform* ScrollRect::viewRect() const {
    if (RectTransform* v = viewport.get()) return v;
    return GetComponent<RectTransform>();
}

Rect ScrollRect::viewBounds() const {
    RectTransform* v = viewRect();
    return v ? v->rect() : Rect{};
}

Rect ScrollRect::contentBounds() const {
    RectTransform* c = content.get();
    RectTransform* v = viewRect();
    if (!c || !v) return {};
    return MapToView(c->screenRect(), v->LocalToScreen());
}

Rect ScrollRect::AdjustedContentBounds() const {
    Rect bounds = contentBounds();
    Rect view = viewBounds();
    RectTransform* c = content.get();
    if (!c) return bounds;
    Vector2 center = bounds.center();
    Vector2 size = bounds.size();
    Vector2 excess = view.size() - size;
    if (excess.x > 0) {
        center.x -= excess.x * (c->pivot.x - 0.5f);
        size.x = view.width;
    }
    if (excess.y > 0) {
        center.y -= excess.y * (c->pivot.y - 0.5f);
        size.y = view.height;
    }
    return {center.x - size.x / 2, center.y - size.y / 2, size.x, size.y};
}

Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset{0, 0};
    if (movementType == MovementType::Unrestricted) return offset;
    Rect b = AdjustedContentBounds();
    Rect view = viewBounds();
    if (horizontal) {
        float minOffset = view.xMin() - (b.xMin() + delta.x);
        float maxOffset = view.xMax() - (b.xMax() + delta.x);
        if (minOffset < -0.001f)
            offset.x = minOffset;
        else if (maxOffset > 0.001f)
            offset.x = maxOffset;
    }
    if (vertical) {
        float minOffset = view.yMin() - (b.yMin() + delta.y);
        float maxOffset = view.yMax() - (b.yMax() + delta.y);
        if (maxOffset > 0.001f)
            offset.y = maxOffset;
        else if (minOffset < -0.001f)
            offset.y = minOffset;
    }
    return offset;
}

void ScrollRect::MoveContent(Vector2 viewDelta) {
    RectTransform* c = content.get();
    RectTransform* v = viewRect();
    if (!c || !v) return;
    if (!horizontal) viewDelta.x = 0;
    if (!vertical) viewDelta.y = 0;
    if (viewDelta.x == 0 && viewDelta.y == 0) return;
    // anchoredPosition is in the content's parent space; convert through screen scale.
    Vector2 viewScale = v->LocalToScreen().scale;
    Vector2 parentScale{1, 1};
    if (RectTransform* p = c->parentRectTransform()) parentScale = p->LocalToScreen().scale;
    if (parentScale.x == 0 || parentScale.y == 0) return;
    c->anchoredPosition +=
        Vector2{viewDelta.x * viewScale.x / parentScale.x, viewDelta.y * viewScale.y / parentScale.y};
    onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::ScrollBy(Vector2 delta) {
    if (!horizontal) delta.x = 0;
    if (!vertical) delta.y = 0;
    delta += CalculateOffset(delta);
    MoveContent(delta);
}

Vector2 ScrollRect::normalizedPosition() const {
    Rect b = AdjustedContentBounds();
    Rect view = viewBounds();
    auto axis = [](float bMin, float bSize, float vMin, float vSize) {
        if (bSize <= vSize + 0.001f) return vMin > bMin + 0.001f ? 1.0f : 0.0f;
        return (vMin - bMin) / (bSize - vSize);
    };
    return {axis(b.xMin(), b.width, view.xMin(), view.width),
            axis(b.yMin(), b.height, view.yMin(), view.height)};
}

void ScrollRect::SetNormalizedPosition(Vector2 value) {
    SetNormalizedPosition(value.x, 0);
    SetNormalizedPosition(value.y, 1);
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
    if (movementType != MovementType::Unrestricted) value = std::clamp(value, 0.0f, 1.0f);
    Rect b = AdjustedContentBounds();
    Rect view = viewBounds();
    float hidden = axis == 0 ? b.width - view.width : b.height - view.height;
    float viewMin = axis == 0 ? view.xMin() : view.yMin();
    float boundsMin = axis == 0 ? b.xMin() : b.yMin();
    float delta = viewMin - value * hidden - boundsMin;
    if (std::fabs(delta) <= 0.01f) return;
    bool keepH = horizontal, keepV = vertical;
    // Only this axis moves, even when the other is disabled for dragging.
    horizontal = axis == 0;
    vertical = axis == 1;
    MoveContent(axis == 0 ? Vector2{delta, 0} : Vector2{0, delta});
    horizontal = keepH;
    vertical = keepV;
}

bool ScrollRect::ScrollToReveal(const RectTransform& target) {
    RectTransform* v = viewRect();
    if (!v || !content) return false;
    Rect view = viewBounds();
    Rect t = MapToView(target.screenRect(), v->LocalToScreen());
    Vector2 delta{horizontal ? RevealDelta(t.xMin(), t.xMax(), view.xMin(), view.xMax(), false) : 0,
                  vertical ? RevealDelta(t.yMin(), t.yMax(), view.yMin(), view.yMax(), true) : 0};
    delta += CalculateOffset(delta);
    MoveContent(delta);
    Rect after = MapToView(target.screenRect(), v->LocalToScreen());
    const float eps = 0.01f;
    return after.xMin() >= view.xMin() - eps && after.xMax() <= view.xMax() + eps &&
           after.yMin() >= view.yMin() - eps && after.yMax() <= view.yMax() + eps;
}

bool ScrollRect::ScreenToView(Vector2 screen, Vector2& local) const {
    RectTransform* v = viewRect();
    return v && v->LocalToScreen().Invert(screen, local);
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) {}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (e.button != PointerButton::Left || !isActiveAndEnabled() || !content) return;
    // From where the pointer went down, so the content follows the finger exactly once the
    // drag threshold is passed.
    if (!ScreenToView(e.pressPosition, pointerStartLocal_)) return;
    contentStartPosition_ = content->anchoredPosition;
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (!dragging_ || e.button != PointerButton::Left || !isActiveAndEnabled()) return;
    RectTransform* c = content.get();
    RectTransform* v = viewRect();
    Vector2 local;
    if (!c || !v || !ScreenToView(e.position, local)) return;
    // Where the content would be had it followed the pointer exactly since the drag began,
    // expressed as a move from where it is now, in viewport units.
    Vector2 viewScale = v->LocalToScreen().scale;
    Vector2 parentScale{1, 1};
    if (RectTransform* p = c->parentRectTransform()) parentScale = p->LocalToScreen().scale;
    if (viewScale.x == 0 || viewScale.y == 0) return;
    Vector2 toView{parentScale.x / viewScale.x, parentScale.y / viewScale.y};
    Vector2 pointerDelta = local - pointerStartLocal_;
    Vector2 fromStart = (contentStartPosition_ - c->anchoredPosition).Scale(toView);
    Vector2 move = fromStart + pointerDelta;
    if (!horizontal) move.x = 0;
    if (!vertical) move.y = 0;
    move += CalculateOffset(move);
    MoveContent(move);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!isActiveAndEnabled()) return;
    // How far to show further right and further down. A wheel turned away from the user (y > 0)
    // shows what is above; on a view that scrolls one way only, either wheel axis scrolls it,
    // "down" and "right" both going forwards.
    float right = e.scrollDelta.x, down = -e.scrollDelta.y;
    if (vertical && !horizontal) {
        if (std::fabs(right) > std::fabs(down)) down = right;
        right = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(down) > std::fabs(right)) right = down;
        down = 0;
    }
    // The content moves the other way to what comes into view, except that y is up.
    ScrollBy(Vector2{-right, down} * scrollSensitivity);
}
