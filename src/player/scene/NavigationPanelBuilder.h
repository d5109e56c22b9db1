#pragma once

class ComponetChoosePanelUI;
class NaviagtionPanelUI;
class NestedButManager;
class PanelManager;

// Builds the navigation panel, the option panel and the nested-step row into the procedure scene's
// panel objects (NavigationPanel, ComponetSelectionPanel; the row into SequenceContentPanel,
// hidden) and returns their controllers.
// Objects are named after the fields and handlers that use them, so the Driver finds them by path,
// e.g. "BundleUIScene/LandscapeCanvas/NavigationPanel/Strip/Viewport/NavigationContent/SequenceCard_0".
//
// The navigation panel is laid out for the landscape canvas: the header with the procedure menu,
// the strip of sequence cards between its scroll arrows, the overview clip's frame, and the foot
// row with the back control (naming the previous sequence), the flow switch and the open control
// (naming the selected sequence). Its block (NavigationPanel) binds, in order: the header title,
// the back control's caption, the open control's caption and the caution note over the clip.
//
// The option panel, on the landscape canvas too: the header with back and procedure menu, the
// sequence's name, the description, a row of option boxes (each tile is its own check box, one
// choice at a time; picture, name, round tick) and proceed. Its block (OptionPanel) binds the header
// title, the description and the proceed label.
struct NavigationPanels {
    NaviagtionPanelUI* navigation = nullptr;
    ComponetChoosePanelUI* options = nullptr;
    NestedButManager* nested = nullptr;
};
NavigationPanels BuildNavigationPanels(PanelManager& panels);
