#pragma once

#include <optional>
#include <vector>

#include "core/Math.h"
#include "ui/RectTransform.h"

class Canvas;
class GameObject;
class Graphic;

// One graphic to draw, with everything a renderer needs, in canvas units and screen pixels.
struct UIDrawItem {
    Graphic* graphic = nullptr;
    // The canvas whose sorting slot it draws in (its root canvas or an override-sorting one).
    Canvas* canvas = nullptr;
    int sortingOrder = 0;
    // Position in the list (back to front).
    int depth = 0;
    // The graphic's rect in its local space, and the map from there to the screen.
    Rect localRect;
    UIAffine toScreen;
    // Screen rect (origin bottom-left, y up) and the clip to apply, if any.
    Rect screenRect;
    std::optional<Rect> clip;
    // Combined CanvasGroup alpha and raycast blocking.
    float groupAlpha = 1;
    bool blocksRaycasts = true;
    // The colour to draw: Graphic::EffectiveColor with the group alpha.
    Color color;
};

// The per-frame UI pass.
//
// Compute() runs the layout groups and size fitters of every UI tree in the loaded scenes
// (widths bottom-up then top-down, then heights the same way, so wrapped text knows its width
// before its height is asked) and refreshes control tints. Geometry itself needs no pass: every
// RectTransform query reads the current field values. Compute is explicit rather than hooked:
// the EventSystem runs it before each press, release and scroll, the Driver before acting, and a
// renderer calls it before DrawList(). It costs one walk of the active UI objects.
//
// DrawList() lists the graphics that draw, back to front: canvases by sortingOrder (stable, so
// equal orders keep scene and hierarchy order), and within a canvas in hierarchy order (later
// siblings on top). Inactive objects, disabled graphics and disabled canvases are left out; items
// with a zero alpha or an empty clip are kept (they may still catch the pointer). Raycasts walk
// the same list from the front.
class UILayout {
public:
    static void Compute();
    // Lays out one UI tree (a RectTransform and its descendants).
    static void ComputeTree(RectTransform& root);
    static std::vector<Canvas*> RootCanvases();
    static std::vector<UIDrawItem> DrawList();
};
