#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"

// The step view's on-screen controls, for a touch screen or a user without a mouse: four arrows that
// turn the view around the framed parts (or, with the move switch on, shift it), zoom in and out, and
// "Reset view", which frames the step's parts again. They act on the screen's view controls (the
// step view camera) and are shown only while no tracked machine places the content, since a tracked
// machine's pose is the camera's and turning it would lie about where the parts are.
class ViewControlPanelUI : public Behaviour {
    FX_COMPONENT(ViewControlPanelUI)
public:
    // The panel of controls, shown and hidden by this component (it sits on an object that stays).
    Ref<GameObject> controlsPanelObj;
    // The caution card and where it goes: above the controls on a wide screen, under the step card
    // on a tall one (where the two cards would share the top).
    Ref<RectTransform> cautionRect;
    Vector2 wideOffsetMin, wideOffsetMax, tallOffsetMin, tallOffsetMax;
    Vector2 wideAnchor{1, 1}, tallAnchor{0, 1};
    // The move switch's picture: the accent colour while the arrows move the view.
    Ref<Image> moveModeImg;
    Color moveOffColor, moveOnColor;
    // Degrees per arrow press, zoom factor per press (< 1: nearer), and the shift per arrow press
    // while moving, as a fraction of the picture.
    float turnStep = 20, zoomStep = 0.8f, panStep = 0.1f;

    bool isMoveMode() const { return moveMode_; }

    void TurnLeftBut() { Arrow(-1, 0); }
    void TurnRightBut() { Arrow(1, 0); }
    void TurnUpBut() { Arrow(0, 1); }
    void TurnDownBut() { Arrow(0, -1); }
    void ZoomInBut();
    void ZoomOutBut();
    void MoveModeBut();
    void ResetViewBut();

    template <class V>
    void Fields(V&) {}

protected:
    void OnEnable() override;
    void Update() override;

private:
    void Arrow(int right, int up);
    void ShowControls();
    void PlaceCaution();
    bool moveMode_ = false;
};
