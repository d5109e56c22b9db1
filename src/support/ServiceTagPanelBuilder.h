#pragma once

class GameObject;
class ServiceTagPanelUI;

// Builds the service-tag panel inside `panel` (the main scene's ServiceTagPanel): a header with
// the back control "CancelBut" and the gear "GearBut", the guidance, the tag box
// "TagBox/tagInputField", the help link "ServiceTagHelpBut", the look-up button "LookUPBut", the
// too-short pop-up "serviceTagValPoopUp", the help pop-up "serviceTagHelpObj" and the download
// confirmation "DownloadPopUp". The panel's text block binds, in order, the header title, the
// guidance and the look-up label.
//
// The confirmation's "YesBut" hides it and downloads the catalogue's current model into the
// package store's current reference (the one the model panels built on proceed); "CancelBut"
// hides it.
ServiceTagPanelUI* BuildServiceTagPanel(GameObject* panel);

// The load operations of these panels, for the panel switcher's table (by panel id).
class MainPanelLoads;
void AddPanelLoad(MainPanelLoads& loads, ServiceTagPanelUI* panel);
