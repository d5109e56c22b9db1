#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "player/PanelNameEnum.h"

// The procedure scene's panel switcher: one full-screen panel at a time; the loading screen covers
// the scene while a module scene loads.
class PanelManager : public Behaviour {
    FX_COMPONENT(PanelManager)
public:
    static inline Ref<PanelManager> Instance;

    Ref<GameObject> portraitCanvas;
    Ref<GameObject> landscapeCanvas;
    // One panel object per PanelNameEnum value, at that index.
    std::vector<Ref<GameObject>> panelList;
    int currentPanelIndex = 0;
    Ref<GameObject> loadingScreen;

    // Hides every panel, then shows `panel`. ProcedureEndPopUpPanel and values outside
    // the enumeration show nothing; the latter is logged, since it is always a caller's mistake.
    void SwitchPanels(PanelNameEnum panel);
    void ShowLoadingScreen(bool shown);

    template <class V>
    void Fields(V& v) {
        v("portraitCanvas", portraitCanvas);
        v("landscapeCanvas", landscapeCanvas);
        v("panelList", panelList);
        v("currentPanelIndex", currentPanelIndex);
        v("loadingScreen", loadingScreen);
    }

protected:
    void Awake() override { Instance = this; }
};
