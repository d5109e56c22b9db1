#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ar/ArDataSetFile.h"
#include "ar/ArTracker.h"
#include "ar/CameraIntrinsics.h"
#include "core/Math.h"
#include "core/Result.h"

// Square fiducial markers in a grey picture (OpenCV's ArUco module) and the pose of a machine from
// the markers of it that are visible.
//
// Detection: corners are refined to a fraction of a pixel, since the pose is only as good as they
// are; a picture wider than kSearchWidth is searched at half size and its corners refined on the
// full picture, which keeps a 1280 x 720 picture within a frame's budget on one core. Pose: one solvePnP over
// every corner of every visible marker of the target (any subset gives a pose: one marker is four points),
// refined by Levenberg-Marquardt; a solution whose corners reproject further than kMaxReprojectionPixels on
// average is refused as a wrong match.
//
// Axes: marker positions are in the target's axes and the pose is in the camera's (+x right, +y up,
// +z ahead), both left-handed like the engine; OpenCV's right-handed camera (+y down) is converted
// at this boundary and nowhere else.
class MarkerPoseSolver {
public:
    static constexpr double kMaxReprojectionPixels = 3.0;
    // Pictures wider than this are searched at half size (corners still refined at full size).
    static constexpr int kSearchWidth = 960;

    struct Detection {
        int id = 0;
        // Pixels from the picture's top-left corner: the marker's top left, top right, bottom right
        // and bottom left as printed.
        std::array<Vector2, 4> corners;
    };

    struct Solution {
        TrackedPose pose;
        int markers = 0;                // how many of the target's markers gave it
        double reprojectionPixels = 0;  // mean corner distance after solving
    };

    // Fails for a dictionary name OpenCV does not know ("DICT_4X4_250" and the like).
    static Result<std::unique_ptr<MarkerPoseSolver>> Create(const std::string& dictionary);
    ~MarkerPoseSolver();

    const std::string& dictionary() const { return dictionary_; }
    // The markers of this solver's dictionary in a grey picture (width x height, tightly packed).
    std::vector<Detection> Detect(const std::uint8_t* gray, int width, int height) const;
    // The pose of a target with these markers from what was detected; none when none of them is
    // visible or the solution does not fit.
    static std::optional<Solution> Solve(const std::vector<Detection>& detections,
                                         const std::vector<ArMarker>& markers,
                                         const CameraIntrinsics& camera);
    // The dictionary's bit pattern of a marker, row by row, without the black border (true: white);
    // empty for an id beyond the dictionary.
    std::vector<std::vector<bool>> Bits(int id) const;
    int MarkerCount() const;

private:
    struct Impl;
    explicit MarkerPoseSolver(std::string dictionary, std::unique_ptr<Impl> impl);
    std::string dictionary_;
    std::unique_ptr<Impl> impl_;
};
