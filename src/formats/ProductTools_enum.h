#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The tool group of a model. The catalogue names it as text (ModelToolsGroupName) that is parsed by
// name, so the member names are part of the catalogue format.
enum class ProductTools_enum : std::int32_t {
    Ardrel_D = 0,
    Ardrel_L = 1,
    Belkom_D = 2,
    Belkom_L = 3,
    Cimrat_D = 4,
    Cimrat_L = 5,
    Dovetan_D = 6,
    Dovetan_L = 7,
    Eskalo_D = 8,
    Eskalo_L = 9,
    Fennor_D = 10,
    Gorrath = 11,
    Hulvik_D = 12,
    Hulvik_L = 13,
};

// Member names in value order.
inline constexpr std::array<std::string_view, 14> kProductToolsNames = {
    "Ardrel_D",  "Ardrel_L", "Belkom_D", "Belkom_L", "Cimrat_D", "Cimrat_L", "Dovetan_D",
    "Dovetan_L", "Eskalo_D", "Eskalo_L", "Fennor_D", "Gorrath",  "Hulvik_D", "Hulvik_L",
};

// The member whose name is exactly `name` (case-sensitive), or none.
inline std::optional<ProductTools_enum> ProductToolsFromName(std::string_view name) {
    for (std::size_t i = 0; i < kProductToolsNames.size(); ++i)
        if (kProductToolsNames[i] == name) return static_cast<ProductTools_enum>(i);
    return std::nullopt;
}

inline std::string_view ProductToolsName(ProductTools_enum value) {
    auto i = static_cast<std::size_t>(value);
    return i < kProductToolsNames.size() ? kProductToolsNames[i] : std::string_view();
}
