#pragma once

// The main scene's full-screen panels. The value is also the panel's index in
// PanelManager_Main::panelList.
enum class MainPanelEnum : int {
    LanguageSelectionPanel = 0,
    WelcomePanel,
    TermsAndConditionsPanel,
    ProductPanel,
    ProductFactorPanel,
    ModelSelectionPanel,
    ModelTypeSelectionPanel,
    HomeScreenPanel,
    ServiceTagPanel,
    ServiceTagDetailsPanel,
    FAQPanel,
    OfflineModelPanel,
    FAQAssistantPanel,
    ProductCategoryPanel,
    ModelVariantPanel,
};

// Number of panels (the size of panelList).
inline constexpr int kMainPanelCount = static_cast<int>(MainPanelEnum::ModelVariantPanel) + 1;

// The member's name, which is also the name of the panel's scene object; empty outside the range.
const char* MainPanelName(MainPanelEnum panel);
