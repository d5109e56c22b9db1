#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ar/ArDataSetFile.h"
#include "ar/ArSimulator.h"
#include "ar/ArTracker.h"
#include "ar/ModelTargetBehaviour.h"
#include "core/Object.h"

// The tracker of the desktop build: the SDK's operations over our data set format (ArDataSetFile),
// with what the camera sees coming from an ArSimulator (a key in the window, a script line). A
// target the simulator reports found is "in view"; the unnamed target ("target found" without a
// name, the key) stands for the machine the device points at, so every target being looked for is in
// view. A target in view is tracked while the tracking conditions of ArTracker hold.
//
// The camera: frames flow while an ArCameraBehaviour is attached and the application is not paused.
// The focus mode applies to a running camera: SetFocusMode is refused while none runs, and a camera
// that stops falls back to Normal, so the started and resume notifications are the moments to set it
// again.
//
// Pose: a tracked target is seen straight ahead, the middle of its parts on the camera's axis, far
// enough for the whole box to fit the camera's field of view across the screen's narrower side, turned so its
// front faces the camera and tilted to show its top.
class SimulatedArTracker : public ArTracker {
public:
    // The tilt, in degrees, at which a tracked machine is seen from above.
    static constexpr float kViewTiltDegrees = 25.0f;

    explicit SimulatedArTracker(ArSimulator& view);
    ~SimulatedArTracker() override;

    void SetDelayedInitialization(bool delayed) override { delayedInitialization_ = delayed; }
    bool delayedInitialization() const { return delayedInitialization_; }
    bool Initialize() override;
    bool IsInitialized() const override { return initialized_; }
    ObjectTracker* GetObjectTracker() override;

    bool SetFocusMode(FocusMode mode) override;
    FocusMode GetFocusMode() const override { return focusMode_; }
    void SetPaused(bool isPaused) override;
    bool isPaused() const { return paused_; }

    void AttachCamera(GameObject* cameraObject) override;
    void DetachCamera(GameObject* cameraObject) override;
    void CameraFrame() override;
    bool IsCameraRunning() const override;

    std::vector<std::string> TrackedTargets() const override { return {tracked_.begin(), tracked_.end()}; }

    // Where the target would be seen from the camera, for the bounds of its data set, a vertical
    // field of view and the view's width over height.
    static TrackedPose PoseFor(const ArTargetBounds& bounds, float fieldOfViewDegrees, float aspect);

private:
    class DataSet;
    class Tracker;
    friend class Tracker;

    // Recomputes which targets are tracked and notifies every change.
    void Evaluate();
    void PoseTarget(const std::string& target);
    std::vector<ModelTargetBehaviour*> Behaviours(const std::string& target) const;
    const ArTargetBounds& BoundsOf(const std::string& target) const;

    ArSimulator& view_;
    int foundListener_ = 0, lostListener_ = 0;
    bool delayedInitialization_ = false;
    bool initialized_ = false;
    bool paused_ = false;
    FocusMode focusMode_ = FocusMode::Normal;
    Ref<GameObject> camera_;
    std::unique_ptr<Tracker> tracker_;
    std::set<std::string> tracked_;
    // The behaviours told of each tracked target, posed while it stays tracked.
    std::map<std::string, std::vector<Ref<ModelTargetBehaviour>>> posed_;
};
