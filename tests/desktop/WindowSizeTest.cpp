#include <gtest/gtest.h>

#include <algorithm>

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

TEST(WindowSize, ShrinksToFitSmallDisplaysInBothOrientations) {
    struct Case {
        int w, h;
        float fit;
    };
    const Case cases[] = {
        {1920, 1080, 1.0f}, {1280, 1024, 1.0f}, {1366, 768, 0.75f}, {768, 1366, 0.75f}, {0, 0, 1.0f}};
    for (const auto& c : cases) {
        float fit = FrontEnd::FitToDisplay(c.w, c.h, 540, 960);
        EXPECT_NEAR(fit, c.fit, 1e-4) << c.w << "x" << c.h;
        if (c.w > 0) {
            EXPECT_LE(960 * fit, static_cast<float>(std::min(c.w, c.h)));  // the long side fits either way up
        }
    }
}

}  // namespace
}  // namespace desktoptest
