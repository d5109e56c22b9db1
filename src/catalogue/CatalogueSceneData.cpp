/*
 * Reads ProductRefData.json into plain structs that mirror its keys, then turns each picture name
 * into a shared sprite and copies the result into the public scene data. Load decides success on
 * the JSON file alone: once it parses, a picture that fails leaves a null sprite and an error
 * line. Sprites come from a cache that outlives the load, so a second load reuses the pictures
 * already decoded.
 */
#include "catalogue/CatalogueSceneData.h"

#include <cstdlib>
#include <map>

#include "codec/Json.h"
#include "core/Debug.h"
#include "engine/ImageConversion.h"
#include "storage/AssetDirectory.h"
#include "storage/FileSystem.h"

#ifndef FIXLANE_ASSET_DIR
// Used when the build defines no asset folder; as a relative path it depends on the working
// directory.
#define FIXLANE_ASSET_DIR "assets"
#endif

namespace {

// The strings passed to v are the JSON keys, so renaming one breaks reading the file. Category
// entries use this struct too and therefore carry the same "factor" keys.
struct TileEntry {
    std::string factorName, factorSpr, factorHeaderSpr;
    template <class V>
    void Fields(V& v) {
        v("factorName", factorName);
        v("factorSpr", factorSpr);
        v("factorHeaderSpr", factorHeaderSpr);
    }
};

struct ProductEntry {
    std::string factorHeaderDefaultSpr, categoryHeaderDefaultSpr;
    std::vector<TileEntry> productFactorRefList, productCatRefList;
    template <class V>
    void Fields(V& v) {
        v("factorHeaderDefaultSpr", factorHeaderDefaultSpr);
        v("categoryHeaderDefaultSpr", categoryHeaderDefaultSpr);
        v("productFactorRefList", productFactorRefList);
        v("productCatRefList", productCatRefList);
    }
};

struct SceneFile {
    std::string productActiveSpr, ProductDisableSpr;
    std::vector<ProductEntry> productRefList;
    template <class V>
    void Fields(V& v) {
        v("productActiveSpr", productActiveSpr);
        v("ProductDisableSpr", ProductDisableSpr);
        v("productRefList", productRefList);
    }
};

// Pictures decoded once per process: every main scene built shares them (they are never changed).
std::shared_ptr<Sprite> Picture(const std::filesystem::path& folder, const std::string& name) {
    if (name.empty()) return nullptr;
    static std::map<std::string, std::shared_ptr<Sprite>> cache;
    // The name comes from a data file, so it is confined to the folder before anything is opened.
    auto path = FileSystem::Confine(folder, {name + ".png"});
    if (!path) {
        Debug::LogError("Catalogue scene data: \"" + name + "\" is not a plain picture name");
        return nullptr;
    }
    // The key is the full path, so the same name under another asset folder is a separate picture.
    // Failures are not entered, so a later load tries the file again.
    if (auto it = cache.find(path->string()); it != cache.end()) return it->second;
    std::string error;
    auto bytes = FileSystem::ReadAllBytes(*path, &error);
    auto texture = bytes ? ImageConversion::Decode(*bytes) : nullptr;
    if (!texture) {
        Debug::LogError("Catalogue scene data: cannot read picture " + path->string() +
                        (error.empty() ? "" : ": " + error));
        return nullptr;
    }
    // The rect spans the whole texture: a 64 by 32 picture gives Rect{0, 0, 64, 32}.
    auto sprite = Sprite::Create(
        texture, ::Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
        Vector2{0.5f, 0.5f}, 100.0f);
    cache.emplace(path->string(), sprite);
    return sprite;
}

ProductFactorRefData ToRef(const std::filesystem::path& folder, const TileEntry& e) {
    ProductFactorRefData ref;
    ref.factorName = e.factorName;
    ref.factorSpr = Picture(folder, e.factorSpr);
    ref.factorHeaderSpr = Picture(folder, e.factorHeaderSpr);
    return ref;
}

}  // namespace

std::filesystem::path CatalogueSceneData::AssetDirectory() {
    return ::AssetDirectory(FIXLANE_ASSET_DIR);
}

Result<CatalogueSceneData> CatalogueSceneData::Load(const std::filesystem::path& assetDir) {
    const std::filesystem::path folder = assetDir / "catalogue";
    std::string error;
    auto text = FileSystem::ReadAllBytes(folder / "ProductRefData.json", &error);
    if (!text) return Fail(error);
    auto file = JsonUtility::FromJson<SceneFile>(*text, &error);
    if (!file) return Fail(error);

    CatalogueSceneData data;
    data.productActiveSpr = Picture(folder, file->productActiveSpr);
    data.ProductDisableSpr = Picture(folder, file->ProductDisableSpr);
    // An entry is added for each product even when its pictures are missing, because JsonManager
    // pairs this list with the catalogue's products by position.
    for (const ProductEntry& p : file->productRefList) {
        ProductRefData ref;
        ref.factorHeaderDefaultSpr = Picture(folder, p.factorHeaderDefaultSpr);
        ref.categoryHeaderDefaultSpr = Picture(folder, p.categoryHeaderDefaultSpr);
        for (const TileEntry& e : p.productFactorRefList)
            ref.productFactorRefList.push_back(ToRef(folder, e));
        for (const TileEntry& e : p.productCatRefList) ref.productCatRefList.push_back(ToRef(folder, e));
        data.productRefList.push_back(std::move(ref));
    }
    return data;
}
