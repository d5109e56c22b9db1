#pragma once

#include "core/Event.h"
#include "core/Math.h"
#include "core/Object.h"
#include "engine/Component.h"
#include "ui/EventInterfaces.h"
#include "ui/RectTransform.h"

// A scroll view: `content` moves inside `viewport` (or the ScrollRect's own rect when none is
// set), by dragging anywhere on it or its children and by the scroll wheel. The viewport clips
// drawing and hit testing of what is inside it.
//
// Movement is along the enabled axes only. With Clamped (and Elastic, which behaves the same
// here: there is no spring-back animation or inertia) the content never leaves the viewport: a
// content larger than the viewport always covers it, a smaller one keeps to its pivot's side
// (top for a top pivot). Unrestricted lets it go anywhere.
//
// normalizedPosition is 0..1 per axis: x 0 = left edge shown, y 0 = bottom edge shown (1 = top).
class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
    FX_COMPONENT(ScrollRect)
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    Ref<RectTransform> content;
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Clamped;
    // Canvas units moved per unit of scroll-wheel delta.
    float scrollSensitivity = 60;
    // Reports normalizedPosition whenever the content moved.
    Event<Vector2> onValueChanged;

    RectTransform* viewRect() const;
    // The content's rect and the viewport's rect in the viewport's local space.
    Rect contentBounds() const;
    Rect viewBounds() const;

    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(Vector2 value);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

    // Moves the content (clamped as set) the least amount that brings `target`, a descendant of
    // the content, fully into view (as far as it fits). True when it is then fully in view.
    bool ScrollToReveal(const RectTransform& target);
    // Moves the content by `delta` viewport units, clamped as set.
    void ScrollBy(Vector2 delta);

    bool isDragging() const { return dragging_; }

    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnScroll(PointerEventData& eventData) override;

    template <class V>
    void Fields(V& v) {
        v("content", content);
        v("viewport", viewport);
        v("horizontal", horizontal);
        v("vertical", vertical);
        v("movementType", movementType);
        v("scrollSensitivity", scrollSensitivity);
    }

protected:
    void OnDisable() override { dragging_ = false; }

private:
    void SetNormalizedPosition(float value, int axis);
    // The bounds the clamping uses: a content smaller than the view is treated as view-sized,
    // placed by its pivot.
    Rect AdjustedContentBounds() const;
    // How far the content must move back so that, after moving by `delta`, it stays in bounds.
    Vector2 CalculateOffset(Vector2 delta) const;
    // Moves the content so that its bounds move by `viewDelta` (viewport units) on enabled axes.
    void MoveContent(Vector2 viewDelta);
    bool ScreenToView(Vector2 screen, Vector2& local) const;

    bool dragging_ = false;
    Vector2 pointerStartLocal_;
    Vector2 contentStartPosition_;
};
