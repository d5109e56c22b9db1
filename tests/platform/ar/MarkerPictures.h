#pragma once

// Pictures of a marker sheet seen by a camera at a known pose, for the camera tracker's tests and
// benchmark: the sheet is drawn flat with OpenCV's marker images and warped by the homography of a
// pinhole camera.

#include <cmath>
#include <opencv2/aruco.hpp>
#include <opencv2/imgproc.hpp>
#include <set>
#include <string>
#include <vector>

#include "ar/ArDataSetFile.h"
#include "ar/ArTracker.h"
#include "ar/CameraIntrinsics.h"
#include "codec/Image.h"

namespace markerpictures {

// Four 50 mm markers near the corners of a machine's front face (z = -0.1, facing -z) of 0.30 x
// 0.20 m.
inline std::vector<ArMarker> FrontFaceMarkers(int firstId = 10) {
    std::vector<ArMarker> out;
    const float xs[] = {-0.12f, 0.12f, 0.12f, -0.12f}, ys[] = {0.07f, 0.07f, -0.07f, -0.07f};
    for (int k = 0; k < 4; ++k) {
        ArMarker m;
        m.id = firstId + k;
        m.size = 0.05f;
        m.position = {xs[k], ys[k], -0.1f};
        out.push_back(m);
    }
    return out;
}

inline std::string DataSetJson(const std::string& target, const std::vector<ArMarker>& markers) {
    std::string list;
    for (const ArMarker& m : markers) {
        if (!list.empty()) list += ",";
        auto v = [](Vector3 p) {
            return "[" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + "]";
        };
        list += "{\"id\":" + std::to_string(m.id) + ",\"size\":" + std::to_string(m.size) +
                ",\"position\":" + v(m.position) + ",\"right\":" + v(m.right) + ",\"up\":" + v(m.up) + "}";
    }
    return "{\"target\":\"" + target +
           "\",\"parts\":[{\"name\":\"Front\",\"position\":[0,0,0],\"size\":[0.3,0.2,0.2]}],"
           "\"markerDictionary\":\"DICT_4X4_250\",\"markers\":[" +
           list + "]}";
}

// The flat sheet holding coplanar markers (all with the first one's right and up), `scale` pixels
// per metre, with the markers in `covered` painted over.
struct Sheet {
    cv::Mat pixels;
    Vector3 origin;  // the target point at the sheet's centre
    Vector3 right, up;
    double scale = 0;
};

inline Sheet DrawSheet(const std::vector<ArMarker>& markers, double widthMetres, double heightMetres,
                       double scale, const std::set<int>& covered = {}) {
    Sheet s;
    s.scale = scale;
    s.right = markers.front().right;
    s.up = markers.front().up;
    // The sheet's centre: the markers' middle, in their plane.
    Vector3 sum;
    for (const ArMarker& m : markers) sum = sum + m.position;
    s.origin = sum * (1.0f / float(markers.size()));
    const int w = int(std::lround(widthMetres * scale)), h = int(std::lround(heightMetres * scale));
    s.pixels = cv::Mat(h, w, CV_8UC1, cv::Scalar(235));
    auto dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_250);
    for (const ArMarker& m : markers) {
        const Vector3 d = m.position - s.origin;
        const double x = Vector3::Dot(d, s.right), y = Vector3::Dot(d, s.up);
        const int side = int(std::lround(m.size * scale));
        const int left = int(std::lround((x + widthMetres / 2) * scale - side / 2.0));
        const int top = int(std::lround((heightMetres / 2 - y) * scale - side / 2.0));
        cv::Rect where(left, top, side, side);
        if (covered.count(m.id)) {
            // A hand or a tool over it: something dark but no marker.
            cv::rectangle(s.pixels, where, cv::Scalar(60), cv::FILLED);
            continue;
        }
        cv::Mat marker;
        cv::aruco::drawMarker(dictionary, m.id, side, marker, 1);
        marker.copyTo(s.pixels(where));
    }
    return s;
}

