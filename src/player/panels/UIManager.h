#pragma once

#include "engine/Component.h"
#include "player/data/PanelNameEnum.h"
#include "player/panels/ARControlPanelUI.h"
#include "player/panels/ComponetChoosePanelUI.h"
#include "player/panels/DiagnosticsPanelUI.h"
#include "player/panels/NavigationControlPanelUI.h"
#include "player/panels/PartConfirmationPanelUI.h"
#include "player/panels/PositionSystemPanelUI.h"
#include "player/panels/ProcedureDiagontisticsPanelUI.h"
#include "player/panels/ProcedureEndPanelUI.h"
#include "player/panels/ProcedurePanelUI.h"
#include "player/panels/SafetyPrecausionsPanelUI.h"
#include "player/panels/ToolsNeedPanelUI.h"
#include "player/steps/ControlFlowUI.h"
#include "player/steps/NaviagtionPanelUI.h"
#include "support/RateUsPanelUI.h"

// Knows the controller of each procedure-scene panel and runs a panel's load step right after the
// switcher has shown it. The navigation panel's load first prepares the run (sequence video off,
// the flows rebuilt with the chosen options, the sequence list of the current flow); the safety
// precautions and AR-controls tutorial end theirs by starting the run over in the removal flow.
class UIManager : public Behaviour {
    FX_COMPONENT(UIManager)
public:
    static inline Ref<UIManager> Instance;

    Ref<ProcedurePanelUI> procedurePanelUIRef;
    Ref<PartConfirmationPanelUI> partConfirmationPanelUIRef;
    Ref<ToolsNeedPanelUI> toolsNeedPanelUIRef;
    Ref<PositionSystemPanelUI> positionSystemPanelUIREf;
    Ref<NaviagtionPanelUI> naviagationPanelUIRef;
    Ref<NavigationControlPanelUI> navigationControlPanelUIRef;
    Ref<ARControlPanelUI> arControlPanelUIRef;
    Ref<ProcedureEndPanelUI> procedureEndPanelUIRef;
    Ref<ControlFlowUI> controlFlowUI;
    Ref<RateUsPanelUI> rateUsPanelUIRef;
    Ref<SafetyPrecausionsPanelUI> safetyPrecausionsPanelUIRef;
    Ref<ComponetChoosePanelUI> componetchoosePanelUIRef;
    Ref<DiagnosticsPanelUI> DiagnosticsPanelUIRef;
    Ref<ProcedureDiagontisticsPanelUI> procedureDiagontisticsPanelUIRef;

    void LoadPanelUI(PanelNameEnum id);

    template <class V>
    void Fields(V& v) {
        v("procedurePanelUIRef", procedurePanelUIRef);
        v("partConfirmationPanelUIRef", partConfirmationPanelUIRef);
        v("toolsNeedPanelUIRef", toolsNeedPanelUIRef);
        v("positionSystemPanelUIREf", positionSystemPanelUIREf);
        v("naviagationPanelUIRef", naviagationPanelUIRef);
        v("navigationControlPanelUIRef", navigationControlPanelUIRef);
        v("arControlPanelUIRef", arControlPanelUIRef);
        v("procedureEndPanelUIRef", procedureEndPanelUIRef);
        v("controlFlowUI", controlFlowUI);
        v("rateUsPanelUIRef", rateUsPanelUIRef);
        v("safetyPrecausionsPanelUIRef", safetyPrecausionsPanelUIRef);
        v("componetchoosePanelUIRef", componetchoosePanelUIRef);
        v("DiagnosticsPanelUIRef", DiagnosticsPanelUIRef);
        v("procedureDiagontisticsPanelUIRef", procedureDiagontisticsPanelUIRef);
    }

protected:
    void Awake() override { Instance = this; }

private:
    // Every run starts in the removal flow, from its first sequence, with no option chosen.
    void ResetFlow();
    void PrepareNavigation();
    void VideoOffAndUICamera();
};
