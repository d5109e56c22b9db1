/*
 * Maps a panel to its name by position, so the table must keep the enumeration's order:
 * HomeScreenPanel is 7 and takes the eighth entry.
 */
#include "kit/MainPanelEnum.h"

const char* MainPanelName(MainPanelEnum panel) {
    // A name too many fails to compile; one too few leaves a null pointer at the end.
    static constexpr const char* names[kMainPanelCount] = {
        "LanguageSelectionPanel",
        "WelcomePanel",
        "TermsAndConditionsPanel",
        "ProductPanel",
        "ProductFactorPanel",
        "ModelSelectionPanel",
        "ModelTypeSelectionPanel",
        "HomeScreenPanel",
        "ServiceTagPanel",
        "ServiceTagDetailsPanel",
        "FAQPanel",
        "OfflineModelPanel",
        "FAQAssistantPanel",
        "ProductCategoryPanel",
        "ModelVariantPanel",
    };
    int i = static_cast<int>(panel);
    return i >= 0 && i < kMainPanelCount ? names[i] : "";
}
