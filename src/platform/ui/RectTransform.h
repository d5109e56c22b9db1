#pragma once

#include <array>
#include <optional>

#include "core/Math.h"
#include "engine/Component.h"

class Canvas;

// The map from a rectangle's local space to screen space. UI layout supports translation and
// per-axis scale (Transform::localScale x and y); rotation of UI objects is not modelled.
struct UIAffine {
    Vector2 scale{1, 1};
    Vector2 offset{0, 0};

    Vector2 Apply(Vector2 p) const { return {p.x * scale.x + offset.x, p.y * scale.y + offset.y}; }
    // The rectangle spanned by the mapped corners (normalised when a scale is negative).
    Rect Apply(const Rect& r) const;
    // Local point of a mapped point; false when a scale component is zero (nothing maps back).
    bool Invert(Vector2 p, Vector2& out) const;
    // `this` after `inner`: first inner, then this.
    UIAffine Compose(const UIAffine& inner) const {
        return {{scale.x * inner.scale.x, scale.y * inner.scale.y},
                {scale.x * inner.offset.x + offset.x, scale.y * inner.offset.y + offset.y}};
    }
};

// The layout rectangle of a UI object, with the usual anchor semantics.
//
// Coordinates: local space is y-up with the origin at the pivot, so rect() runs from
// -pivot * size to (1 - pivot) * size. The parent's rect gives the anchor frame: anchorMin and
// anchorMax are fractions of it, the anchor reference point is lerp(anchorMin, anchorMax, pivot),
// the pivot sits at that point plus anchoredPosition, and the size is the anchor span plus sizeDelta.
// Screen space is in pixels, origin bottom-left, y up (UIScreen::ToTopLeft converts for renderers).
//
// The object's Transform keeps existing; of it, only localScale (x, y) takes part in UI geometry.
// A RectTransform whose parent has none is a root: it is laid out in a canvas's area when its
// object carries a Canvas, and otherwise in an empty rectangle at the origin (such objects are
// outside any canvas and are not drawn or hit).
//
// Every geometric query is computed from the current field values, so it is always up to date;
// only layout groups and size fitters need UILayout::Compute to run.
class RectTransform : public Component {
    FX_COMPONENT(RectTransform)
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Edge { Left, Right, Top, Bottom };

    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};

    // Lower-left corner relative to the lower-left anchor, and upper-right corner relative to the
    // upper-right anchor. Setting one moves that corner only.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetOffsetMin(Vector2 value);
    void SetOffsetMax(Vector2 value);
    // Anchors both to `min`..`max` and places the corners at the given offsets from them
    // (Stretch() fills the parent).
    void SetAnchorsAndOffsets(Vector2 min, Vector2 max, Vector2 offsetMinValue, Vector2 offsetMaxValue);
    void Stretch() { SetAnchorsAndOffsets({0, 0}, {1, 1}, {0, 0}, {0, 0}); }

    // The rectangle in local space (x, y is the lower-left corner, relative to the pivot).
    Rect rect() const;
    // The anchor frame: the parent's rect, or the canvas area for a canvas root.
    Rect parentRect() const;
    // The pivot's position in the parent's local space.
    Vector2 localPivotPosition() const;

    // Sets the size along an axis keeping the anchors (sizeDelta absorbs the anchor span).
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors to one parent edge along that edge's axis and places the rectangle `inset` from it.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

    RectTransform* parentRectTransform() const;
    // The nearest Canvas on this object or an ancestor linked by RectTransforms, and the canvas
    // at the top of that chain (null when the chain does not end in a canvas).
    Canvas* canvas() const;
    Canvas* rootCanvas() const;
    bool isUnderCanvas() const { return rootCanvas() != nullptr; }

    // Local space to screen space.
    UIAffine LocalToScreen() const;
    // Corners in screen space, in the usual order: bottom-left, top-left, top-right, bottom-right.
    void GetWorldCorners(std::array<Vector3, 4>& corners) const;
    void GetLocalCorners(std::array<Vector3, 4>& corners) const;
    Rect screenRect() const;
    // The visible area: the intersection of the screen rects of the clipping objects on this
    // object and its ancestors (an enabled RectMask2D, a ScrollRect's viewport, or a ScrollRect
    // without a viewport); none when nothing clips.
    std::optional<Rect> clipRect() const;
    // The visible part of the screen rect (the screen rect when nothing clips); may be empty.
    Rect visibleScreenRect() const;

    // Building blocks used by the layout pass and the draw list, which walk the tree top-down
    // and hand the parent's values in instead of recomputing them for every object.
    Rect RectInParent(const Rect& parent) const;
    Vector2 PivotInParent(const Rect& parent) const;
    // Local space to parent space, given the parent's rect.
    UIAffine ToParent(const Rect& parent) const;
    // Whether this object clips its descendants (see clipRect).
    bool ClipsChildren() const;

    template <class V>
    void Fields(V& v) {
        v("anchorMin", anchorMin);
        v("anchorMax", anchorMax);
        v("pivot", pivot);
        v("anchoredPosition", anchoredPosition);
        v("sizeDelta", sizeDelta);
    }
};

// Intersection of two rectangles (empty, at the first one's corner, when they do not overlap).
Rect IntersectRects(const Rect& a, const Rect& b);
