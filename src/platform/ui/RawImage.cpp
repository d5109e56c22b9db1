/*
 * Sizes a texture by the part of it that uvRect selects and fits that shape into a rectangle.
 */
#include "ui/RawImage.h"

float RawImage::GetPreferredWidth() const {
    return texture ? static_cast<float>(texture->width()) * uvRect.width : 0;
}

float RawImage::GetPreferredHeight() const {
    return texture ? static_cast<float>(texture->height()) * uvRect.height : 0;
}

Rect RawImage::GetDrawingRect(const Rect& r) const {
    const float w = GetPreferredWidth(), h = GetPreferredHeight();
    if (!preserveAspect || !(w > 0) || !(h > 0) || !(r.width > 0) || !(r.height > 0)) return r;
    const float aspect = w / h;
    Rect out = r;
    // A 200 by 100 part in a 100 by 100 rectangle has aspect 2 against 1, so the height becomes 50
    // and y moves up 25.
    if (aspect > r.width / r.height) {
        out.height = r.width / aspect;
        out.y = r.y + (r.height - out.height) * 0.5f;
    } else {
        out.width = r.height * aspect;
        out.x = r.x + (r.width - out.width) * 0.5f;
    }
    return out;
}
