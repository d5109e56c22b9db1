#pragma once

#include <string_view>

// The procedure scene's panels; a value is also the index of its panel object in
// PanelManager.panelList. ProcedureEndPopUpPanel (8) has an object but is never shown.
#define FIXLANE_PANEL_NAMES(X)  \
    X(ProcedurePanel)           \
    X(PartConfirmationPanel)    \
    X(ToolsyouWillNeedPanel)    \
    X(PositionSelectionPanel)   \
    X(NavigationControlPanel)   \
    X(ARControlPanel)           \
    X(NavigationPanel)          \
    X(SequenceContentPanel)     \
    X(ProcedureEndPopUpPanel)   \
    X(DiagnosticPanel)          \
    X(ProcedureEndPanel)        \
    X(ProcedureDiagonsticPanel) \
    X(ComponetSelectionPanel)   \
    X(RateUsPanel)              \
    X(SafetyPrecausionPanel)

enum class PanelNameEnum : int {
#define FIXLANE_ENUM_MEMBER(name) name,
    FIXLANE_PANEL_NAMES(FIXLANE_ENUM_MEMBER)
#undef FIXLANE_ENUM_MEMBER
};

inline constexpr int kPanelNameCount = 15;

// The member's name, which is also its panel object's name; empty outside the enumeration.
std::string_view EnumName(PanelNameEnum value);
