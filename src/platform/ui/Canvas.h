#pragma once

#include "core/Math.h"
#include "engine/Component.h"

class RectTransform;

// The root of a UI tree drawn over the screen (an overlay canvas; there is no camera).
//
// A canvas on an object whose parent has no RectTransform is a root canvas: it takes the whole
// screen, scaled from its reference resolution. A canvas deeper in a UI tree only matters for
// draw order: with overrideSorting it draws its subtree at its own sortingOrder.
//
// Scaling (merged from the usual canvas scaler): with ScaleWithScreenSize the scale factor is
// the logarithmic blend of screenWidth / referenceWidth and screenHeight / referenceHeight by
// matchWidthOrHeight (0 = match width, 1 = match height), unless the device gives a UI scale
// (Screen::uiScale, from the display's DPI), which is then the scale factor; with ConstantPixelSize
// it is constantScaleFactor. The canvas area in canvas units is the screen size divided by the
// scale.
class Canvas : public Behaviour {
    FX_COMPONENT(Canvas)
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1080, 1920};
    float matchWidthOrHeight = 0;
    float constantScaleFactor = 1;
    // Higher draws on top and is hit first (pop-up canvases).
    int sortingOrder = 0;
    bool overrideSorting = false;

    bool isRootCanvas() const;
    // This canvas when it is a root, else the root canvas above it (null when there is none).
    Canvas* rootCanvas() const;
    // The screen size in pixels this canvas lays out for: the device's Screen::size, or the reference
    // resolution when no screen size is set.
    Vector2 screenSize() const;
    float scaleFactor() const;
    // The canvas area in canvas units (the root RectTransform's rect size).
    Vector2 size() const;
    // The order this canvas draws at: its own for a root or an override, else its parent canvas's.
    int effectiveSortingOrder() const;
    // Whether it draws: enabled, active in the hierarchy, and (for nested canvases) under a
    // drawing canvas.
    bool isDrawing() const;

    RectTransform* rectTransform() const;

    template <class V>
    void Fields(V& v) {
        v("uiScaleMode", uiScaleMode);
        v("referenceResolution", referenceResolution);
        v("matchWidthOrHeight", matchWidthOrHeight);
        v("constantScaleFactor", constantScaleFactor);
        v("sortingOrder", sortingOrder);
        v("overrideSorting", overrideSorting);
    }

protected:
    // A canvas always has a RectTransform; one is added when the object has none.
    void Awake() override;
};
