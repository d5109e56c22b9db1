/*
 * Finds square markers in a grey picture and computes from them one pose for the whole target they
 * belong to. Create fixes the marker dictionary, Detect returns ids and corners in pixels of the
 * full picture, and Solve matches those with the markers' known corners and the camera's
 * intrinsics. The two steps share no stored state; the detections passed between them are the only
 * link. Calculation happens in OpenCV's axes, and the result is turned back into the engine's axes
 * at the end.
 */
#include "ar/MarkerPoseSolver.h"

#include <cmath>
#include <map>
#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

const std::map<std::string, cv::aruco::PREDEFINED_DICTIONARY_NAME>& Dictionaries() {
    static const std::map<std::string, cv::aruco::PREDEFINED_DICTIONARY_NAME> names = {
        {"DICT_4X4_50", cv::aruco::DICT_4X4_50},
        {"DICT_4X4_100", cv::aruco::DICT_4X4_100},
        {"DICT_4X4_250", cv::aruco::DICT_4X4_250},
        {"DICT_4X4_1000", cv::aruco::DICT_4X4_1000},
        {"DICT_5X5_50", cv::aruco::DICT_5X5_50},
        {"DICT_5X5_100", cv::aruco::DICT_5X5_100},
        {"DICT_5X5_250", cv::aruco::DICT_5X5_250},
        {"DICT_5X5_1000", cv::aruco::DICT_5X5_1000},
        {"DICT_6X6_50", cv::aruco::DICT_6X6_50},
        {"DICT_6X6_100", cv::aruco::DICT_6X6_100},
        {"DICT_6X6_250", cv::aruco::DICT_6X6_250},
        {"DICT_6X6_1000", cv::aruco::DICT_6X6_1000},
        {"DICT_ARUCO_ORIGINAL", cv::aruco::DICT_ARUCO_ORIGINAL},
    };
    return names;
}

// Engine axes (y up, left-handed) to OpenCV's (y down, right-handed) and back: y changes sign.
cv::Point3d ToCv(Vector3 v) {
    return {v.x, -v.y, v.z};
}

// Expects a pure rotation matrix. A half turn about x, diag(1, -1, -1), has trace -1 and takes the
// second branch: s is 4, x becomes 1 and the rest 0. Dividing by a w near zero is avoided that
// way.
Quaternion FromMatrix(const cv::Matx33d& m) {
    // Shepperd's method: the largest of the four candidates keeps the division well conditioned.
    const double trace = m(0, 0) + m(1, 1) + m(2, 2);
    double x, y, z, w;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        w = 0.25 * s;
        x = (m(2, 1) - m(1, 2)) / s;
        y = (m(0, 2) - m(2, 0)) / s;
        z = (m(1, 0) - m(0, 1)) / s;
    } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
        const double s = std::sqrt(1.0 + m(0, 0) - m(1, 1) - m(2, 2)) * 2;
        w = (m(2, 1) - m(1, 2)) / s;
        x = 0.25 * s;
        y = (m(0, 1) + m(1, 0)) / s;
        z = (m(0, 2) + m(2, 0)) / s;
    } else if (m(1, 1) > m(2, 2)) {
        const double s = std::sqrt(1.0 + m(1, 1) - m(0, 0) - m(2, 2)) * 2;
        w = (m(0, 2) - m(2, 0)) / s;
        x = (m(0, 1) + m(1, 0)) / s;
        y = 0.25 * s;
        z = (m(1, 2) + m(2, 1)) / s;
    } else {
        const double s = std::sqrt(1.0 + m(2, 2) - m(0, 0) - m(1, 1)) * 2;
        w = (m(1, 0) - m(0, 1)) / s;
        x = (m(0, 2) + m(2, 0)) / s;
        y = (m(1, 2) + m(2, 1)) / s;
        z = 0.25 * s;
    }
    // Removes the rounding error left in the matrix, so the quaternion has unit length before it
    // is narrowed to float.
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    return {float(x / n), float(y / n), float(z / n), float(w / n)};
}

