#include "app/PanelManager_Main.h"

#include <algorithm>

#include "app/AppManager.h"
#include "app/UIManager_Main.h"
#include "device/Device.h"
#include "engine/Time.h"
#include "kit/ConstantVariable.h"
#include "kit/FullScreenVideoPlayer.h"
#include "kit/UiKit.h"
#include "storage/PlayerPrefs.h"
#include "support/HamburgerMenuPanelUI.h"
#include "support/MenuBarPanel.h"
#include "ui/RectTransform.h"

FX_COMPONENT_DEFINE(PanelManager_Main)

namespace {
void SetShown(const Ref<GameObject>& obj, bool shown) {
    if (GameObject* g = obj.get()) g->SetActive(shown);
}
}  // namespace

void PanelManager_Main::Awake() {
    Instance = this;
    lookup_ = [] { return static_cast<MainPanelSwitcher*>(Instance.get()); };
}

void PanelManager_Main::Start() {
    // The landscape root follows the screen from the first frame on.
    SetShown(landscapeCanvas, Screen::orientation() != ScreenOrientation::Portrait);
    AppManager* app = AppManager::Instance();
    // EnableInitialScreen sets isAppLoaded, so a later Start with the same AppManager skips the
    // logo and leaves the panels as they are.
    if (app && !app->isAppLoaded) EnableInitialScreen();
}

void PanelManager_Main::Reset() {
    // Clears the main panels and the slide-in menu only; the logo, the menu bar and the video
    // overlay keep their state.
    for (auto& panel : panelList) SetShown(panel, false);
    SetShown(hamburgerMenuPanel, false);
}

void PanelManager_Main::SwitchPanels(MainPanelEnum panel) {
    Reset();
    // Recorded on every call, even for the panel already current: going from 3 to 5 leaves
    // previous 3 and current 5, and a second switch to 5 leaves both at 5.
    previousPanelIndex = currentPanelIndex;
    currentPanelIndex = static_cast<int>(panel);
    int index = static_cast<int>(panel);
    // The variant panel (14) is shown like the model-type panel; values outside the enumeration
    // show nothing.
    if (index >= 0 && index < kMainPanelCount && index < static_cast<int>(panelList.size()))
        SetShown(panelList[index], true);
    // Runs after the panel is active, and also when the value matched no panel.
    if (UIManager_Main* ui = UIManager_Main::Instance.get()) ui->LoadPanelUI(panel);
}

void PanelManager_Main::EnableInitialScreen() {
    if (AppManager* app = AppManager::Instance()) app->isAppLoaded = true;
    Reset();
    SetShown(logoPanel, true);
}

void PanelManager_Main::EnableAppPanel() {
    SetShown(logoPanel, false);
    // Only the key's presence counts, not its value. TermsAndConditionsPanelUI::Iagree writes it,
    // so the welcome panel appears until the terms have been accepted once.
    SwitchPanels(PlayerPrefs::HasKey(ConstantVariable::TermsConditionViewedStatus)
                     ? MainPanelEnum::HomeScreenPanel
                     : MainPanelEnum::WelcomePanel);
}

void PanelManager_Main::Enable_Preferences() {
    SetShown(menuBarPanel, true);
    if (UIManager_Main* ui = UIManager_Main::Instance.get())
        if (MenuBarPanel* prefs = ui->menuBarPanelUIRef.get()) prefs->LoadUI();
}

void PanelManager_Main::GearBut() {
    // Shows the menu bar and runs LoadUI first; LoadMenuBar then works on the same, already loaded
    // object.
    Enable_Preferences();
    if (UIManager_Main* ui = UIManager_Main::Instance.get())
        if (MenuBarPanel* prefs = ui->menuBarPanelUIRef.get()) prefs->LoadMenuBar();
}

void PanelManager_Main::ChangeOrientation_Video(bool isPortrait) {
    Screen::SetOrientation(isPortrait ? ScreenOrientation::Portrait : ScreenOrientation::LandscapeLeft);
    // Reads the orientation back instead of using `isPortrait`, so the canvas follows what the
    // screen reports.
    SetShown(landscapeCanvas, Screen::orientation() != ScreenOrientation::Portrait);
}

