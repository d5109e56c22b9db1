#pragma once

class GameObject;
class OfflineModelPanelUI;

// Builds the saved-procedures panel into `panel`: header with back and gear, the guidance, the
// "nothing saved" text, a scrolling list of saved-product tiles and the proceed button.
OfflineModelPanelUI* BuildOfflineModelPanel(GameObject* panel);

// The load operations of these panels, for the panel switcher's table (by panel id).
class MainPanelLoads;
void AddPanelLoad(MainPanelLoads& loads, OfflineModelPanelUI* panel);
