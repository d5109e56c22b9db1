/*
 * Maps panel values to names through a table expanded from the enumeration's own list.
 */
#include <array>
#include <string_view>

#include "player/data/PanelNameEnum.h"

namespace {

#define FIXLANE_ENUM_NAME(name) #name,
constexpr std::array<std::string_view, kPanelNameCount> kPanelNames{FIXLANE_PANEL_NAMES(FIXLANE_ENUM_NAME)};
#undef FIXLANE_ENUM_NAME

}  // namespace

std::string_view EnumName(PanelNameEnum value) {
    // A negative value wraps to a huge index and fails the bound too.
    auto i = static_cast<std::size_t>(static_cast<int>(value));
    return i < kPanelNames.size() ? kPanelNames[i] : std::string_view();
}
