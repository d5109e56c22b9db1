/*
 * Draws a ChArUco board and measures a camera's lens from pictures of it. Calibrate pulls pictures
 * from the source, finds the board's corners in each, and keeps a picture's corners only if
 * Describe and IsNew show the board at a new place or size. The kept corners and their ids then go
 * to OpenCV in one call, and its matrix is copied into a CameraIntrinsics. The drawing and the
 * detection share the one Board(), so a printed board matches what is looked for.
 */
#include "ar/CameraCalibration.h"

#include <chrono>
#include <cmath>
#include <opencv2/aruco/charuco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "codec/Image.h"

namespace {

// The square and marker edges only fix the board's shape (the lens does not depend on its scale).
cv::Ptr<cv::aruco::CharucoBoard> Board() {
    static const cv::Ptr<cv::aruco::CharucoBoard> board =
        cv::aruco::CharucoBoard::create(CameraCalibration::kSquaresX, CameraCalibration::kSquaresY, 0.04f,
                                        0.03f, cv::aruco::getPredefinedDictionary(cv::aruco::DICT_5X5_100));
    return board;
}

// Where the board was in one picture, in pixels: the middle and the longer side of the box around
// the corners found. With part of the board hidden, it describes only the visible corners.
struct View {
    cv::Point2f centre;
    float extent = 0;
};

View Describe(const std::vector<cv::Point2f>& corners) {
    const cv::Rect box = cv::boundingRect(corners);
    return {{box.x + box.width / 2.0f, box.y + box.height / 2.0f}, float(std::max(box.width, box.height))};
}

// A view differs from the others when its board moved by a tenth of the picture or changed size by a
// fifth.
bool IsNew(const View& v, const std::vector<View>& taken, int width) {
    // Moving or resizing is enough, but it must hold against every view taken. In a picture 1280
    // wide, a view is new when its centre is at least 128 pixels away; at the same place, an
    // extent of 300 must become 240 or less, or 360 or more. The first view is always new.
    for (const View& t : taken)
        if (cv::norm(v.centre - t.centre) < 0.1f * width && std::abs(v.extent - t.extent) < 0.2f * t.extent)
            return false;
    return true;
}

}  // namespace

std::vector<std::uint8_t> CameraCalibration::BoardPixels(int width, int& height) {
    height = width * kSquaresY / kSquaresX;
    cv::Mat image;
    Board()->draw(cv::Size(width, height), image, 0, 1);
    // Copies the image as one block, which works because a freshly allocated cv::Mat has no gaps
    // between its rows.
    return std::vector<std::uint8_t>(image.datastart, image.dataend);
}

std::string CameraCalibration::BoardPng(int width) {
    int height = 0;
    // A white margin of a square's width around it: the outer corners need light around them.
    const int margin = width / (kSquaresX + 2);
    std::vector<std::uint8_t> board = BoardPixels(width - 2 * margin, height);
    // With the default width of 2100, the margin is 2100 / 9 = 233, the board is 1634 wide and
    // 1167 high, and the whole picture is 2100 x 1633.
    const int w = width, h = height + 2 * margin, bw = width - 2 * margin;
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < bw; ++x) {
            // Only the three colours are written; the alpha and the margin keep the 255 the buffer
            // was filled with.
            std::uint8_t* p = &rgba[(std::size_t(y + margin) * w + x + margin) * 4];
            p[0] = p[1] = p[2] = board[std::size_t(y) * bw + x];
        }
    return ImageCodec::EncodePng(w, h, rgba);
}

Result<CameraIntrinsics> CameraCalibration::Calibrate(
    CameraSource& source, const std::function<void(const std::string&)>& progress) {
    const cv::Ptr<cv::aruco::CharucoBoard> board = Board();
    const cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
    std::vector<cv::Mat> allCorners, allIds;
    std::vector<View> taken;
    cv::Size size;
    long looked = 0;
    auto started = std::chrono::steady_clock::now();
    while (int(taken.size()) < kViews && looked < kMaxPictures) {
        const CameraPicture* p = source.Next();
        if (!p) {
            if (!source.error().empty()) return Fail("the camera stopped: " + source.error());
            if (std::chrono::steady_clock::now() - started > std::chrono::minutes(10))
                return Fail("no pictures from the camera for 10 minutes");
            // A device without a new picture returns at once, so the pause keeps this loop from
            // spinning. These empty rounds do not count towards kMaxPictures.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        ++looked;
        // A file has played once when it starts again.
        if (!source.isDevice() && p->pass > 0) break;
        size = cv::Size(p->width, p->height);
        // Wraps the picture's grey levels without copying them. They belong to the source and are
        // replaced by later calls of Next, so nothing kept beyond this round may refer to them.
        const cv::Mat gray(p->height, p->width, CV_8UC1, const_cast<std::uint8_t*>(p->gray.data()));
        std::vector<std::vector<cv::Point2f>> markerCorners;
        std::vector<int> markerIds;
        cv::aruco::detectMarkers(gray, board->dictionary, markerCorners, markerIds, parameters);
        if (markerIds.size() < 4) continue;
        std::vector<cv::Point2f> corners;
        std::vector<int> ids;
        // Works out the chessboard corners from the markers around them. The 7 x 5 squares have 6
        // x 4 = 24 inner corners, so kMinCorners accepts a board that is partly hidden.
        cv::aruco::interpolateCornersCharuco(markerCorners, markerIds, gray, board, corners, ids);
        if (int(ids.size()) < kMinCorners) continue;
        const View v = Describe(corners);
        if (!IsNew(v, taken, p->width)) continue;
        taken.push_back(v);
        // The true makes a deep copy; without it the matrix would point into vectors that end with
        // this round.
        allCorners.push_back(cv::Mat(corners, true));
        allIds.push_back(cv::Mat(ids, true));
        if (progress)
            progress("view " + std::to_string(taken.size()) + " of " + std::to_string(kViews) + ": " +
                     std::to_string(ids.size()) + " corners");
    }
    if (int(taken.size()) < kMinViews)
        return Fail("the board was seen from only " + std::to_string(taken.size()) + " different places (" +
                    std::to_string(kMinViews) +
                    " needed): show the whole board, near and far, in every part of the picture");
    cv::Mat k, distortion;
    double rms = 0;
    try {
        rms = cv::aruco::calibrateCameraCharuco(allCorners, allIds, board, size, k, distortion);
    } catch (const cv::Exception& e) {
        return Fail(std::string("the calibration did not converge: ") + e.what());
    }
    CameraIntrinsics out;
    out.width = size.width;
    out.height = size.height;
    // OpenCV's camera matrix is {fx, 0, cx; 0, fy, cy; 0, 0, 1}, addressed here by row and column.
    out.fx = k.at<double>(0, 0);
    out.fy = k.at<double>(1, 1);
    out.cx = k.at<double>(0, 2);
    out.cy = k.at<double>(1, 2);
    for (int i = 0; i < int(distortion.total()); ++i) out.distortion.push_back(distortion.at<double>(i));
    out.rms = rms;
    // OpenCV can return without throwing and still give unusable numbers, so these are checked
    // before the result is handed out.
    if (!std::isfinite(rms) || out.fx <= 0 || out.fy <= 0) return Fail("the calibration did not converge");
    return out;
}
