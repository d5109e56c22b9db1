#pragma once

class PanelManager;
class UIManager;

// Builds the panels that lead from the choice of a procedure to the run into their (empty,
// full-screen) panel objects of `panels`, and registers their controllers with `ui`: the procedure
// list, part confirmation, tools you will need, position of the system, the two control tutorials
// and the safety precautions. All of them are portrait panels. Also gives the full-screen step
// video its close control ("CloseBut"), bound to PanelManager.DisableFullScreen_Video.
//
// Objects are named after the fields and handlers that use them, so the Driver finds them by path,
// e.g. "BundleUIScene/Canvas/ProcedurePanel/Body/ProcedureScroll/Viewport/Content/ProcedureCard_0".
// Text blocks bind, in order: the header title, the body texts, then the button labels.
void BuildProcedurePanels(PanelManager& panels, UIManager& ui);

// Gives `ui` the controllers of the step screen and the closing panels built into `panels` (the
// diagnostics, system-board diagnostics and procedure end panels), so their loads run when they
// are shown.
class ControlFlowUI;
void ConnectStepAndClosingPanels(PanelManager& panels, UIManager& ui, ControlFlowUI* stepScreen);
