#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DesktopFixture.h"
#include "device/Device.h"
#include "render/RenderSurface.h"

// The front end keeps its surface the size of the device's screen in its orientation, and the
// window fits the display.
namespace desktoptest {
namespace {

const Color kRed{1, 0, 0, 1};

using WindowSizeTest = FrontEndTest;

TEST_F(WindowSizeTest, PortraitAndLandscapeSurfaceSizes) {
    EXPECT_EQ(frontEnd->surface().width(), 540);
    EXPECT_EQ(frontEnd->surface().height(), 960);
    EXPECT_EQ(Screen::size(), (Vector2{540, 960}));
    ColourBox("Red", nullptr, 0, 0, 1080, 1920, kRed);
    Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
    EXPECT_EQ(frontEnd->surface().width(), 960);
    EXPECT_EQ(frontEnd->surface().height(), 540);
    EXPECT_EQ(Screen::size(), (Vector2{960, 540}));
    canvas->referenceResolution = {1920, 1080};
    Texture2D t = Shot();
    ASSERT_EQ(t.width(), 960);
    ASSERT_EQ(t.height(), 540);
    // A 1080 x 1920 box on a landscape canvas scaled by 0.5 covers 540 pixels across.
    EXPECT_EQ(Count(t, 0, 0, 960, 540, IsRed), 540 * 540);
    Screen::SetOrientation(ScreenOrientation::Portrait);
    EXPECT_EQ(Shot().width(), 540);
}

TEST(WindowSize, TheDisplayScaleFollowsTheDpiInQuarterSteps) {
    const struct {
        float dpi, scale;
    } cases[] = {{96, 1},     {100, 1}, {120, 1.25f}, {144, 1.5f}, {192, 2}, {288, 3},
                 {72, 0.75f}, {0, 1},   {-5, 1},      {20, 1},     {5000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi");
        EXPECT_FLOAT_EQ(FrontEnd::DisplayScale(c.dpi), c.scale);
    }
}

// The window for every work area from a small phone-sized screen to a large desktop, at 96, 144
// and 192 dpi, in both orientations: it fits the work area less its frame, it is the style guide's
// size when there is room, and the text keeps its size in points unless the canvas would get too
// small for the panels.
TEST(WindowSize, TheWindowFitsTheWorkAreaAndKeepsTextAtItsSizeInPoints) {
    const int areas[][2] = {{360, 640},  {640, 360},   {800, 600},   {1280, 800},  {1366, 768},
                            {768, 1366}, {1920, 1080}, {2560, 1600}, {3840, 2160}, {1600, 2560}};
    const float dpis[] = {96, 144, 192};
    for (float dpi : dpis)
        for (const auto& area : areas)
            for (ScreenOrientation o : {ScreenOrientation::Portrait, ScreenOrientation::LandscapeLeft}) {
                const bool portrait = o == ScreenOrientation::Portrait;
                SCOPED_TRACE(testing::Message() << area[0] << "x" << area[1] << " at " << dpi << " dpi, "
                                                << (portrait ? "portrait" : "landscape"));
                const float ds = FrontEnd::DisplayScale(dpi);
                const auto plan = FrontEnd::PlanWindow(area[0], area[1], dpi, o);
                const float wantW = (portrait ? 540 : 960) * ds, wantH = (portrait ? 960 : 540) * ds;
                EXPECT_LE(plan.width, area[0] - 16 * ds);
                EXPECT_LE(plan.height, area[1] - 48 * ds);
                EXPECT_LE(plan.width, wantW);
                EXPECT_LE(plan.height, wantH);
                if (wantW <= area[0] - 16 * ds) {
                    EXPECT_EQ(plan.width, wantW);
                }
                if (wantH <= area[1] - 48 * ds) {
                    EXPECT_EQ(plan.height, wantH);
                }
                // A caption (28 units) in points: 10.5 pt, the size of the 540-pixel window at 96 dpi.
                const float canvasW = plan.width / plan.scale, canvasH = plan.height / plan.scale;
                const float captionPoints = 28 * plan.scale * 72 / (96 * ds);
                const float refW = plan.width > plan.height ? 1920 : 1080;
                const float refH = plan.width > plan.height ? 1080 : 1920;
                const bool roomy = plan.width / (0.5f * ds) >= 0.7f * refW - 0.5f &&
                                   plan.height / (0.5f * ds) >= 0.7f * refH - 0.5f;
                if (roomy) {
                    EXPECT_NEAR(captionPoints, 10.5f, 1e-3);
                } else {
                    // Smaller only as far as keeps 70% of the reference on the tight side.
                    EXPECT_LT(captionPoints, 10.5f);
                    EXPECT_GE(canvasW, 0.7f * refW - 0.5f);
                    EXPECT_GE(canvasH, 0.7f * refH - 0.5f);
                    EXPECT_TRUE(std::abs(canvasW - 0.7f * refW) < 0.5f ||
                                std::abs(canvasH - 0.7f * refH) < 0.5f);
                }
            }
}

TEST(WindowSize, NamedScreens) {
    struct Case {
        const char* what;
        int areaW, areaH;
        float dpi;
        int width, height;
        float scale;
    };
    const Case cases[] = {
        // Text at its size, the window as tall as the screen allows (it used to shrink to 423 x 752
        // with 11-pixel captions).
        {"1280x800 laptop", 1280, 800, 96, 540, 752, 0.5f},
        {"full HD", 1920, 1080, 96, 540, 960, 0.5f},
        // Twice the pixels at twice the DPI, where the screen has the room.
        {"4K at 192 dpi", 3840, 2160, 192, 1080, 1920, 1.0f},
        {"2560x1600 at 192 dpi", 2560, 1600, 192, 1080, 1504, 1.0f},
        {"no work area known", 0, 0, 96, 540, 960, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto plan = FrontEnd::PlanWindow(c.areaW, c.areaH, c.dpi, ScreenOrientation::Portrait);
        EXPECT_EQ(plan.width, c.width);
        EXPECT_EQ(plan.height, c.height);
        EXPECT_FLOAT_EQ(plan.scale, c.scale);
    }
}

TEST(WindowSize, AResizedWindowKeepsItsScaleUntilTheCanvasGetsTooSmall) {
    const struct {
        float w, h, displayScale, scale;
    } cases[] = {
        {540, 960, 1, 0.5f},          {700, 1200, 1, 0.5f},
        {1600, 900, 1, 0.5f},         {540, 700, 1, 0.5f},
        {378, 672, 1, 0.5f},          {300, 960, 1, 300 / 756.0f},
        {540, 600, 1, 600 / 1344.0f}, {540, 470, 1, 540 / 1344.0f},
        {1080, 1920, 2, 1.0f},        {600, 1000, 2, 1000 / 1344.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at display scale " << c.displayScale);
        EXPECT_NEAR(FrontEnd::UiScaleFor(c.w, c.h, c.displayScale), c.scale, 1e-4);
    }
}

}  // namespace
}  // namespace desktoptest
