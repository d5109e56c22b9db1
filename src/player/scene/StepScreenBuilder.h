#pragma once

class Scene;
class ControlFlowUI;
class PanelManager;
class UIManager;

// Builds the step screen and the closing panels of the procedure scene into the switcher's panel
// objects (one per PanelNameEnum value): the step content panel with its controller
// ControlFlowUI (on its own object "ControlFlowUI" at the scene's root, so it is live while its
// panel is hidden), the diagnostics, system-board diagnostics and procedure end panels, and the
// rating panel, whose exits lead back to the procedure end panel; `loader` learns the rating panel's
// controller. Returns the step screen's controller.
ControlFlowUI* BuildStepScreen(Scene& scene, PanelManager& panels, UIManager& loader);
