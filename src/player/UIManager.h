#pragma once

#include "engine/Component.h"
#include "player/ARControlPanelUI.h"
#include "player/ComponetChoosePanelUI.h"
#include "player/ControlFlowUI.h"
#include "player/DiagnosticsPanelUI.h"
#include "player/NaviagtionPanelUI.h"
#include "player/NavigationControlPanelUI.h"
#include "player/PanelNameEnum.h"
#include "player/PartConfirmationPanelUI.h"
#include "player/PositionSystemPanelUI.h"
#include "player/ProcedureDiagontisticsPanelUI.h"
#include "player/ProcedureEndPanelUI.h"
#include "player/ProcedurePanelUI.h"
#include "player/SafetyPrecausionsPanelUI.h"
#include "player/ToolsNeedPanelUI.h"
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
