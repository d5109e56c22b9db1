/*
 * Mirrors y: with screenHeight 100, a 20-high rect at y 10 moves to 70.
 */
#include "ui/UIScreen.h"

Rect UIScreen::ToTopLeft(const Rect& r, float screenHeight) {
    return {r.x, screenHeight - (r.y + r.height), r.width, r.height};
}

Vector2 UIScreen::ToTopLeft(Vector2 p, float screenHeight) {
    return {p.x, screenHeight - p.y};
}
