#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ar/ArDataSetFile.h"
#include "ar/ArTracker.h"
#include "ar/ModelTargetBehaviour.h"
#include "core/Object.h"

// What every tracker over our data set format (ArDataSetFile) shares: the SDK's initialisation,
// object tracker, data sets, camera attachment, pause and focus, and the found / lost bookkeeping.
// A subclass says only which targets its camera sees now (Sees) and where (PoseOf), and calls
// Evaluate whenever that may have changed.
//
// The camera: frames flow while an ArCameraBehaviour is attached, the application is not paused
// and CameraReady holds. The focus mode applies to a running camera: SetFocusMode is refused while
// none runs, and a camera that stops falls back to Normal, so the started and resume notifications
// are the moments to set it again.
//
// Tracked: a target of an active data set is tracked while the SDK is initialised, the camera runs,
// the object tracker runs and Sees(target) holds. Each change is one TrackingFound / TrackingLost to
// the target's behaviours; while tracked they are posed in front of the attached camera once per
// camera frame, at PoseOf(target) taken in the camera's axes.
class DataSetArTracker : public ArTracker {
public:
    DataSetArTracker();
    ~DataSetArTracker() override;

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

    // The loaded content of the active data sets, in activation order.
    std::vector<const ArDataSetContent*> ActiveContents() const;

protected:
    // Whether the camera sees the target now; asked only while the tracking conditions hold.
    virtual bool Sees(const std::string& target) const = 0;
    // Where the camera sees a tracked target; none leaves it where it was last placed.
    virtual std::optional<TrackedPose> PoseOf(const std::string& target) const = 0;
    // The camera's own condition for delivering frames (a source that opened), beyond attachment.
    virtual bool CameraReady() const { return true; }
    // Recomputes which targets are tracked and notifies every change.
    void Evaluate();
    // Poses every tracked target's behaviours.
    void PoseTracked();
    GameObject* attachedCamera() const { return camera_.get(); }
    // The bounds of a target of an active data set (a unit box for an unknown one).
    const ArTargetBounds& BoundsOf(const std::string& target) const;

private:
    class DataSet;
    class Tracker;
    friend class Tracker;

    void PoseTarget(const std::string& target);
    static std::vector<ModelTargetBehaviour*> Behaviours(const std::string& target);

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
