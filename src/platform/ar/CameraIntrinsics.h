#pragma once

#include <string>
#include <vector>

#include "core/Result.h"

// How a camera maps what it sees to pixels: the pinhole model (focal lengths and principal point in
// pixels, for pictures of width x height) and the lens distortion in OpenCV's order (k1 k2 p1 p2 k3).
//
// The calibration file is JSON, written by `fixlane --calibrate-camera`:
//
//   {"width": 1280, "height": 720, "fx": 1108.5, "fy": 1108.5, "cx": 640, "cy": 360,
//    "distortion": [0.01, -0.02, 0, 0, 0], "rms": 0.31}
//
// A calibration made at one size holds for another of the same shape (a webcam that delivers 640 x
// 360 instead of 1280 x 720): ScaledTo scales it. For another shape the camera crops, so there it
// does not hold and the default from the field of view is used instead.
struct CameraIntrinsics {
    int width = 0;
    int height = 0;
    double fx = 0, fy = 0, cx = 0, cy = 0;
    std::vector<double> distortion;  // empty: none
    double rms = 0;                  // the calibration's reprojection error in pixels; 0 when unknown

    // A distortion-free camera of that horizontal field of view (degrees), centred.
    static CameraIntrinsics FromFieldOfView(int width, int height, double horizontalDegrees);
    // The same camera for pictures of another size; fails when the shape differs.
    Result<CameraIntrinsics> ScaledTo(int newWidth, int newHeight) const;
    // The vertical field of view in degrees (for a 3D view that must match the picture).
    double VerticalFieldOfView() const;

    static Result<CameraIntrinsics> Read(const std::string& path);
    Result<void> Write(const std::string& path) const;
    static Result<CameraIntrinsics> Parse(const std::string& json);
    std::string ToJson() const;
};
