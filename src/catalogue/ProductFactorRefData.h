#pragma once

#include <memory>
#include <string>

#include "engine/Texture.h"

// One form-factor or category tile of a product, as the scene lays it out: its caption, its tile
// picture and the header picture shown once the tile is chosen.
struct ProductFactorRefData {
    std::string factorName;
    std::shared_ptr<Sprite> factorSpr;
    std::shared_ptr<Sprite> factorHeaderSpr;
};
