#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Task.h"
#include "kit/MainPanelEnum.h"
#include "kit/MainPanelSwitcher.h"
#include "ui/AnimationCurve.h"

class FullScreenVideoPlayer;

// The main scene's panel switcher: shows one full-screen panel at a time and has it load its
// content; the start-up logo, the preferences menu bar, the slide-in menu and the full-screen
// video overlay.
// Subsystems reach it through its face, MainPanelSwitcher.
class PanelManager_Main : public MainPanelSwitcher {
    FX_COMPONENT_DECLARE(PanelManager_Main)
public:
    static inline Ref<PanelManager_Main> Instance;
    Ref<GameObject> logoPanel;
    Ref<GameObject> menuBarPanel;
    // The portrait UI root; its width drives the menu slide.
    Ref<GameObject> portraitCanvas;
    // Shown only while the screen is landscape.
    Ref<GameObject> landscapeCanvas;
    Ref<GameObject> fullScreenVideoObj;
    Ref<GameObject> hamburgerBoxObj;
    Ref<GameObject> hamburgerContent;
    AnimationCurve hamburgerTransitionCurve;
    float hamburgerTransitionTime = 0.2f;
    TaskHandle hamburgerRoutine;
    // The full-screen player inside fullScreenVideoObj.
    Ref<FullScreenVideoPlayer> fullScreenVideoPlayer;

    void SwitchPanels(MainPanelEnum panel) override;
    void Reset();
    void EnableInitialScreen();
    void EnableAppPanel() override;
    void Enable_Preferences();
    void GearBut() override;

    void ChangeOrientation_Video(bool isPortrait);
    void EnableFullScreen_Video(const std::string& url) override;
    void DisableFullScreen_Video();

    void HamburgerTransition(bool isOpen);
    Task AnimationTransition(bool isOpen, std::function<void(bool)> completion);
    void Open_HamburgerMenu() override;
    void Close_HamburgerMenu() override;

    template <class V>
    void Fields(V& v) {
        v("panelList", panelList);
        v("logoPanel", logoPanel);
        v("menuBarPanel", menuBarPanel);
        v("portraitCanvas", portraitCanvas);
        v("landscapeCanvas", landscapeCanvas);
        v("fullScreenVideoObj", fullScreenVideoObj);
        v("hamburgerMenuPanel", hamburgerMenuPanel);
        v("hamburgerBoxObj", hamburgerBoxObj);
        v("hamburgerContent", hamburgerContent);
        v("hamburgerTransitionCurve", hamburgerTransitionCurve);
        v("hamburgerTransitionTime", hamburgerTransitionTime);
        v("fullScreenVideoPlayer", fullScreenVideoPlayer);
    }

protected:
    void Awake() override;
    void Start() override;

private:
    void SetHamburgerRightEdge(float x);
    // The pending start of the full-screen clip: a close that comes before it opens the clip
    // cancels it, so a closed overlay never starts playing.
    TaskHandle fullScreenVideoRoutine_;
    float PortraitCanvasWidth() const;
};
