#pragma once

class RectTransform;

// What a component tells the layout about its object's size. Values below 0 mean "no opinion";
// among the components that have one, the highest GetLayoutPriority wins, and at equal priority the
// largest value (LayoutElement has priority 1 so its values override the others').
class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    // Run bottom-up (children first) by the layout pass before the sizes on that axis are read.
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float GetMinWidth() const = 0;
    virtual float GetPreferredWidth() const = 0;
    virtual float GetFlexibleWidth() const = 0;
    virtual float GetMinHeight() const = 0;
    virtual float GetPreferredHeight() const = 0;
    virtual float GetFlexibleHeight() const = 0;
    virtual int GetLayoutPriority() const = 0;
};

// Something that sets RectTransform sizes and positions; run top-down, width before height.
class ILayoutController {
public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};

// A controller of its own object's size (run before the object's group lays out its children).
class ILayoutSelfController : public ILayoutController {};

// Something that places its content by hand and measures text to do it (expandable sections,
// pages of them). It is called in every layout pass once all widths are final and before any
// height is asked, deepest objects first, so wrapped text is measured at the width it is drawn
// at: on the first showing, after a turn, a window resize or a change of language alike.
class ILayoutWidthFollower {
public:
    virtual ~ILayoutWidthFollower() = default;
    virtual void WidthsKnown() = 0;
};

// Reads the layout properties of an object from its ILayoutElement components.
class LayoutUtility {
public:
    // axis 0 = width, 1 = height.
    static float GetMinSize(const RectTransform& rect, int axis);
    // Never below the min size.
    static float GetPreferredSize(const RectTransform& rect, int axis);
    static float GetFlexibleSize(const RectTransform& rect, int axis);
    // True when a LayoutElement on the object asks to be left out of its parent's layout group.
    static bool IgnoresLayout(const RectTransform& rect);
};
