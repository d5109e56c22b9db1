#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ar/CameraIntrinsics.h"
#include "ar/CameraSource.h"
#include "ar/DataSetArTracker.h"
#include "ar/MarkerPoseSolver.h"
#include "core/Object.h"

class Camera;
class Texture2D;

// The tracker of a device with a camera: pictures from a webcam or a video file (CameraSource), the
// printed markers each active data set lists (MarkerPoseSolver), and the machine's pose from the
// markers in view.
//
// The camera opens when an AR camera is attached and closes when it is detached or the application
// pauses, so a webcam runs only while the AR view is on show and a clip starts from its beginning
// each time. When it cannot be opened the tracker says why once and sees nothing; it never fails the
// app.
//
// Every camera picture is looked at once per frame: markers are detected, each target of the active
// data sets with markers in view gets a pose, and its state moves:
//  - found after kFramesToFind pictures in a row whose poses agree (within kStableMetres and
//    kStableDegrees of the picture before), so a marker glimpsed for one picture does not flicker
//    the content on;
//  - lost once kGracePictures pictures in a row gave no pose, so a hand passing over the markers does
//    not flicker it off.
// The pose shown is smoothed: each picture's pose moves the shown one kSmoothing of the way, unless
// it jumped further than the stable bounds (then it is taken as it is).
//
// Camera intrinsics: the calibration file when one is given and fits the picture's shape, else the
// default for the configured horizontal field of view.
//
// The view: while the camera runs, its colour picture is the attached camera's background (drawn
// behind the content, filling the view and cropped to keep its shape), and the camera's field of
// view is set to what the cropped picture covers, so the content sits on the machine in the picture.
// Both go back to what they were when the camera stops.
class CameraArTracker : public DataSetArTracker {
public:
    static constexpr int kFramesToFind = 3;
    static constexpr int kGracePictures = 8;
    static constexpr float kStableMetres = 0.02f;
    static constexpr float kStableDegrees = 5.0f;
    static constexpr float kSmoothing = 0.5f;
    static constexpr double kDefaultFieldOfView = 60.0;  // degrees across, a common webcam's

    struct Options {
        std::string camera;           // a V4L2 device or a video file, absolute
        std::string calibrationFile;  // empty or missing: the default intrinsics
        double fieldOfView = kDefaultFieldOfView;
        bool colour = true;  // keep the colour picture for the view behind the content
    };

    // The settings that configure it: "camera", "cameraCalibration", "cameraFieldOfView".
    static constexpr const char* kCameraSetting = "camera";
    static constexpr const char* kCalibrationSetting = "cameraCalibration";
    static constexpr const char* kFieldOfViewSetting = "cameraFieldOfView";
    // Options from the settings (the calibration defaults to the data folder's camera-calibration.json).
    static Options FromSettings();

    explicit CameraArTracker(Options options);
    ~CameraArTracker() override;

    void AttachCamera(GameObject* cameraObject) override;
    void DetachCamera(GameObject* cameraObject) override;
    void SetPaused(bool isPaused) override;
    void CameraFrame() override;

    const Options& options() const { return options_; }
    // The newest camera picture, or null before the first one.
    const CameraPicture* picture() const { return picture_; }
    // The intrinsics in use for the newest picture.
    const CameraIntrinsics& intrinsics() const { return intrinsics_; }
    // Why the camera is not giving pictures; empty while it is.
    const std::string& error() const { return error_; }
    // The last smoothed pose of a target, tracked or not yet found.
    std::optional<TrackedPose> CurrentPose(const std::string& target) const;
    // The vertical field of view, in degrees, of a view of that width over height showing the
    // picture of a camera with these intrinsics cropped to fill it.
    static float ViewFieldOfView(const CameraIntrinsics& camera, float viewAspect);

protected:
    bool Sees(const std::string& target) const override;
    std::optional<TrackedPose> PoseOf(const std::string& target) const override;
    bool CameraReady() const override { return source_ != nullptr; }

private:
    struct TargetState {
        int agreeing = 0;  // pictures in a row with a pose that agrees with the one before
        int missed = 0;    // pictures in a row without a pose
        bool seen = false;
        std::optional<TrackedPose> last;      // the previous picture's pose
        std::optional<TrackedPose> smoothed;  // what is shown
    };

    void OpenSource();
    void CloseSource();
    void Look(const CameraPicture& picture);
    void Report(const std::string& error);
    void ShowPicture(const CameraPicture& picture);
    void HidePicture();
    MarkerPoseSolver* SolverFor(const std::string& dictionary);

    Options options_;
    std::unique_ptr<CameraSource> source_;
    const CameraPicture* picture_ = nullptr;
    std::optional<CameraIntrinsics> calibration_;
    CameraIntrinsics intrinsics_;
    std::map<std::string, std::unique_ptr<MarkerPoseSolver>> solvers_;
    std::map<std::string, TargetState> states_;
    std::string error_;
    std::shared_ptr<Texture2D> texture_;
    Ref<Camera> shownOn_;  // the camera whose background the picture is
    float fieldOfViewBefore_ = 60;
};
