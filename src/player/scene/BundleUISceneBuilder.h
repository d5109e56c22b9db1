#pragma once

class Scene;

// Builds the procedure scene ("BundleUIScene"): the portrait and landscape canvases with one named
// panel object per PanelNameEnum value at its index, the loading screen (shown: the module scene
// is loading when this scene arrives), the panel switcher, the player (ControlFlowManager), the AR
// and UI cameras, the shared tag object and the full-screen step video object. The procedure
// panels' contents are built into their panel objects by their own builders.
void BuildBundleUIScene(Scene& scene);
