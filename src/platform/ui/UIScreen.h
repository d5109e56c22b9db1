#pragma once

#include "core/Math.h"

// Screen-space coordinates for renderers. Screen space is in pixels, origin bottom-left, y up (the
// screen's size is the device's: Screen::size in device/Device.h); surfaces start at the top row.
class UIScreen {
public:
    // A screen rect as a top-left-origin pixel rect (y down).
    static Rect ToTopLeft(const Rect& screenRect, float screenHeight);
    // The same for a point.
    static Vector2 ToTopLeft(Vector2 screenPoint, float screenHeight);
};
