#include <gtest/gtest.h>

#include <limits>

#include "ui/AnimationCurve.h"

namespace {

struct CurvePoint {
    float t, expected;
};

TEST(AnimationCurveTest, EaseInOutIsTheSmoothStepBetweenItsEnds) {
    AnimationCurve c = AnimationCurve::EaseInOut(0, 0, 1, 1);
    // Flat tangents give 3t^2 - 2t^3; outside the keys the end values hold.
    const CurvePoint points[] = {{-1, 0},           {0, 0},       {0.1f, 0.028f},
                                 {0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f},
                                 {0.9f, 0.972f},    {1, 1},       {2, 1}};
    for (const auto& p : points) EXPECT_NEAR(c.Evaluate(p.t), p.expected, 1e-5f) << "t = " << p.t;
}

TEST(AnimationCurveTest, EaseInOutScalesToItsTimesAndValues) {
    AnimationCurve c = AnimationCurve::EaseInOut(1, -2, 3, 6);
    EXPECT_NEAR(c.Evaluate(1), -2, 1e-5f);
    EXPECT_NEAR(c.Evaluate(2), 2, 1e-5f);
    EXPECT_NEAR(c.Evaluate(1.5f), -2 + 8 * 0.15625f, 1e-5f);
    EXPECT_NEAR(c.Evaluate(3), 6, 1e-5f);
}

TEST(AnimationCurveTest, LinearAndConstantCurves) {
    AnimationCurve lin = AnimationCurve::Linear(0, 10, 2, 20);
    for (float t : {0.0f, 0.3f, 1.0f, 1.7f, 2.0f}) EXPECT_NEAR(lin.Evaluate(t), 10 + 5 * t, 1e-4f);
    EXPECT_NEAR(lin.Evaluate(5), 20, 1e-5f);
    AnimationCurve flat = AnimationCurve::Constant(0, 1, 0.4f);
    EXPECT_NEAR(flat.Evaluate(0.5f), 0.4f, 1e-6f);
    AnimationCurve point = AnimationCurve::EaseInOut(1, 3, 1, 9);
    EXPECT_EQ(point.length(), 1);
    EXPECT_EQ(point.Evaluate(0), 3);
    EXPECT_EQ(AnimationCurve().Evaluate(0.5f), 0);
}

TEST(AnimationCurveTest, KeysSortByTimeAndTangentsShapeSegments) {
    AnimationCurve c;
    EXPECT_EQ(c.AddKey(Keyframe{1, 1, 0, 0}), 0);
    EXPECT_EQ(c.AddKey(Keyframe{0, 0, 0, 2}), 0);
    EXPECT_EQ(c.AddKey(0.5f, 7), 1);
    EXPECT_EQ(c.AddKey(0.5f, 8), -1);  // one key per time
    c.RemoveKey(1);
    ASSERT_EQ(c.length(), 2);
    // Out-tangent 2 at 0, in-tangent 0 at 1: h10 * 2 adds to the smooth step.
    EXPECT_NEAR(c.Evaluate(0.5f), 0.5f + 0.125f * 2, 1e-5f);

    // A curve read from a file may list keys out of order.
    AnimationCurve unordered;
    unordered.SetKeys({Keyframe{1, 1, 0, 0}, Keyframe{0, 0, 0, 0}});
    EXPECT_NEAR(unordered.Evaluate(0.5f), 0.5f, 1e-5f);

    // An infinite tangent makes a step.
    float inf = std::numeric_limits<float>::infinity();
    AnimationCurve step({Keyframe{0, 0, 0, inf}, Keyframe{1, 1, 0, 0}});
    EXPECT_EQ(step.Evaluate(0.99f), 0);
    EXPECT_EQ(step.Evaluate(1), 1);
}

}  // namespace
