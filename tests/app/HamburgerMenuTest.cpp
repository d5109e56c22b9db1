// The slide-in menu of the main scene: the box's right edge slides between -W and -325 in 0.2 s.

#include <gtest/gtest.h>

#include <string>

#include "AppTestEnv.h"
#include "app/PanelManager_Main.h"
#include "engine/Engine.h"
#include "ui/RectTransform.h"

using namespace apptest;

namespace {

const std::string kMenu = kCanvas + "HamburgerMenuPanel";
const std::string kContent = kMenu + "/HamburgerBox/HamburgerContent";
constexpr float kWidth = 1080;  // the portrait canvas at its reference size
constexpr float kOpenEdge = -325;

class HamburgerMenuTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (HasFatalFailure()) return;
        StartAndWaitFor(MainPanelEnum::WelcomePanel);
    }
    PanelManager_Main& panels() { return *PanelManager_Main::Instance; }
    float RightEdge() const {
        return driver->Find(kMenu + "/HamburgerBox")->GetComponent<RectTransform>()->offsetMax().x;
    }
    RectTransform& Box() const {
        return *driver->Find(kMenu + "/HamburgerBox")->GetComponent<RectTransform>();
    }
    // Runs frames while the slide lasts, checking the content stays hidden and the edge moves one
    // way; returns the frames it took.
    int SlideFrames(bool opening) {
        int frames = 0;
        float last = RightEdge();
        while (panels().hamburgerRoutine.running() && frames < 100) {
            EXPECT_FALSE(driver->IsShown(kContent)) << "frame " << frames;
            env->Frames(1);
            ++frames;
            float now = RightEdge();
            if (opening)
                EXPECT_GE(now, last);
            else
                EXPECT_LE(now, last);
            last = now;
        }
        return frames;
    }
};

TEST_F(HamburgerMenuTest, OpeningSlidesFromTheLeftEdgeAndShowsTheContentWhenItStops) {
    panels().Open_HamburgerMenu();
    EXPECT_TRUE(driver->IsShown(kMenu));
    EXPECT_FALSE(driver->IsShown(kContent));
    EXPECT_FLOAT_EQ(RightEdge(), -kWidth);
    // Only the right edge moves.
    EXPECT_FLOAT_EQ(Box().offsetMin().x, 0);
    EXPECT_FLOAT_EQ(Box().offsetMin().y, 0);
    EXPECT_FLOAT_EQ(Box().offsetMax().y, 0);

    int frames = SlideFrames(true);
    // 0.2 s at 60 frames a second.
    EXPECT_GE(frames, 12);
    EXPECT_LE(frames, 14);
    EXPECT_TRUE(driver->IsShown(kContent));
    EXPECT_TRUE(driver->IsShown(kMenu));
    EXPECT_GT(RightEdge(), -kWidth + 0.9f * (kWidth + kOpenEdge));
    EXPECT_LE(RightEdge(), kOpenEdge);
    EXPECT_FLOAT_EQ(Box().offsetMin().x, 0);
}

TEST_F(HamburgerMenuTest, ASlideCutShortByALongFrameStillEndsAtItsEdge) {
    // Frames of these lengths: one long first frame, a long frame in the middle, or steady frames.
    const struct {
        const char* what;
        double first, rest;
    } cases[] = {{"a long first frame", 0.5, 1 / 60.0},
                 {"a long frame mid-way", 1 / 60.0, 0.15},
                 {"steady frames", 1 / 60.0, 1 / 60.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        panels().Open_HamburgerMenu();
        env->engine().Step(c.first);
        for (int i = 0; i < 30 && panels().hamburgerRoutine.running(); ++i) env->engine().Step(c.rest);
        EXPECT_FALSE(panels().hamburgerRoutine.running());
        EXPECT_TRUE(driver->IsShown(kContent));
        EXPECT_FLOAT_EQ(RightEdge(), kOpenEdge) << "the open box reaches its edge";

        panels().Close_HamburgerMenu();
        env->engine().Step(c.first);
        for (int i = 0; i < 30 && panels().hamburgerRoutine.running(); ++i) env->engine().Step(c.rest);
        EXPECT_FALSE(driver->IsShown(kMenu));
        EXPECT_FLOAT_EQ(RightEdge(), -kWidth);
    }
}

TEST_F(HamburgerMenuTest, OpeningAgainRestartsFromTheOpeningStart) {
    panels().Open_HamburgerMenu();
    env->Frames(6);
    ASSERT_GT(RightEdge(), -kWidth + 100);
    ASSERT_TRUE(panels().hamburgerRoutine.running());

    panels().Open_HamburgerMenu();
    EXPECT_FLOAT_EQ(RightEdge(), -kWidth);
    EXPECT_FALSE(driver->IsShown(kContent));
    // A whole new slide: not done when the first would have been.
    env->Frames(8);
    EXPECT_FALSE(driver->IsShown(kContent));
    EXPECT_TRUE(panels().hamburgerRoutine.running());
    SlideFrames(true);
    EXPECT_TRUE(driver->IsShown(kContent));
}

TEST_F(HamburgerMenuTest, ClosingSlidesBackAndHidesTheContainer) {
    panels().Open_HamburgerMenu();
    SlideFrames(true);
    ASSERT_TRUE(driver->IsShown(kContent));

    // A tap beside the box closes it.
    ASSERT_TRUE(driver->Tap(kMenu + "/Close_HamburgerMenu", {0.95f, 0.5f}));
    EXPECT_FALSE(driver->IsShown(kContent));
    EXPECT_TRUE(driver->IsShown(kMenu));
    EXPECT_FLOAT_EQ(RightEdge(), kOpenEdge);
    SlideFrames(false);
    EXPECT_FALSE(driver->IsShown(kMenu));
    EXPECT_LT(RightEdge(), kOpenEdge - 0.9f * (kWidth + kOpenEdge));
    EXPECT_FALSE(panels().hamburgerRoutine.running());
}

TEST_F(HamburgerMenuTest, ClosingWhileOpeningStopsTheOpeningSlide) {
    panels().Open_HamburgerMenu();
    env->Frames(4);
    panels().Close_HamburgerMenu();
    EXPECT_FLOAT_EQ(RightEdge(), kOpenEdge);
    SlideFrames(false);
    EXPECT_FALSE(driver->IsShown(kMenu));
    // The stopped opening slide never completes afterwards.
    env->Frames(30);
    EXPECT_FALSE(driver->IsShown(kMenu));
}

}  // namespace
