#pragma once

#include <memory>
#include <vector>

#include "catalogue/ProductFactorRefData.h"
#include "engine/Texture.h"

// The scene's pictures for one catalogue product (one per product, in catalogue order): the
// form-factor tiles, the category tiles, and the header pictures shown before a tile is chosen.
struct ProductRefData {
    std::vector<ProductFactorRefData> productFactorRefList;
    std::shared_ptr<Sprite> factorHeaderDefaultSpr;
    std::shared_ptr<Sprite> categoryHeaderDefaultSpr;
    std::vector<ProductFactorRefData> productCatRefList;
};
