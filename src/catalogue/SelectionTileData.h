#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalogue/ProductFactorRefData.h"
#include "engine/Texture.h"

// The tiles a form-factor or category panel shows: one per entry the catalogue lists, so every
// choice the catalogue offers can be made and no tile leads to an entry that does not exist.
// Tile i takes the scene's reference entry i; an entry the scene has no reference for (a
// catalogue that grew since the scene was made) shows the catalogue's name over the placeholder
// picture, and the product's default header when chosen.
std::vector<ProductFactorRefData> SelectionTileData(const std::vector<ProductFactorRefData>* sceneRefs,
                                                    const std::vector<std::string>& catalogueNames,
                                                    const std::shared_ptr<Sprite>& placeholder);
