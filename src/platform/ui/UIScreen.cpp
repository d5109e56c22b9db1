/*
 * Keeps one process-wide screen size, with a flag that tells a set size from none, and converts
 * rects and points from y-up to y-down.
 */
#include "ui/UIScreen.h"

namespace {
bool g_hasSize = false;
Vector2 g_size{0, 0};
}  // namespace

bool UIScreen::hasSize() {
    return g_hasSize;
}

Vector2 UIScreen::size() {
    return g_hasSize ? g_size : Vector2{0, 0};
}

void UIScreen::SetSize(float width, float height) {
    g_hasSize = true;
    g_size = {width, height};
}

void UIScreen::Reset() {
    g_hasSize = false;
    g_size = {0, 0};
}

bool UIScreen::isLandscape() {
    return g_hasSize && g_size.x > g_size.y;
}

Rect UIScreen::ToTopLeft(const Rect& r, float screenHeight) {
    // The top edge becomes y: y 10 and height 20 on a 100-high screen give 70.
    return {r.x, screenHeight - (r.y + r.height), r.width, r.height};
}

Vector2 UIScreen::ToTopLeft(Vector2 p, float screenHeight) {
    return {p.x, screenHeight - p.y};
}
