/*
 * Switches panels by hiding everything, recording the new identifier, turning the screen if the
 * panel asks for it, then showing and loading that panel. The recorded index is shared state:
 * closing the full-screen video reads it to decide which orientation and canvas to restore.
 * Canvases change at the end of the frame on a panel switch, but at once for the video.
 */
#include "player/panels/PanelManager.h"

#include <string>

#include "core/Debug.h"
#include "device/Device.h"
#include "kit/FullScreenVideoPlayer.h"
#include "player/flow/ControlFlowManager.h"
#include "player/panels/UIManager.h"

namespace {

void SetShown(const Ref<GameObject>& obj, bool shown) {
    if (GameObject* g = obj.get()) g->SetActive(shown);
}

void TurnScreen(bool isPortrait) {
    Screen::SetOrientation(isPortrait ? ScreenOrientation::Portrait : ScreenOrientation::LandscapeLeft);
}

}  // namespace

int PanelManager::OrientationSetBy(PanelNameEnum id) {
    switch (id) {
        case PanelNameEnum::ProcedurePanel:
        case PanelNameEnum::ARControlPanel:
        case PanelNameEnum::SafetyPrecausionPanel:
            return 1;
        case PanelNameEnum::NavigationPanel:
        case PanelNameEnum::ProcedureEndPanel:
            return -1;
        default:
            return 0;
    }
}

// A range test on the enumeration's order: a panel inserted between these two values counts as
// landscape, and one moved outside them as portrait.
bool PanelManager::IsLandscapePanel(PanelNameEnum id) {
    const int i = static_cast<int>(id);
    return i >= static_cast<int>(PanelNameEnum::NavigationPanel) &&
           i <= static_cast<int>(PanelNameEnum::ComponetSelectionPanel);
}

void PanelManager::Awake() {
    Instance = this;
    if (ControlFlowManager* player = ControlFlowManager::Instance.get())
        player->ActivateCurrentViewCamera(false);
}

void PanelManager::SwitchPanels(PanelNameEnum id) {
    for (auto& obj : panelList) SetShown(obj, false);
    SetShown(fullScreenVideoObj, false);
    currentPanelIndex = static_cast<int>(id);
    // Both +1 and -1 count as true here, and the sign picks the orientation; 0 leaves the screen
    // and canvases untouched.
    if (const int turn = OrientationSetBy(id)) ChangeOrientation(turn > 0);
    if (currentPanelIndex < 0 || currentPanelIndex >= kPanelNameCount) {
        Debug::LogError("PanelManager: no procedure panel " + std::to_string(currentPanelIndex) +
                        "; every panel is hidden");
        return;
    }
    if (id == PanelNameEnum::ProcedureEndPopUpPanel) return;
    // The enumeration value is the index, so panelList must follow its order. With a shorter list
    // no object is shown, yet the panel's UI is still loaded.
    if (currentPanelIndex < static_cast<int>(panelList.size())) SetShown(panelList[currentPanelIndex], true);
    if (UIManager* ui = UIManager::Instance.get()) ui->LoadPanelUI(id);
}

void PanelManager::ChangeOrientation(bool isPortrait) {
    TurnScreen(isPortrait);
    StartCoroutine(ActivateCanvas(isPortrait));
}

Task PanelManager::ActivateCanvas(bool isPortrait) {
    co_await EndOfFrame{};
    SetShown(portraitCanvas, isPortrait);
    SetShown(landscapeCanvas, !isPortrait);
}

void PanelManager::ChangeOrientation_Video(bool isPortrait) {
    TurnScreen(isPortrait);
    SetShown(landscapeCanvas, !isPortrait);
}

void PanelManager::DisableFullScreen_Video() {
    SetShown(fullScreenVideoObj, false);
    // Turning to portrait here, as the main scene's overlay does, would hide the landscape canvas
    // and with it the step screen the clip was shown over, leaving nothing on screen.
    const bool portraitPanel = currentPanelIndex >= 0 && currentPanelIndex < kPanelNameCount &&
                               !IsLandscapePanel(static_cast<PanelNameEnum>(currentPanelIndex));
    ChangeOrientation_Video(portraitPanel);
    // ChangeOrientation_Video never touches the portrait canvas, so it is shown here.
    if (portraitPanel) SetShown(portraitCanvas, true);
    if (GameObject* video = fullScreenVideoObj.get())
        if (auto* player = video->GetComponent<FullScreenVideoPlayer>()) player->StopVideo();
}

void PanelManager::ShowLoadingScreen(bool shown) {
    SetShown(loadingScreen, shown);
}
