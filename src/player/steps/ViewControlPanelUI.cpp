#include "player/steps/ViewControlPanelUI.h"

#include "engine/ViewControls.h"
#include "player/flow/ControlFlowManager.h"

namespace {

// Only the camera-less view offers its controls: with a tracked machine the camera is its pose.
bool Offered() {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    return ViewControls::Current() && !(player && player->isTargetFound);
}

}  // namespace

void ViewControlPanelUI::Arrow(int right, int up) {
    ViewControls* view = ViewControls::Current();
    if (!view || !Offered()) return;
    // An arrow does what a drag that way does: the parts turn, or the picture moves, towards it
    // (a drag up is a turn with a negative "up", as the pointer's rows run down the screen).
    const auto r = static_cast<float>(right), u = static_cast<float>(up);
    if (moveMode_)
        view->PanView(panStep * r, panStep * u);
    else
        view->TurnView(turnStep * r, -turnStep * u);
}

void ViewControlPanelUI::ZoomInBut() {
    if (ViewControls* view = ViewControls::Current(); view && Offered()) view->ZoomView(zoomStep);
}

void ViewControlPanelUI::ZoomOutBut() {
    if (ViewControls* view = ViewControls::Current(); view && Offered() && zoomStep > 0)
        view->ZoomView(1 / zoomStep);
}

void ViewControlPanelUI::MoveModeBut() {
    moveMode_ = !moveMode_;
    if (Image* img = moveModeImg.get()) img->color = moveMode_ ? moveOnColor : moveOffColor;
}

void ViewControlPanelUI::ResetViewBut() {
    if (ViewControls* view = ViewControls::Current(); view && Offered()) view->ResetView();
}

void ViewControlPanelUI::OnEnable() {
    ShowControls();
    PlaceCaution();
}

void ViewControlPanelUI::Update() {
    ShowControls();
    PlaceCaution();
}

void ViewControlPanelUI::PlaceCaution() {
    RectTransform* caution = cautionRect.get();
    auto* area = GetComponent<RectTransform>();
    if (!caution || !area) return;
    const Rect r = area->rect();
    const bool tall = r.height > r.width;
    const Vector2 anchor = tall ? tallAnchor : wideAnchor;
    const Vector2 lo = tall ? tallOffsetMin : wideOffsetMin, hi = tall ? tallOffsetMax : wideOffsetMax;
    if (caution->anchorMin == anchor && caution->offsetMin() == lo && caution->offsetMax() == hi) return;
    caution->SetAnchorsAndOffsets(anchor, anchor, lo, hi);
}

void ViewControlPanelUI::ShowControls() {
    GameObject* panel = controlsPanelObj.get();
    if (!panel) return;
    const bool offered = Offered();
    if (panel->activeSelf() != offered) panel->SetActive(offered);
}
