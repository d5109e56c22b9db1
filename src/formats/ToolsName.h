#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The tools a procedure may need; each has one picture on the tools panel.
enum class ToolsName : std::int32_t {
    Philps0 = 0,
    Philps1 = 1,
    Torx = 2,
    ThermalKit = 3,
    Torx_T30 = 4,
    Plasticscribe = 5,
};

inline constexpr std::array<std::string_view, 6> kToolsNames = {"Philps0",    "Philps1",  "Torx",
                                                                "ThermalKit", "Torx_T30", "Plasticscribe"};

inline std::string_view ToolsNameText(ToolsName tool) {
    auto i = static_cast<std::size_t>(tool);
    return i < kToolsNames.size() ? kToolsNames[i] : std::string_view();
}