// The sheet as a camera with intrinsics `k` sees it with the target at `pose` (camera axes), on a
// grey background, `width` x `height`.
inline cv::Mat SeeSheet(const Sheet& s, const CameraIntrinsics& k, const TrackedPose& pose) {
    // Sheet pixel (i, j, 1) -> target point -> camera point (engine axes) -> OpenCV axes (y down).
    const double inv = 1.0 / s.scale;
    const double w = s.pixels.cols * inv, h = s.pixels.rows * inv;
    const Vector3 a1 = s.right * float(inv), a2 = s.up * float(-inv);
    const Vector3 a3 = s.origin + s.right * float(0.5 * inv - w / 2) + s.up * float(h / 2 - 0.5 * inv);
    const Vector3 c1 = pose.rotation * a1, c2 = pose.rotation * a2, c3 = pose.rotation * a3 + pose.position;
    const cv::Matx33d m(c1.x, c2.x, c3.x, -c1.y, -c2.y, -c3.y, c1.z, c2.z, c3.z);
    const cv::Matx33d kk(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
    cv::Mat out;
    cv::warpPerspective(s.pixels, out, cv::Mat(kk * m), cv::Size(k.width, k.height), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(110));
    return out;
}

// Grey levels as a PNG (the file camera opens it like any clip).
inline std::string Png(const cv::Mat& gray) {
    std::vector<std::uint8_t> rgba(std::size_t(gray.cols) * gray.rows * 4);
    for (int y = 0; y < gray.rows; ++y)
        for (int x = 0; x < gray.cols; ++x) {
            std::uint8_t v = gray.at<std::uint8_t>(y, x);
            std::uint8_t* p = &rgba[(std::size_t(y) * gray.cols + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return ImageCodec::EncodePng(gray.cols, gray.rows, rgba);
}

// The pose (camera axes) at which a camera `distance` ahead of the markers' middle looks straight at
// the face they lie on, upright, then turned by `turn`.
inline TrackedPose FacingPose(const std::vector<ArMarker>& markers, float distance, Quaternion turn = {}) {
    const Vector3 r = markers.front().right, u = markers.front().up, out = Vector3::Cross(u, r);
    // Rows of the rotation: the face's right becomes +x, its up +y, and into the face +z.
    const double m[3][3] = {{r.x, r.y, r.z}, {u.x, u.y, u.z}, {-out.x, -out.y, -out.z}};
    double x, y, z, w;
    const double trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        w = 0.25 * s, x = (m[2][1] - m[1][2]) / s, y = (m[0][2] - m[2][0]) / s, z = (m[1][0] - m[0][1]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2;
        w = (m[2][1] - m[1][2]) / s, x = 0.25 * s, y = (m[0][1] + m[1][0]) / s, z = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2;
        w = (m[0][2] - m[2][0]) / s, x = (m[0][1] + m[1][0]) / s, y = 0.25 * s, z = (m[1][2] + m[2][1]) / s;
    } else {
        const double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2;
        w = (m[1][0] - m[0][1]) / s, x = (m[0][2] + m[2][0]) / s, y = (m[1][2] + m[2][1]) / s, z = 0.25 * s;
    }
    Vector3 centre;
    for (const ArMarker& mk : markers) centre = centre + mk.position;
    centre = centre * (1.0f / float(markers.size()));
    const Quaternion rotation = turn * Quaternion{float(x), float(y), float(z), float(w)};
    return {Vector3{0, 0, distance} - rotation * centre, rotation};
}

// The sheet of coplanar markers, just large enough to hold them all with a margin.
inline Sheet DrawSheetAround(const std::vector<ArMarker>& markers, double scale) {
    Vector3 centre;
    for (const ArMarker& m : markers) centre = centre + m.position;
    centre = centre * (1.0f / float(markers.size()));
    double w = 0, h = 0;
    for (const ArMarker& m : markers) {
        w = std::max(w, 2 * std::abs(double(Vector3::Dot(m.position - centre, m.right))) + 2 * m.size);
        h = std::max(h, 2 * std::abs(double(Vector3::Dot(m.position - centre, m.up))) + 2 * m.size);
    }
    return DrawSheet(markers, w, h, scale);
}

inline float AngleDegrees(Quaternion a, Quaternion b) {
    const float dot = std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2 * std::acos(std::min(1.0f, dot)) * 180.0f / 3.14159265f;
}

}  // namespace markerpictures
