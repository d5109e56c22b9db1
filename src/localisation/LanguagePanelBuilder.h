#pragma once

class GameObject;
class LanguageSelectionPanelUI;

// Toggle rows on the language panel; more than the sample file's languages, so a longer file
// still fits (the rows scroll).
inline constexpr int kLanguageToggleCount = 10;

// Builds the language panel's widgets inside `panel` (the main scene's LanguageSelectionPanel):
// a header, a line of guidance, a scrolling column of `toggleCount` mutually exclusive language
// rows ("LanguageToggle_<i>") and the confirm button "NextBut". The panel's text block binds, in
// order, the header title, the guidance and the confirm label. Returns the panel's controller.
LanguageSelectionPanelUI* BuildLanguageSelectionPanel(GameObject* panel,
                                                      int toggleCount = kLanguageToggleCount);

// The load operations of these panels, for the panel switcher's table (by panel id).
class MainPanelLoads;
void AddPanelLoad(MainPanelLoads& loads, LanguageSelectionPanelUI* panel);
