/*
 * Builds, scales, reads and writes the pinhole description of a camera. The numbers come either
 * from a field of view or from a JSON calibration, which Read loads and Parse checks; Write stores
 * what ToJson produces, in the form Parse accepts. ScaledTo then fits a calibration to the size of
 * the pictures actually delivered, or fails when the shape differs. Failures are returned as a
 * Result with a text for the log.
 */
#include "ar/CameraIntrinsics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "storage/FileSystem.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr std::uint64_t kMaxFileBytes = 64 * 1024;
}  // namespace

CameraIntrinsics CameraIntrinsics::FromFieldOfView(int width, int height, double horizontalDegrees) {
    // The clamp keeps the tangent away from 0 and from its pole at 90 degrees. At 60 degrees and
    // 1280 pixels the focal length is 640 / tan(30) = 1108.5; fx and fy are equal because pixels
    // are taken as square.
    const double half = std::clamp(horizontalDegrees, 10.0, 170.0) * 0.5 * kPi / 180.0;
    CameraIntrinsics k;
    k.width = width;
    k.height = height;
    k.fx = k.fy = 0.5 * width / std::tan(half);
    k.cx = 0.5 * width;
    k.cy = 0.5 * height;
    return k;
}

Result<CameraIntrinsics> CameraIntrinsics::ScaledTo(int newWidth, int newHeight) const {
    if (newWidth == width && newHeight == height) return *this;
    if (width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0)
        return Fail("a camera of no size cannot be scaled");
    const double sx = double(newWidth) / width, sy = double(newHeight) / height;
    // Allows the two scales to differ by 1 percent, for sizes rounded to whole pixels. From
    // 1280x720, 854x480 passes (0.6672 and 0.6667), while 640x480 fails (0.5 and 0.667).
    if (std::abs(sx - sy) > 0.01 * sx)
        return Fail("the calibration is for " + std::to_string(width) + "x" + std::to_string(height) +
                    " pictures, the camera gives " + std::to_string(newWidth) + "x" +
                    std::to_string(newHeight));
    // The copy keeps the distortion as it is: its coefficients apply to coordinates already
    // divided by the focal length, so they do not depend on the picture size.
    CameraIntrinsics k = *this;
    k.width = newWidth;
    k.height = newHeight;
    k.fx *= sx;
    k.fy *= sy;
    // Pixel centres: a principal point at 639.5 of 1280 is at 319.25 of 640.
    k.cx = (cx + 0.5) * sx - 0.5;
    k.cy = (cy + 0.5) * sy - 0.5;
    return k;
}

double CameraIntrinsics::VerticalFieldOfView() const {
    // A camera without a focal length or height has no angle to compute, so a plain 60 degrees
    // stands in.
    if (fy <= 0 || height <= 0) return 60;
    return 2 * std::atan(0.5 * height / fy) * 180 / kPi;
}

Result<CameraIntrinsics> CameraIntrinsics::Parse(const std::string& text) {
    using Json = nlohmann::json;
    // With exceptions turned off, bad JSON comes back as a discarded value, which is tested next.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return Fail("the calibration is not a JSON object");
    CameraIntrinsics k;
    // False when the key is absent, is not a number or is not finite, so the callers below can
    // treat these alike.
    auto number = [&](const char* key, double& out) -> bool {
        auto it = j.find(key);
        if (it == j.end() || !it->is_number()) return false;
        out = it->get<double>();
        return std::isfinite(out);
    };
    double w = 0, h = 0;
    // The range is checked on the doubles, before the conversion to int, where a huge value would
    // not fit. A fraction is cut off: 1280.7 becomes 1280.
    if (!number("width", w) || !number("height", h) || w < 1 || h < 1 || w > 16384 || h > 16384)
        return Fail("the calibration needs a \"width\" and \"height\" of 1 to 16384 pixels");
    k.width = int(w);
    k.height = int(h);
    if (!number("fx", k.fx) || !number("fy", k.fy) || !number("cx", k.cx) || !number("cy", k.cy) ||
        k.fx <= 0 || k.fy <= 0)
        return Fail("the calibration needs \"fx\" and \"fy\" above 0 and \"cx\" and \"cy\"");
    if (auto d = j.find("distortion"); d != j.end()) {
        if (!d->is_array() || d->size() > 14)
            return Fail("the calibration's \"distortion\" is not a list of numbers");
        for (const Json& v : *d) {
            if (!v.is_number() || !std::isfinite(v.get<double>()))
                return Fail("the calibration's \"distortion\" is not a list of numbers");
            k.distortion.push_back(v.get<double>());
        }
    }
    // Optional, so the answer is ignored: without the key rms stays 0, which means unknown and
    // which ToJson leaves out.
    number("rms", k.rms);
    return k;
}

std::string CameraIntrinsics::ToJson() const {
    nlohmann::ordered_json j = {
        {"width", width}, {"height", height},        {"fx", fx}, {"fy", fy}, {"cx", cx},
        {"cy", cy},       {"distortion", distortion}};
    if (rms > 0) j["rms"] = rms;
    return j.dump(2) + "\n";
}

Result<CameraIntrinsics> CameraIntrinsics::Read(const std::string& path) {
    std::string why;
    auto bytes = FileSystem::ReadAllBytes(path, &why, kMaxFileBytes);
    if (!bytes) return Fail("no camera calibration at " + path + (why.empty() ? "" : ": " + why));
    return Parse(*bytes).Context(path);
}

Result<void> CameraIntrinsics::Write(const std::string& path) const {
    std::string why;
    // The data folder may not exist yet on a machine that has never run the app.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent folder, so there is nothing to create.
    if (!folder.empty() && !FileSystem::CreateDirectories(folder, &why))
        return Fail("cannot make the folder of the camera calibration " + folder.string() + ": " + why);
    if (!FileSystem::WriteAllBytes(path, ToJson(), &why))
        return Fail("cannot write the camera calibration to " + path + (why.empty() ? "" : ": " + why));
    return {};
}
