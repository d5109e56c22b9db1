#pragma once

// Names shared across the app: stored-preference keys and scene names.
class ConstantVariable {
public:
    // Stored once the terms of use have been accepted; only the key's presence is tested.
    static constexpr const char* TermsConditionViewedStatus = "TermsViewed";
    static constexpr const char* mainSceneName = "MainScene";
    static constexpr const char* bundleSceneName = "BundleUIScene";
    // Stored-preference key of the chosen language id.
    static constexpr const char* LanguageSelectionKey = "LanguageID";
};
