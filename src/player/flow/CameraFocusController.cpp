#include "player/flow/CameraFocusController.h"

#include "ar/ArTracker.h"
#include "core/Debug.h"

bool CameraFocusController::SetAutoFocus() {
    ArTracker* tracker = ArTracker::Current();
    if (!tracker || !tracker->SetFocusMode(FocusMode::ContinuousAuto)) {
        Debug::Log("Continuous auto-focus not set: no AR camera is running");
        return false;
    }
    return true;
}

void CameraFocusController::OnEnable() {
    ArTracker* tracker = ArTracker::Current();
    if (!tracker || subscribed_ == tracker) return;
    subscribed_ = tracker;
    // The listeners hold the controller weakly: the tracker may outlive the procedure scene.
    Ref<CameraFocusController> self = this;
    startedListener_ = tracker->started.AddListener([self] {
        if (CameraFocusController* c = self.get()) c->SetAutoFocus();
    });
    pausedListener_ = tracker->paused.AddListener([self](bool isPaused) {
        if (CameraFocusController* c = self.get(); c && !isPaused) c->SetAutoFocus();
    });
}

void CameraFocusController::OnDisable() {
    // Only the tracker that is still current is known to be alive.
    if (subscribed_ && subscribed_ == ArTracker::Current()) {
        subscribed_->started.RemoveListener(startedListener_);
        subscribed_->paused.RemoveListener(pausedListener_);
    }
    subscribed_ = nullptr;
}