// Decides which solver fits the points. The plane's normal comes from the pair that spans the
// largest area with the first point, since a nearly collinear pair would give an unreliable
// direction.
bool Coplanar(const std::vector<cv::Point3d>& points) {
    if (points.size() < 4) return true;
    const cv::Vec3d a(points[0].x, points[0].y, points[0].z);
    cv::Vec3d normal;
    double best = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            cv::Vec3d n = (cv::Vec3d(points[i].x, points[i].y, points[i].z) - a)
                              .cross(cv::Vec3d(points[j].x, points[j].y, points[j].z) - a);
            if (cv::norm(n) > best) {
                best = cv::norm(n);
                normal = n;
            }
        }
    // All points coincide or lie on one line, so they fit in a plane whatever its normal.
    if (best <= 0) return true;
    normal /= best;
    double extent = 0;
    for (const auto& p : points) extent = std::max(extent, cv::norm(cv::Vec3d(p.x, p.y, p.z) - a));
    // The tolerance grows with the target: points reaching 0.2 from the first may lie 0.00002 off
    // the plane. The lower limit on the extent keeps it from shrinking to nothing for tiny
    // targets.
    for (const auto& p : points)
        if (std::abs((cv::Vec3d(p.x, p.y, p.z) - a).dot(normal)) > 1e-4 * std::max(extent, 1e-3))
            return false;
    return true;
}

}  // namespace

struct MarkerPoseSolver::Impl {
    cv::Ptr<cv::aruco::Dictionary> dictionary;
    cv::Ptr<cv::aruco::DetectorParameters> parameters;
    cv::Ptr<cv::aruco::DetectorParameters> coarse;  // for a half-size search, refined afterwards
};

Result<std::unique_ptr<MarkerPoseSolver>> MarkerPoseSolver::Create(const std::string& dictionary) {
    auto it = Dictionaries().find(dictionary);
    if (it == Dictionaries().end())
        return Fail("\"" + dictionary + "\" is no marker dictionary this tracker knows");
    auto impl = std::make_unique<Impl>();
    impl->dictionary = cv::aruco::getPredefinedDictionary(it->second);
    impl->parameters = cv::aruco::DetectorParameters::create();
    // The full-size search refines corners itself, in a window reaching 4 pixels to each side. The
    // coarse search skips this because Detect refines its corners on the full picture afterwards.
    impl->parameters->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
    impl->parameters->cornerRefinementWinSize = 4;
    impl->coarse = cv::aruco::DetectorParameters::create();
    impl->coarse->cornerRefinementMethod = cv::aruco::CORNER_REFINE_NONE;
    return std::unique_ptr<MarkerPoseSolver>(new MarkerPoseSolver(dictionary, std::move(impl)));
}

MarkerPoseSolver::MarkerPoseSolver(std::string dictionary, std::unique_ptr<Impl> impl)
    : dictionary_(std::move(dictionary)), impl_(std::move(impl)) {}

MarkerPoseSolver::~MarkerPoseSolver() = default;

// The dictionary's byte list has one row per marker, so valid ids run from 0 to this count minus
// one.
int MarkerPoseSolver::MarkerCount() const {
    return impl_->dictionary->bytesList.rows;
}

// Gives the marker's inner cells row by row, true for white, without the black border around them.
// An id outside the dictionary gives an empty grid.
std::vector<std::vector<bool>> MarkerPoseSolver::Bits(int id) const {
    if (id < 0 || id >= MarkerCount()) return {};
    const int n = impl_->dictionary->markerSize;
    cv::Mat bits =
        cv::aruco::Dictionary::getBitsFromByteList(impl_->dictionary->bytesList.rowRange(id, id + 1), n);
    std::vector<std::vector<bool>> out(n, std::vector<bool>(n));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) out[r][c] = bits.at<unsigned char>(r, c) != 0;
    return out;
}

std::vector<MarkerPoseSolver::Detection> MarkerPoseSolver::Detect(const std::uint8_t* gray, int width,
                                                                  int height) const {
    std::vector<Detection> out;
    if (!gray || width <= 0 || height <= 0) return out;
    // Wraps the caller's buffer without copying it, so it must hold width x height bytes without
    // row padding. The cast only satisfies the constructor; the pixels are just read.
    const cv::Mat image(height, width, CV_8UC1, const_cast<std::uint8_t*>(gray));
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    // Large pictures are searched at half size, a quarter of the work, and the corners found there
    // refined on the full picture, so the pose keeps the full picture's accuracy.
    const bool halve = width > kSearchWidth;
    if (halve) {
        cv::Mat small;
        cv::resize(image, small, cv::Size(width / 2, height / 2), 0, 0, cv::INTER_AREA);
        cv::aruco::detectMarkers(small, impl_->dictionary, corners, ids, impl_->coarse);
        // Measured from the real sizes because halving rounds down: a width of 1281 becomes 640, a
        // scale slightly above 2. At a scale of exactly 2, half-picture x 10 maps to 20.5.
        const double sx = double(width) / small.cols, sy = double(height) / small.rows;
        std::vector<cv::Point2f> all;
        for (auto& quad : corners)
            for (cv::Point2f& p : quad) {
                // Pixel centres: pixel i of the half picture covers full pixels 2i and 2i + 1.
                p = {float((p.x + 0.5) * sx - 0.5), float((p.y + 0.5) * sy - 0.5)};
                all.push_back(p);
            }
        if (!all.empty()) {
            // Searches 5 pixels to each side of the scaled corner, enough to absorb the half
            // picture's coarseness, and stops after 30 rounds or once a step is below 0.01 pixels.
            cv::cornerSubPix(image, all, cv::Size(5, 5), cv::Size(-1, -1),
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01));
            // The corners were flattened in this same order, so one running index returns each to
            // its quad.
            std::size_t k = 0;
            for (auto& quad : corners)
                for (cv::Point2f& p : quad) p = all[k++];
        }
    } else {
        cv::aruco::detectMarkers(image, impl_->dictionary, corners, ids, impl_->parameters);
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        Detection d;
        d.id = ids[i];
        // Corner order is kept as detected, because Solve pairs corner k here with corner k of the
        // marker's geometry.
        for (int k = 0; k < 4; ++k) d.corners[k] = {corners[i][k].x, corners[i][k].y};
        out.push_back(d);
    }
    return out;
}

