#pragma once

#include <memory>

#include "core/Math.h"
#include "engine/Texture.h"
#include "ui/Graphic.h"
#include "ui/LayoutUtility.h"

// A texture shown as is (video frames, camera pictures): the part uvRect (0..1, y up) of it,
// stretched over the rectangle and multiplied by the colour; with preserveAspect, as large as fits
// at the texture's own aspect, centred (letterboxed), the rest of the rectangle left undrawn.
class RawImage : public Graphic, public ILayoutElement {
    FX_COMPONENT(RawImage)
public:
    std::shared_ptr<Texture2D> texture;
    Rect uvRect{0, 0, 1, 1};
    bool preserveAspect = false;

    // The area the texture covers inside `localRect`.
    Rect GetDrawingRect(const Rect& localRect) const;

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
        v("texture", texture);
        v("uvRect", uvRect);
        v("preserveAspect", preserveAspect);
    }
};
