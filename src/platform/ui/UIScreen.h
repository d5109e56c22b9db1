#pragma once

#include "core/Math.h"

// The size of the screen the UI is laid out for, in pixels. The desktop front end sets it from
// its window (and swaps it when the app turns the screen); when nobody has set it (headless runs,
// tests) every canvas lays out for its own reference resolution at scale 1.
class UIScreen {
public:
    static bool hasSize();
    // The size set, or (0, 0) when none is.
    static Vector2 size();
    static void SetSize(float width, float height);
    static void Reset();
    // Landscape when the set size is wider than tall; false when no size is set.
    static bool isLandscape();

    // A screen rect (origin bottom-left, y up) as a top-left-origin pixel rect (y down), for
    // renderers whose surfaces start at the top row.
    static Rect ToTopLeft(const Rect& screenRect, float screenHeight);
    // The same for a point.
    static Vector2 ToTopLeft(Vector2 screenPoint, float screenHeight);
};
