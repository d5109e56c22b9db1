#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Event.h"
#include "core/Math.h"
#include "core/Object.h"

class GameObject;

// The AR tracking SDK as the app uses it: model-target tracking of a real machine with target data
// sets, an object tracker, guide views, camera focus and found / lost notifications. The player
// talks only to these interfaces; the desktop build installs the simulator (SimulatedArTracker), and
// a camera-based tracker is another implementation of the same three classes.
//
// Pieces, as the SDK exposes them:
//  - ArTracker: initialisation (deferred until asked for, then Initialize), the camera device (focus
//    mode, a started notification and a pause / resume one), and the object tracker once the SDK is
//    initialised.
//  - ObjectTracker: stop and start; target data sets are created in it, loaded from an absolute
//    file path, activated, listed, deactivated and destroyed.
//  - ArDataSet: one loaded data set and the names of the model targets it holds.
//  - ArCameraBehaviour (its own header): the SDK's behaviour on the AR camera object. Camera frames
//    reach the tracker only while it is enabled on an active object.
//  - ModelTargetBehaviour (its own header): the behaviour on each model-target object of a module
//    scene, named after its target. It carries the guide-view mode, is told when its target is found
//    and lost, and while found is posed where the tracker sees the machine.
//
// Tracking: a target is tracked while the SDK is initialised, the camera runs, the object tracker
// runs, one of the tracker's active data sets holds the target, and the camera sees it. Every change
// of that state (whatever caused it: the machine coming into view, a data set deactivated, the
// tracker stopped) is one found or lost notification to the target's behaviours, in the same call.
//
// One tracker is current at a time: the newest one constructed, until it is destroyed (the front end
// owns the app's; a test makes its own). With none, the device has no AR: GetObjectTracker is none
// and the player carries on without anchoring.

enum class FocusMode { Normal, TriggerAuto, ContinuousAuto, Infinity, Macro };
enum class GuideViewMode { None, GuideView2D };

// Where a tracked target lies, seen from the camera: position in the camera's own axes (+z ahead,
// +y up) and rotation relative to the camera.
struct TrackedPose {
    Vector3 position;
    Quaternion rotation;
};

class ArDataSet {
public:
    virtual ~ArDataSet() = default;
    // The absolute path it was loaded from; empty until it is.
    virtual const std::string& Path() const = 0;
    // The model targets it holds, in file order; empty until it is loaded.
    virtual std::vector<std::string> TargetNames() const = 0;
    // Reads the data set at an absolute path into this empty one; false (and still empty) when the
    // files are missing or not a data set of this tracker.
    virtual bool Load(const std::string& absolutePath) = 0;
};

class ObjectTracker {
public:
    virtual ~ObjectTracker() = default;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;

    // A new empty data set owned by the tracker until DestroyDataSet.
    virtual ArDataSet* CreateDataSet() = 0;
    // Whether a data set of this tracker's format lies at the absolute path.
    virtual bool DataSetExists(const std::string& absolutePath) const = 0;
    // False for a data set that is not loaded, not this tracker's, or already active.
    virtual bool ActivateDataSet(ArDataSet* dataSet) = 0;
    virtual bool DeactivateDataSet(ArDataSet* dataSet) = 0;
    virtual std::vector<ArDataSet*> GetActiveDataSets() const = 0;
    // Deactivates (when active) and frees the data set. With destroyTargetObjects the scene objects
    // of its targets are destroyed too; without, they stay as they are.
    virtual bool DestroyDataSet(ArDataSet* dataSet, bool destroyTargetObjects) = 0;
};

class ArTracker {
public:
    ArTracker();
    virtual ~ArTracker();
    ArTracker(const ArTracker&) = delete;
    ArTracker& operator=(const ArTracker&) = delete;

    // The current tracker, or null when the device has none.
    static ArTracker* Current();

    // Initialisation: with delayed initialisation set, the SDK waits for Initialize; Initialize on
    // an initialised SDK changes nothing. True once initialised.
    virtual void SetDelayedInitialization(bool delayed) = 0;
    virtual bool Initialize() = 0;
    virtual bool IsInitialized() const = 0;

    // The object tracker, or null before initialisation.
    virtual ObjectTracker* GetObjectTracker() = 0;

    // The camera device. False when the device cannot focus that way.
    virtual bool SetFocusMode(FocusMode mode) = 0;
    virtual FocusMode GetFocusMode() const = 0;
    // Fired each time the camera starts delivering frames to an initialised SDK.
    Event<> started;
    // Fired with true when the application is paused and false when it resumes.
    Event<bool> paused;
    // The front end reports the application's pause and resume.
    virtual void SetPaused(bool isPaused) = 0;

    // Called by ArCameraBehaviour: the camera object starts delivering frames, stops (ignored for a
    // camera that is not the attached one), and once per frame while it runs.
    virtual void AttachCamera(GameObject* cameraObject) = 0;
    virtual void DetachCamera(GameObject* cameraObject) = 0;
    virtual void CameraFrame() = 0;
    virtual bool IsCameraRunning() const = 0;

    // Names of the targets tracked now.
    virtual std::vector<std::string> TrackedTargets() const = 0;

private:
    ArTracker* previous_ = nullptr;
};
