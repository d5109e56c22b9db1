#pragma once

#include "engine/Component.h"

class ArTracker;

// The camera focus controller of the procedure scene: keeps the AR camera in continuous auto-focus.
// The player asks for it at every sequence start; the controller asks again whenever the AR SDK has
// started (a camera that starts again has lost its focus mode) and when the application resumes
// from a pause.
class CameraFocusController : public Behaviour {
    FX_COMPONENT(CameraFocusController)
public:
    // Sets the camera's focus mode to continuous auto-focus; false when there is no AR camera
    // running to take it (it is set again when the SDK starts).
    bool SetAutoFocus();

    template <class V>
    void Fields(V&) {}

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    ArTracker* subscribed_ = nullptr;
    int startedListener_ = 0, pausedListener_ = 0;
};
