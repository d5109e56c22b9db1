#pragma once

// Ids of the localised text blocks, one per panel or pop-up that binds texts.
enum class LanguageEnum : int {
    WelcomePanel = 0,
    TermsOfUsePanel = 1,
    HomePanel = 2,
    PoopUpPanel_InterNetIssue = 3,
    PoopUpPanel_DownloadConfirmation = 4,
    PoopUpPanel_FeedbackConfirmation = 5,
    PoopUpPanel_AppUpdate = 6,
    PoopUpPanel_Deleteprocedure = 7,
    PoopUpPanel_FeedbackSubmission = 8,
    Preferences = 9,
    HamburgerMenuPanel = 10,
    ProductPanel = 11,
    ModelSelection = 12,
    SavedProcedures = 13,
    FAQPanel = 14,
    FactorSelection = 15,
    ServiceTag = 16,
    DownloadPopup = 17,
    DownloadProgressBar = 18,
    PartReplacement = 19,
    PartConfirmation = 20,
    ToolsPanel = 21,
    PositionSystem = 22,
    SafetyPrecautions = 23,
    NavigationPanel = 24,
    OptionPanel = 25,
    DiagnosticsPanel = 26,
    ProcedureEndPanel = 27,
    SystemBoardDiagnosticsPanel = 28,
    PoopUp_Panel_ServiceTagEntry = 29,
    LanguagePanel = 30,
};

// Blocks run from 0 to this value without gaps.
inline constexpr int kLanguageEnumLast = static_cast<int>(LanguageEnum::LanguagePanel);
