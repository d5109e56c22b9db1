/*
 * Supplies the tools panel from three independent sources: picture files read on demand and
 * cached, display names fixed in code, and a table built afresh on each call. Only the pictures
 * keep state between calls, in a cache keyed by tool that also remembers failures.
 */
#include "player/marks/ToolPictures.h"

#include <map>
#include <string>

#include "catalogue/CatalogueSceneData.h"
#include "core/Debug.h"
#include "engine/ImageConversion.h"
#include "storage/FileSystem.h"

std::shared_ptr<Sprite> ToolPictures::Picture(ToolsName tool) {
    // Decoded once per process and shared by every procedure scene (they are never changed).
    static std::map<ToolsName, std::shared_ptr<Sprite>> cache;
    // A hit may be a null sprite: a tool whose picture failed earlier is answered here, without
    // reading the file or logging again.
    if (auto it = cache.find(tool); it != cache.end()) return it->second;
    const std::string name = std::string(ToolsNameText(tool));
    std::shared_ptr<Sprite> sprite;
    std::string error;
    const auto path = CatalogueSceneData::AssetDirectory() / "tools" / (name + ".png");
    // A tool without a name skips the read and ends in the error branch, like an unreadable file.
    auto bytes = name.empty() ? std::nullopt : FileSystem::ReadAllBytes(path, &error);
    // The 2 x 2 size is only a starting value. LoadImage fills the texture, so the sprite's rect
    // must be taken from its width and height afterwards.
    auto texture = std::make_shared<Texture2D>(2, 2);
    if (bytes && ImageConversion::LoadImage(*texture, *bytes))
        sprite = Sprite::Create(
            texture, Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
            Vector2{0.5f, 0.5f}, 100.0f);
    else
        Debug::LogError("Tool pictures: no picture for " + name + " at " + path.string() +
                        (error.empty() ? "" : ": " + error));
    // Stored on failure as well, so a missing file costs one read and one error line per process.
    // A picture added later is not picked up until restart.
    cache.emplace(tool, sprite);
    return sprite;
}

// The views point at string literals, so they stay valid for the whole run. A value without a case
// gives an empty name.
std::string_view ToolPictures::DisplayName(ToolsName tool) {
    switch (tool) {
        case ToolsName::Philps0:
            return "Phillips #0 Screwdriver";
        case ToolsName::Philps1:
            return "Phillips #1 Screwdriver";
        case ToolsName::Torx:
            return "Torx T5 Screwdriver";
        case ToolsName::ThermalKit:
            return "Thermal Paste Kit";
        case ToolsName::Torx_T30:
            return "Torx T30 Screwdriver";
        case ToolsName::Plasticscribe:
            return "Plastic Scribe";
    }
    return "";
}

std::vector<Prouduct_ToolData> ToolPictures::ToolsTable() {
    using T = ToolsName;
    using G = ProductTools_enum;
    // Desktops and servers use the larger screws; laptops the small ones and a scribe for the
    // clips of their covers; processors and heat sinks bring the thermal kit.
    const std::vector<std::pair<G, std::vector<T>>> rows = {
        {G::Ardrel_D, {T::Philps1, T::Torx, T::Plasticscribe}},
        {G::Ardrel_L, {T::Philps0, T::Plasticscribe}},
        {G::Belkom_D, {T::Philps1, T::Plasticscribe}},
        {G::Belkom_L, {T::Philps0, T::Torx, T::Plasticscribe}},
        {G::Cimrat_D, {T::Philps1, T::Torx_T30, T::ThermalKit}},
        {G::Cimrat_L, {T::Philps1, T::Torx_T30}},
        {G::Dovetan_D, {T::Philps1, T::Torx, T::ThermalKit}},
        {G::Dovetan_L, {T::Philps0, T::Torx, T::ThermalKit}},
        {G::Eskalo_D, {T::Philps1, T::Plasticscribe}},
        {G::Eskalo_L, {T::Philps0, T::Plasticscribe}},
        {G::Fennor_D, {T::Philps1, T::Torx}},
        {G::Gorrath, {T::Philps1, T::Torx_T30, T::ThermalKit, T::Plasticscribe}},
        {G::Hulvik_D, {T::Philps1, T::Torx}},
        {G::Hulvik_L, {T::Philps0, T::Torx, T::Plasticscribe}},
    };
    std::vector<Prouduct_ToolData> table;
    for (const auto& [group, tools] : rows) {
        Prouduct_ToolData row;
        row.productName = std::string(ProductToolsName(group));
        row.productType = group;
        // The size before the push is the row's own position, so indices run from 0 to 13 in the
        // order above; Gorrath, for example, gets 11. Inserting a row shifts the index of those
        // after it.
        row.productIndex = static_cast<int>(table.size());
        row.toolNameList = tools;
        table.push_back(std::move(row));
    }
    return table;
}
