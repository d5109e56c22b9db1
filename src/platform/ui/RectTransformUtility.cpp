/*
 * Tests and converts points between the screen and a rectangle's local space, using the maps and
 * rects that RectTransform resolves. Both screen point queries refuse a null rect, a camera or a
 * rect outside a canvas before doing any geometry.
 */
#include "ui/RectTransformUtility.h"

#include "ui/RectTransform.h"

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                                              const Camera* camera, Vector2& localPoint) {
    if (!rect || camera || !rect->isUnderCanvas()) return false;
    Vector2 local;
    if (!rect->LocalToScreen().Invert(screenPoint, local)) return false;
    localPoint = local;
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint,
                                                        const Camera* camera, bool respectClip) {
    if (!rect || camera || !rect->isUnderCanvas()) return false;
    // Already normalised, so the comparisons also hold for objects with a negative scale.
    Rect r = rect->screenRect();
    // Inclusive edges, so a point on the far edge of a rect counts as inside it.
    bool inside = screenPoint.x >= r.xMin() && screenPoint.x <= r.xMax() && screenPoint.y >= r.yMin() &&
                  screenPoint.y <= r.yMax();
    if (!inside || !respectClip) return inside;
    // A point inside the rect can still be hidden by a mask or viewport on the object or above it.
    auto clip = rect->clipRect();
    return !clip || clip->Contains(screenPoint);
}

// Makes no canvas check; the caller gets whatever the chain maps to.
Vector2 RectTransformUtility::LocalPointToScreenPoint(const RectTransform& rect, Vector2 localPoint) {
    return rect.LocalToScreen().Apply(localPoint);
}
