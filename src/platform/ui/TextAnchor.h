#pragma once

// Where content sits inside a rectangle: text alignment and layout-group child alignment.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// 0, 0.5 or 1: left to right for axis 0, top to bottom for axis 1.
inline float AlignmentOnAxis(TextAnchor a, int axis) {
    int v = static_cast<int>(a);
    return axis == 0 ? static_cast<float>(v % 3) * 0.5f : static_cast<float>(v / 3) * 0.5f;
}
