/*
 * Works out the colour a graphic is drawn with and finds its canvas; both are looked up afresh on
 * each call, with nothing cached here.
 */
#include "ui/Graphic.h"

#include "engine/GameObject.h"
#include "ui/CanvasGroup.h"
#include "ui/RectTransform.h"

RectTransform* Graphic::rectTransform() const {
    return GetComponent<RectTransform>();
}

Canvas* Graphic::canvas() const {
    RectTransform* rt = rectTransform();
    return rt ? rt->canvas() : nullptr;
}

Color Graphic::EffectiveColor() const {
    // A graphic without a game object counts as having full group alpha.
    return EffectiveColor(gameObject() ? CanvasGroup::AlphaAt(*gameObject()) : 1.0f);
}

Color Graphic::EffectiveColor(float groupAlpha) const {
    return {color.r * tint_.r, color.g * tint_.g, color.b * tint_.b,
            color.a * tint_.a * crossFadeAlpha_ * groupAlpha};
}

bool Graphic::Raycast(Vector2) const {
    return true;
}