void PanelManager_Main::EnableFullScreen_Video(const std::string& url) {
    SetShown(fullScreenVideoObj, true);
    ChangeOrientation_Video(false);
    // A second request replaces the first, so two starts never compete for the one player.
    if (fullScreenVideoRoutine_) StopCoroutine(fullScreenVideoRoutine_);
    if (FullScreenVideoPlayer* player = fullScreenVideoPlayer.get())
        fullScreenVideoRoutine_ = StartCoroutine(player->PlayVideo(url));
}

void PanelManager_Main::DisableFullScreen_Video() {
    // The routine was started on this manager, not on the player, so it is stopped here explicitly
    // before the overlay is hidden.
    if (fullScreenVideoRoutine_) StopCoroutine(fullScreenVideoRoutine_);
    fullScreenVideoRoutine_ = TaskHandle{};
    SetShown(fullScreenVideoObj, false);
    ChangeOrientation_Video(true);
    if (FullScreenVideoPlayer* player = fullScreenVideoPlayer.get()) player->StopVideo();
}

void PanelManager_Main::Open_HamburgerMenu() {
    // The menu is shown and loaded before the slide starts; the transition then hides its content
    // until the slide ends.
    SetShown(hamburgerMenuPanel, true);
    if (UIManager_Main* ui = UIManager_Main::Instance.get())
        if (HamburgerMenuPanelUI* menu = ui->HamburgerMenuPanelUIRef.get()) menu->LoadUI();
    HamburgerTransition(true);
}

void PanelManager_Main::Close_HamburgerMenu() {
    // The menu panel stays active during the slide; the completion in HamburgerTransition hides
    // it.
    HamburgerTransition(false);
}

void PanelManager_Main::HamburgerTransition(bool isOpen) {
    // Stopping a running slide also drops its completion. Otherwise reopening the menu while it
    // closes would let the old completion hide it again.
    if (hamburgerRoutine) StopCoroutine(hamburgerRoutine);
    hamburgerRoutine = TaskHandle{};
    SetShown(hamburgerContent, false);
    // The completion runs frames later, so it holds a reference it can test, in case the manager
    // is gone by then.
    Ref<PanelManager_Main> self(this);
    std::function<void(bool)> completion = [self, isOpen](bool) {
        PanelManager_Main* me = self.get();
        if (!me) return;
        SetShown(me->hamburgerContent, true);
        // Stops the slide from inside it: it is destroyed once it suspends, never resumed.
        if (me->hamburgerRoutine) me->StopCoroutine(me->hamburgerRoutine);
        me->hamburgerRoutine = TaskHandle{};
        if (!isOpen) SetShown(me->hamburgerMenuPanel, false);
    };
    hamburgerRoutine = StartCoroutine(AnimationTransition(isOpen, std::move(completion)));
}

// Gives 0 when the canvas or its RectTransform is missing.
float PanelManager_Main::PortraitCanvasWidth() const {
    GameObject* canvas = portraitCanvas.get();
    RectTransform* rt = canvas ? canvas->GetComponent<RectTransform>() : nullptr;
    return rt ? rt->rect().width : 0.0f;
}

void PanelManager_Main::SetHamburgerRightEdge(float x) {
    GameObject* box = hamburgerBoxObj.get();
    RectTransform* rt = box ? box->GetComponent<RectTransform>() : nullptr;
    if (!rt) return;
    // Left, bottom and top stay at 0; only the right edge moves.
    rt->SetOffsetMin(Vector2{0, 0});
    rt->SetOffsetMax(Vector2{x, 0});
}

Task PanelManager_Main::AnimationTransition(bool isOpen, std::function<void(bool)> completion) {
    const float width = PortraitCanvasWidth();
    // The open box is as wide as its entries on any screen, so on a landscape one the panel
    // stays in view (and the dimmed rest closes the menu) instead of the box covering it.
    const float openEdge = std::min(0.0f, UiKit::kMenuWidth - width);
    const float start = isOpen ? -width : openEdge;
    const float end = isOpen ? openEdge : -width;
    const float duration = hamburgerTransitionTime;
    float elapsed = 0;
    SetHamburgerRightEdge(start);
    while (elapsed < duration) {
        float t = hamburgerTransitionCurve.Evaluate(elapsed / duration);
        elapsed += Time::deltaTime();
        SetHamburgerRightEdge(Mathf::Lerp(start, end, t));
        co_await EndOfFrame{};
    }
    // The last step set the curve's value of the time before it; a long frame (the menu's first
    // opening lays its texts out) ends the slide early, which left the box short of its edge.
    SetHamburgerRightEdge(end);
    if (completion) completion(true);
}
