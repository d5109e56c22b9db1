#pragma once

#include <memory>

#include "core/Math.h"
#include "engine/Texture.h"
#include "ui/Graphic.h"
#include "ui/LayoutUtility.h"

// A sprite (or, without one, a plain rectangle) in the graphic's colour.
//
// Filled images show the part fillAmount (0..1) of the picture: Horizontal fills from the left
// (fillOrigin 0) or the right (1), Vertical from the bottom (0) or the top (1), and the radial
// methods sweep an angle from fillOrigin (Radial360: 0 bottom, 1 right, 2 top, 3 left),
// clockwise unless fillClockwise is false. The renderer draws radial fills from these fields;
// GetFilledRect gives the linear ones.
//
// cornerRadius and the outline give the app's rounded, optionally outlined rectangles; a Shadow
// component adds the soft shadow.
class Image : public Graphic, public ILayoutElement {
    FX_COMPONENT(Image)
public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

    std::shared_ptr<Sprite> sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1;
    bool fillClockwise = true;
    bool preserveAspect = false;
    // Rounded corners in canvas units (0 = square).
    float cornerRadius = 0;
    // An outline drawn inside the edge (0 = none); with a transparent colour, an outlined button.
    float outlineWidth = 0;
    Color outlineColor = Color::black();

    // The area the picture covers inside `localRect`: all of it, or the sprite's aspect
    // centred in it when preserveAspect is set.
    Rect GetDrawingRect(const Rect& localRect) const;
    // For Filled images with a linear method: the filled part of `drawRect`, and in `uv` the
    // matching part of the sprite (0..1 of its rect, y up). Other images return drawRect whole.
    Rect GetFilledRect(const Rect& drawRect, Rect& uv) const;

    // Layout: the sprite's size in canvas units (100 pixels per unit is 1:1).
    float GetMinWidth() const override { return 0; }
    float GetPreferredWidth() const override;
    float GetFlexibleWidth() const override { return -1; }
    float GetMinHeight() const override { return 0; }
    float GetPreferredHeight() const override;
    float GetFlexibleHeight() const override { return -1; }
    int GetLayoutPriority() const override { return 0; }

    template <class V>
    void Fields(V& v) {
        GraphicFields(v);
        v("sprite", sprite);
        v("type", type);
        v("fillMethod", fillMethod);
        v("fillOrigin", fillOrigin);
        v("fillAmount", fillAmount);
        v("fillClockwise", fillClockwise);
        v("preserveAspect", preserveAspect);
        v("cornerRadius", cornerRadius);
        v("outlineWidth", outlineWidth);
        v("outlineColor", outlineColor);
    }
};
