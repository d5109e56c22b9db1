#pragma once

#include <memory>

#include "core/Math.h"
#include "engine/Component.h"
#include "engine/Material.h"

class Canvas;
class RectTransform;

// Base of everything drawn on a canvas: a colour with alpha and whether it catches the pointer.
//
// Besides its own colour a graphic carries the state a canvas renderer would: a tint set by a
// Selectable's colour transition and a cross-fade alpha (a toggle's check mark fades to 0 when
// off, without deactivating its object). Renderers draw EffectiveColor().
class Graphic : public Behaviour {
public:
    Color color = Color::white();
    // Whether pointer input can hit it. Transparent graphics still hit (invisible blockers).
    bool raycastTarget = true;
    // The material a renderer draws it with; none for the default UI material.
    std::shared_ptr<Material> material;

    RectTransform* rectTransform() const;
    Canvas* canvas() const;

    void CrossFadeColor(Color tint) { tint_ = tint; }
    void CrossFadeAlpha(float alpha) { crossFadeAlpha_ = alpha; }
    Color tintColor() const { return tint_; }
    float crossFadeAlpha() const { return crossFadeAlpha_; }

    // color x tint, with alpha also multiplied by the cross-fade alpha and the alphas of the
    // enclosing CanvasGroups.
    Color EffectiveColor() const;
    // The same with the CanvasGroup alpha given (the draw list computes it once per subtree).
    Color EffectiveColor(float groupAlpha) const;

    // Extra hit test after the rectangle and clip tests passed; true by default.
    virtual bool Raycast(Vector2 screenPoint) const;

protected:
    template <class V>
    void GraphicFields(V& v) {
        v("color", color);
        v("raycastTarget", raycastTarget);
    }

private:
    Color tint_ = Color::white();
    float crossFadeAlpha_ = 1;
};
