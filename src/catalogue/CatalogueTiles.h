#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/GameObject.h"

// The tile lists of the catalogue panels grow with the catalogue: a panel keeps a hidden tile
// template and copies it into its tile container until there is one tile per entry, so a longer
// catalogue than the scene was first built for is shown whole, never cut off. Copies are named
// "<prefix>_<index>" and wired by `wire` (events are not copied with the template).
template <class Tile>
void GrowTiles(std::vector<Ref<Tile>>& tiles, GameObject* tileTemplate, GameObject* container,
               std::size_t count, std::string_view prefix, const std::function<void(Tile&, int)>& wire) {
    if (!tileTemplate || !container) return;
    const Tile* original = tileTemplate->GetComponent<Tile>();
    if (!original) return;
    while (tiles.size() < count) {
        const int index = static_cast<int>(tiles.size());
        Tile* copy = Instantiate(*original, container);
        if (!copy) return;
        copy->gameObject()->name = std::string(prefix) + "_" + std::to_string(index);
        copy->gameObject()->SetActive(false);
        if (wire) wire(*copy, index);
        tiles.emplace_back(copy);
    }
}

// Shows tile i exactly when i < shown; tiles that have been destroyed are skipped.
template <class Tile>
void ShowTiles(const std::vector<Ref<Tile>>& tiles, std::size_t shown) {
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (Tile* t = tiles[i].get()) t->gameObject()->SetActive(i < shown);
}
