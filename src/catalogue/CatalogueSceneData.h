#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/ProductRefData.h"
#include "core/Result.h"
#include "engine/Texture.h"

// The main scene's pictures for the catalogue panels, kept with the app's assets in
// "catalogue/ProductRefData.json" beside the PNG files it names. The file mirrors the scene fields
// it fills (picture fields hold a file name without ".png"; empty for none):
//
//   {"productActiveSpr": "ProductTile_Active", "ProductDisableSpr": "ProductTile_Disabled",
//    "productRefList": [
//      {"factorHeaderDefaultSpr": "Ardrel_Header", "categoryHeaderDefaultSpr": "",
//       "productFactorRefList": [{"factorName": "Tower", "factorSpr": "Ardrel_Tower",
//                                 "factorHeaderSpr": "Ardrel_Tower_Header"}],
//       "productCatRefList": []}]}
//
// and a "pictures" object with the recipe each picture was drawn from (read by the tool that
// draws them, not by the app).
struct CatalogueSceneData {
    std::vector<ProductRefData> productRefList;
    std::shared_ptr<Sprite> productActiveSpr;
    std::shared_ptr<Sprite> ProductDisableSpr;

    // The folder of the app's assets: $FIXLANE_ASSET_DIR when set, else the one installed beside the
    // program, else the one built in (storage/AssetDirectory.h).
    static std::filesystem::path AssetDirectory();
    // Reads the file and its pictures from `assetDir`/catalogue. A picture that is missing or
    // does not decode is left none (with an error line); a file that cannot be read or is not that
    // file gives the reason. Decoded pictures are shared between loads.
    static Result<CatalogueSceneData> Load(const std::filesystem::path& assetDir);
};
