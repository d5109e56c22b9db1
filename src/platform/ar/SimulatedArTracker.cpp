/*
 * Turns the simulator's found and lost notices into tracking state and a made-up pose. Either
 * notice makes the tracker run Evaluate again, with Sees answering from the simulator's current
 * state rather than from the notice's name. PoseOf gathers the screen shape, the attached camera's
 * lens and the target's bounds, and PoseFor does the geometry from those values alone.
 */
#include "ar/SimulatedArTracker.h"

#include <algorithm>
#include <cmath>

#include "device/Device.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"

SimulatedArTracker::SimulatedArTracker(ArSimulator& view) : view_(view) {
    foundListener_ = view_.targetFound.AddListener([this](const std::string&) { Evaluate(); });
    lostListener_ = view_.targetLost.AddListener([this](const std::string&) { Evaluate(); });
}

// Both listeners capture this, so they must go before the tracker does; the simulator has to
// outlive it.
SimulatedArTracker::~SimulatedArTracker() {
    view_.targetFound.RemoveListener(foundListener_);
    view_.targetLost.RemoveListener(lostListener_);
}

bool SimulatedArTracker::Sees(const std::string& target) const {
    return view_.IsTracked("") || view_.IsTracked(target);
}

TrackedPose SimulatedArTracker::PoseFor(const ArTargetBounds& bounds, float fieldOfViewDegrees,
                                        float aspect) {
    constexpr float kPi = 3.14159265358979f;
    // Half the box's diagonal, a sphere that fits the box at any rotation; the minimum keeps the
    // distance above zero for an empty box.
    const float radius = std::max(0.5f * bounds.size.Length(), 0.01f);
    const float verticalHalf = std::clamp(fieldOfViewDegrees, 5.0f, 170.0f) * 0.5f * kPi / 180.0f;
    const float horizontalHalf = std::atan(std::tan(verticalHalf) * std::clamp(aspect, 0.1f, 10.0f));
    const float halfFov = std::min(verticalHalf, horizontalHalf);
    // At 60 degrees and aspect 9:16 the halves are 30 and about 18 degrees; the narrower one puts
    // a radius of 1 about 3.56 away, margin of a tenth included.
    const float distance = radius / std::sin(halfFov) * 1.1f;
    // Turned half a turn about its up axis so its front (-z) faces the camera, then tipped back.
    Quaternion rotation = Quaternion::Euler(-kViewTiltDegrees, 0, 0) * Quaternion::Euler(0, 180, 0);
    // The pose places the target's origin, so the turned centre is subtracted to bring the box's
    // middle onto the axis.
    Vector3 position = Vector3{0, 0, distance} - rotation * bounds.centre;
    return {position, rotation};
}

std::optional<TrackedPose> SimulatedArTracker::PoseOf(const std::string& target) const {
    // A portrait phone's screen until the window says otherwise.
    Vector2 screen = Screen::hasSize() ? Screen::size() : Vector2{9, 16};
    float fov = 60.0f, aspect = screen.y > 0 ? screen.x / screen.y : 1.0f;
    if (GameObject* camera = attachedCamera())
        if (auto* c = camera->GetComponent<Camera>()) {
            fov = c->fieldOfView;
            aspect = c->AspectFor(screen.x, screen.y);
        }
    return PoseFor(BoundsOf(target), fov, aspect);
}
