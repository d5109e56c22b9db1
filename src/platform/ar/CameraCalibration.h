#pragma once

#include <functional>
#include <string>

#include "ar/CameraIntrinsics.h"
#include "ar/CameraSource.h"
#include "core/Result.h"

// Measures a camera's lens from pictures of a printed ChArUco board: a chessboard whose white
// squares hold markers, so every corner is known even when the board is only partly in view.
//
// The board is 7 x 5 squares with 5x5 markers (another family than the machines' 4x4 markers, so a
// board is never taken for a machine). Its printed size does not matter: the lens is measured from
// the board's shape alone, so it may be printed on any paper, as long as it lies flat.
//
// Views: a picture is taken when it shows at least kMinCorners corners and the board sits
// elsewhere in the picture, or at another size, than in every view taken so far, so the views
// cover the picture. At kViews views (or when a video file has played once, or kMaxPictures pictures
// have been looked at) the camera is calibrated; fewer than kMinViews views is a failure that says
// how to do better.
class CameraCalibration {
public:
    static constexpr int kSquaresX = 7;
    static constexpr int kSquaresY = 5;
    static constexpr int kMinCorners = 10;
    static constexpr int kViews = 20;
    static constexpr int kMinViews = 6;
    static constexpr long kMaxPictures = 5000;

    // The board as a grey picture `width` pixels across (the height follows its shape), as PNG bytes.
    static std::string BoardPng(int width = 2100);
    // Grey levels of the board, width x (width x 5 / 7), for tests that show it to a camera.
    static std::vector<std::uint8_t> BoardPixels(int width, int& height);

    // Looks at the source's pictures until there are enough views, then calibrates. `progress` is
    // told of each view taken.
    static Result<CameraIntrinsics> Calibrate(CameraSource& source,
                                              const std::function<void(const std::string&)>& progress = {});
};
