/*
 * Computes the rectangle an image's picture covers, the linearly filled part of it with matching
 * sprite coordinates, and the preferred layout size, which is 0 without a sprite.
 */
#include "ui/Image.h"

#include <algorithm>

namespace {
Vector2 SpriteSize(const Sprite& s) {
    // A sprite with 200 pixels per unit is halved; a density of zero or less leaves the pixel size
    // unscaled.
    float scale = s.pixelsPerUnit > 0 ? 100.0f / s.pixelsPerUnit : 1.0f;
    return {s.rect.width * scale, s.rect.height * scale};
}
}  // namespace

Rect Image::GetDrawingRect(const Rect& r) const {
    if (!preserveAspect || !sprite || sprite->rect.width <= 0 || sprite->rect.height <= 0 || r.width <= 0 ||
        r.height <= 0)
        return r;
    float spriteRatio = sprite->rect.width / sprite->rect.height;
    float rectRatio = r.width / r.height;
    Rect out = r;
    // The wider shape is limited by width: a 2:1 sprite in a 100 x 100 rectangle becomes 50 high,
    // moved up by 25.
    if (spriteRatio > rectRatio) {
        out.height = r.width / spriteRatio;
        out.y = r.y + (r.height - out.height) * 0.5f;
    } else {
        out.width = r.height * spriteRatio;
        out.x = r.x + (r.width - out.width) * 0.5f;
    }
    return out;
}

Rect Image::GetFilledRect(const Rect& drawRect, Rect& uv) const {
    uv = {0, 0, 1, 1};
    if (type != Type::Filled) return drawRect;
    float amount = std::clamp(fillAmount, 0.0f, 1.0f);
    Rect out = drawRect;
    if (fillMethod == FillMethod::Horizontal) {
        out.width = drawRect.width * amount;
        uv.width = amount;
        // Filling from the far side shifts both rectangles alike: an amount of 0.25 starts uv.x at
        // 0.75.
        if (fillOrigin == 1) {
            out.x = drawRect.xMax() - out.width;
            uv.x = 1 - amount;
        }
    } else if (fillMethod == FillMethod::Vertical) {
        out.height = drawRect.height * amount;
        uv.height = amount;
        if (fillOrigin == 1) {
            out.y = drawRect.yMax() - out.height;
            uv.y = 1 - amount;
        }
    }
    return out;
}

float Image::GetPreferredWidth() const {
    return sprite ? SpriteSize(*sprite).x : 0;
}

float Image::GetPreferredHeight() const {
    return sprite ? SpriteSize(*sprite).y : 0;
}
