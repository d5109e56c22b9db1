/*
 * Builds the tile list by index, copying the scene's reference where one exists and making a
 * name-and-placeholder entry otherwise. Scene references past the catalogue's end are dropped: two
 * names and three references give two tiles.
 */
#include "catalogue/SelectionTileData.h"

#include <cstddef>

std::vector<ProductFactorRefData> SelectionTileData(const std::vector<ProductFactorRefData>* sceneRefs,
                                                    const std::vector<std::string>& catalogueNames,
                                                    const std::shared_ptr<Sprite>& placeholder) {
    std::vector<ProductFactorRefData> tiles;
    tiles.reserve(catalogueNames.size());
    for (std::size_t i = 0; i < catalogueNames.size(); ++i) {
        if (sceneRefs && i < sceneRefs->size()) {
            tiles.push_back((*sceneRefs)[i]);
            continue;
        }
        ProductFactorRefData fallback;
        fallback.factorName = catalogueNames[i];
        fallback.factorSpr = placeholder;
        tiles.push_back(std::move(fallback));
    }
    return tiles;
}
