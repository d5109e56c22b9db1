#pragma once

#include <optional>
#include <string>

#include "ar/ArSimulator.h"
#include "ar/DataSetArTracker.h"

// The tracker of the desktop build without a camera: the SDK's operations over our data set format
// (DataSetArTracker), with what the camera sees coming from an ArSimulator (a key in the window, a
// script line). A target the simulator reports found is "in view"; the unnamed target ("target
// found" without a name, the key) stands for the machine the device points at, so every target
// being looked for is in view. A target in view is tracked while the tracking conditions hold.
//
// Pose: a tracked target is seen straight ahead, the middle of its parts on the camera's axis, far
// enough for the whole box to fit the camera's field of view across the screen's narrower side, turned so its
// front faces the camera and tilted to show its top.
class SimulatedArTracker : public DataSetArTracker {
public:
    // The tilt, in degrees, at which a tracked machine is seen from above.
    static constexpr float kViewTiltDegrees = 25.0f;

    explicit SimulatedArTracker(ArSimulator& view);
    ~SimulatedArTracker() override;

    // Where the target would be seen from the camera, for the bounds of its data set, a vertical
    // field of view and the view's width over height.
    static TrackedPose PoseFor(const ArTargetBounds& bounds, float fieldOfViewDegrees, float aspect);

protected:
    bool Sees(const std::string& target) const override;
    std::optional<TrackedPose> PoseOf(const std::string& target) const override;

private:
    ArSimulator& view_;
    int foundListener_ = 0, lostListener_ = 0;
};
