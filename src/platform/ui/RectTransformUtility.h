#pragma once

#include "core/Math.h"

class Camera;
class RectTransform;

// Conversions between screen points and rectangles. UI canvases here are overlays, so the camera
// argument is accepted for the usual signature and must be null.
class RectTransformUtility {
public:
    // The screen point (pixels, origin bottom-left, y up) in `rect`'s local space (origin at its
    // pivot). False, leaving `localPoint` alone, when the rect is not under a canvas, its mapping
    // is degenerate (a zero scale), or a camera is passed.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                                   const Camera* camera, Vector2& localPoint);
    // Whether the point lies in the rect (and inside its clip when `respectClip`).
    static bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint,
                                             const Camera* camera = nullptr, bool respectClip = false);
    // A local point of `rect` on the screen.
    static Vector2 LocalPointToScreenPoint(const RectTransform& rect, Vector2 localPoint);
};
