#pragma once

#include <cairo.h>

#include <string>

// The app's icon, drawn from code: a rounded tile in the primary colour, a white open-ended wrench
// laid across it and an accent dot where the wrench meets the bolt. The desktop entry's icons and
// the window's icon are both drawn here, so they are the same picture.
class AppIcon {
public:
    // Draws the icon into the square (0, 0)-(size, size) of `cr`.
    static void Draw(cairo_t* cr, int size);
    // The same shapes as an SVG document.
    static std::string Svg();
};