// Fits one rigid pose to the corners of all matched markers together, so two markers give eight
// point pairs. Detections with ids outside the target are ignored. The intrinsics must describe
// the picture size the corners were measured in.
std::optional<MarkerPoseSolver::Solution> MarkerPoseSolver::Solve(const std::vector<Detection>& detections,
                                                                  const std::vector<ArMarker>& markers,
                                                                  const CameraIntrinsics& camera) {
    std::vector<cv::Point3d> object;
    std::vector<cv::Point2d> image;
    int used = 0;
    for (const ArMarker& m : markers)
        for (const Detection& d : detections) {
            if (d.id != m.id) continue;
            const std::vector<Vector3> corners = m.Corners();
            for (int k = 0; k < 4; ++k) {
                object.push_back(ToCv(corners[k]));
                image.emplace_back(d.corners[k].x, d.corners[k].y);
            }
            ++used;
            break;  // one sighting per marker: a second copy in view would only confuse the fit
        }
    if (used == 0) return std::nullopt;
    const cv::Matx33d k(camera.fx, 0, camera.cx, 0, camera.fy, camera.cy, 0, 0, 1);
    // An empty matrix tells OpenCV that the lens has no distortion.
    const cv::Mat distortion = camera.distortion.empty() ? cv::Mat() : cv::Mat(camera.distortion, true);
    cv::Mat rvec, tvec;
    bool solved = false;
    try {
        // IPPE works only on flat point sets, which includes any single flat marker; SQPNP also
        // handles markers spread over several faces.
        const int method = Coplanar(object) ? cv::SOLVEPNP_IPPE : cv::SOLVEPNP_SQPNP;
        solved = cv::solvePnP(object, image, k, distortion, rvec, tvec, false, method);
        // Starts from the solver's answer and adjusts it to reduce the remaining pixel error.
        if (solved) cv::solvePnPRefineLM(object, image, k, distortion, rvec, tvec);
    } catch (const cv::Exception&) {
        solved = false;
    }
    // The order matters: the translation is read only once it is known to exist. A depth of zero
    // or less would put the target's origin at or behind the camera.
    if (!solved || tvec.empty() || tvec.at<double>(2) <= 0) return std::nullopt;
    std::vector<cv::Point2d> reprojected;
    cv::projectPoints(object, rvec, tvec, k, distortion, reprojected);
    // Mean distance in pixels between seen and predicted corners: distances of 1, 1, 2 and 4 give
    // 2.
    double error = 0;
    for (std::size_t i = 0; i < image.size(); ++i) error += cv::norm(image[i] - reprojected[i]);
    error /= double(image.size());
    // Written as a negated comparison so that a NaN error is rejected too.
    if (!(error <= kMaxReprojectionPixels)) return std::nullopt;

    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    // Flip y on both sides: S R S is the same rotation seen in the engine's axes.
    const cv::Matx33d s(1, 0, 0, 0, -1, 0, 0, 0, 1);
    Solution out;
    // Entries with exactly one y index change sign: a +90 degree matrix about z becomes the -90
    // degree one, while a turn about y stays as it is.
    out.pose.rotation = FromMatrix(s * r * s);
    // The position needs the same flip, so (0.1, 0.2, 1) becomes (0.1, -0.2, 1).
    out.pose.position = {float(tvec.at<double>(0)), float(-tvec.at<double>(1)), float(tvec.at<double>(2))};
    out.markers = used;
    out.reprojectionPixels = error;
    return out;
}
