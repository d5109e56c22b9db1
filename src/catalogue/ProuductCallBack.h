#pragma once

#include <memory>
#include <string>

#include "core/Math.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Texture.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Text.h"

// One product tile: the background picture, the product's name, the button that chooses it and
// the coming-soon marker of a product that cannot be chosen yet.
class ProuductCallBack : public Behaviour {
    FX_COMPONENT(ProuductCallBack)
public:
    Ref<Button> productBut;
    Ref<GameObject> commingSoonTxtObj;
    Ref<Image> placeHolderBackImg;
    Ref<Text> productNameTxt;
    // The name's colour over the active and the faded background.
    Color activeNameColor = Color::white();
    Color inactiveNameColor = Color::FromHex(0x1E2328);

    // The button is shown and clickable exactly when `isActive`; the marker exactly when not.
    void LoadUI(bool isActive, std::shared_ptr<Sprite> background);
    // The name shown on the tile.
    void SetName(const std::string& displayName);

    template <class V>
    void Fields(V& v) {
        v("productBut", productBut);
        v("commingSoonTxtObj", commingSoonTxtObj);
        v("placeHolderBackImg", placeHolderBackImg);
        v("productNameTxt", productNameTxt);
    }
};
