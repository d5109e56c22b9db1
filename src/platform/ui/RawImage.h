#pragma once

#include <memory>

#include "core/Math.h"
#include "engine/Texture.h"
#include "ui/Graphic.h"
#include "ui/LayoutUtility.h"

// A texture shown as is (video frames, camera pictures): the part uvRect (0..1, y up) of it,
// stretched over the rectangle and multiplied by the colour.
class RawImage : public Graphic, public ILayoutElement {
    FX_COMPONENT(RawImage)
public:
    std::shared_ptr<Texture2D> texture;
    Rect uvRect{0, 0, 1, 1};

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
    }
};
