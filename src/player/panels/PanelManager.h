#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Task.h"
#include "player/data/PanelNameEnum.h"
#include "player/steps/ProcedurePanelSwitcher.h"

// The procedure scene's panel switcher: exactly one full-screen panel at a time, each loaded by
// UIManager right after it is shown, with the screen turned to the orientation the panel needs.
//
// Orientation follows the panels: the procedure list, the AR-controls tutorial and the safety
// precautions turn the screen to portrait; the navigation and procedure end panels to landscape;
// every other panel keeps the orientation it is reached from. The portrait panels live on
// portraitCanvas and the landscape ones (navigation, step content, closing panels, option choice)
// on landscapeCanvas; after an orientation change the matching canvas is shown at the end of that
// frame (ActivateCanvas), so the later of two changes in one frame decides.
//
// ProcedureEndPopUpPanel hides every panel and loads nothing (the closing panels then show the
// navigation panel's object themselves). An identifier outside the enumeration does the same,
// with an error line: it is always a caller's mistake.
//
// The switcher lives on an object of its own, outside both canvases, so its canvas task keeps
// running whichever canvas is hidden.
class PanelManager : public ProcedurePanelSwitcher {
    FX_COMPONENT(PanelManager)
public:
    static inline Ref<PanelManager> Instance;

    // The face answers with Instance from the first switcher made on.
    PanelManager() {
        lookup_ = [] { return static_cast<ProcedurePanelSwitcher*>(Instance.get()); };
    }

    Ref<GameObject> portraitCanvas;
    Ref<GameObject> landscapeCanvas;
    // The identifier last passed to SwitchPanels, ProcedureEndPopUpPanel and bad values included.
    int currentPanelIndex = 0;
    Ref<GameObject> loadingScreen;
    // The full-screen step video (a FullScreenVideoPlayer): hidden by every switch.
    Ref<GameObject> fullScreenVideoObj;

    void SwitchPanels(PanelNameEnum id) override;
    // Turns the screen (portrait, or landscape-left) and starts ActivateCanvas.
    void ChangeOrientation(bool isPortrait);
    // Waits for the end of the frame, then shows exactly the canvas of the orientation.
    Task ActivateCanvas(bool isPortrait);
    // Turns the screen and shows landscapeCanvas exactly when landscape, at once; portraitCanvas
    // is left as it is.
    void ChangeOrientation_Video(bool isPortrait);
    // The close control of the full-screen video: hides it and stops its player. The screen goes
    // back to the orientation of the panel on show, with that panel's canvas, so closing a clip
    // over the landscape step screen leaves the step screen in view.
    void DisableFullScreen_Video();
    void ShowLoadingScreen(bool shown);

    // The orientation each panel sets when switched to: +1 portrait, -1 landscape, 0 unchanged.
    static int OrientationSetBy(PanelNameEnum id);
    // Whether the panel's object belongs on the landscape canvas.
    static bool IsLandscapePanel(PanelNameEnum id);

    template <class V>
    void Fields(V& v) {
        v("portraitCanvas", portraitCanvas);
        v("landscapeCanvas", landscapeCanvas);
        v("panelList", panelList);
        v("currentPanelIndex", currentPanelIndex);
        v("loadingScreen", loadingScreen);
        v("fullScreenVideoObj", fullScreenVideoObj);
    }

protected:
    // Registers the switcher and puts the scene on the UI camera. Done when created rather than on
    // the first frame, so a step shown before that frame keeps the AR view it turned on.
    void Awake() override;
};
