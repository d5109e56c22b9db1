/*
 * Checks CameraIntrinsics without a camera: values from a field of view, scaling to another
 * picture size, and the JSON form in memory and on disk. Refused input must give an ErrorText
 * holding a telling phrase.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ar/CameraIntrinsics.h"
#include "support/TestSupport.h"

namespace {

TEST(CameraIntrinsics, DefaultFromTheFieldOfViewAndScaledCalibrations) {
    CameraIntrinsics k = CameraIntrinsics::FromFieldOfView(1280, 720, 60);
    // Half the width over the tangent of half of 60 degrees: 640 / tan(30) is about 1108.5.
    EXPECT_NEAR(k.fx, 640 / std::tan(3.14159265358979 / 6), 1e-6);
    EXPECT_EQ(k.fx, k.fy);
    EXPECT_EQ(k.cx, 640);
    EXPECT_EQ(k.cy, 360);
    // 60 degrees across 16:9 is about 35.98 degrees up and down.
    EXPECT_NEAR(k.VerticalFieldOfView(), 35.98, 0.01);

    // The middle in pixel-centre coordinates, (1280 - 1) / 2. Scaling has to keep the half pixel:
    // (639.5 + 0.5) / 2 - 0.5 = 319.5, where plain halving would give 319.75.
    k.cx = 639.5;
    k.cy = 359.5;
    auto half = k.ScaledTo(640, 360);
    ASSERT_TRUE(half) << half.ErrorText();
    EXPECT_NEAR(half->fx, k.fx / 2, 1e-9);
    EXPECT_NEAR(half->cx, 319.5, 1e-9);
    EXPECT_NEAR(half->cy, 179.5, 1e-9);
    // 4:3 is not the shape of 16:9, so no single scale fits and the size is refused; the message
    // names the calibrated one.
    auto other = k.ScaledTo(640, 480);
    ASSERT_FALSE(other);
    EXPECT_NE(other.ErrorText().find("1280x720"), std::string::npos) << other.ErrorText();
}

TEST(CameraIntrinsics, TheCalibrationFileRoundTripsAndBadOnesSayWhy) {
    CameraIntrinsics k = CameraIntrinsics::FromFieldOfView(1920, 1080, 70);
    k.distortion = {0.1, -0.2, 0.001, 0, 0.05};
    k.rms = 0.4;
    auto back = CameraIntrinsics::Parse(k.ToJson());
    ASSERT_TRUE(back) << back.ErrorText();
    EXPECT_EQ(back->width, 1920);
    // Compared exactly, so the JSON must carry enough digits to restore the same value.
    EXPECT_EQ(back->fx, k.fx);
    EXPECT_EQ(back->distortion, k.distortion);
    EXPECT_EQ(back->rms, 0.4);
    // Written into a data folder that does not exist yet, and read back.
    testsupport::TempDir dir;
    const std::string file = (dir / "new" / "data" / "camera-calibration.json").string();
    auto written = k.Write(file);
    ASSERT_TRUE(written) << written.ErrorText();
    auto read = CameraIntrinsics::Read(file);
    ASSERT_TRUE(read) << read.ErrorText();
    EXPECT_EQ(read->fx, k.fx);

    struct Case {
        const char* what;
        const char* json;
        const char* reason;
    } cases[] = {
        {"not JSON", "calibration", "not a JSON object"},
        {"no size", R"({"fx": 1, "fy": 1, "cx": 0, "cy": 0})", "width"},
        {"a zero focal length", R"({"width": 10, "height": 10, "fx": 0, "fy": 1, "cx": 0, "cy": 0})", "fx"},
        {"distortion of text", R"({"width": 10, "height": 10, "fx": 1, "fy": 1, "cx": 0, "cy": 0,
                                   "distortion": ["a"]})",
         "distortion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto parsed = CameraIntrinsics::Parse(c.json);
        ASSERT_FALSE(parsed);
        EXPECT_NE(parsed.ErrorText().find(c.reason), std::string::npos) << parsed.ErrorText();
    }
}

}  // namespace
