/*
 * Forwards this component's enable, disable and per-frame calls to the current AR tracker, and
 * does nothing while there is none.
 */
#include "ar/ArCameraBehaviour.h"

#include "ar/ArTracker.h"

void ArCameraBehaviour::OnEnable() {
    if (ArTracker* tracker = ArTracker::Current()) tracker->AttachCamera(gameObject());
}

void ArCameraBehaviour::OnDisable() {
    if (ArTracker* tracker = ArTracker::Current()) tracker->DetachCamera(gameObject());
}

void ArCameraBehaviour::Update() {
    if (ArTracker* tracker = ArTracker::Current()) tracker->CameraFrame();
}
