#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "catalogue/ProuductCallBack.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Texture.h"
#include "formats/Product.h"
#include "localisation/LanguageTextHolder.h"

// The product panel: one tile per catalogue product, in catalogue order. Choosing an active
// product leads to its form factors, its categories or straight to its models.
//
// The panel's text block binds the header title, then gives the coming-soon marker's text (its
// second string), which is written into every tile's marker.
class ProductPanelUI : public Behaviour {
    FX_COMPONENT(ProductPanelUI)
public:
    std::optional<Product> currentProductData;
    std::shared_ptr<Sprite> productActiveSpr;
    std::shared_ptr<Sprite> ProductDisableSpr;
    std::vector<Ref<ProuductCallBack>> productObjList;
    Ref<LanguageTextHolder> langHolderRef;
    // Scene data for growing the tile list: the hidden tile copied for each further product, and
    // the grid that holds the tiles.
    Ref<GameObject> productTileTemplate;
    Ref<GameObject> productTileContent;

    void LoadUI();
    // Chooses product `index`; an index the catalogue does not have changes nothing.
    void SelectProduct(int index);
    void BackBut();
    void GearBut();

    template <class V>
    void Fields(V& v) {
        v("productObjList", productObjList);
        v("langHolderRef", langHolderRef);
        v("productTileTemplate", productTileTemplate);
        v("productTileContent", productTileContent);
    }
};
