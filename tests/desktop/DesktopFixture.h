#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "desktop/FrontEnd.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "platform/render/RenderFixture.h"
#include "ui/Canvas.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"

// Helpers of the front-end tests: a headless front end on a manual clock over a scene with one
// portrait canvas (1080 x 1920 shown at 540 x 960, so one canvas unit is half a pixel), and the
// renderer tests' pixel probes on what it draws.
namespace desktoptest {

// The renderer tests' pixel probes.
using rendertest::Count;
using rendertest::CountOutside;
using rendertest::IsRed;
using rendertest::Near;
using rendertest::PixelAt;
using rendertest::Rgba;
using rendertest::ToRgba;

class FrontEndTest : public rendertest::CanvasSceneTest {
protected:
    void SetUp() override {
        FrontEnd::Options o;
        o.headless = true;
        frontEnd = std::make_unique<FrontEnd>(engine, o);
        auto opened = frontEnd->Open();
        ASSERT_TRUE(opened) << opened.ErrorText();
        MakeCanvas();
    }
    void TearDown() override {
        UnloadScenes();
        frontEnd.reset();
        // The simulated device is process-wide; the next test starts with it held upright.
        Input::SetAcceleration({0, -1, 0});
        Screen::SetOrientation(ScreenOrientation::Portrait);
    }
    void Capture(Texture2D& pixels) override { frontEnd->Capture(pixels); }

    std::unique_ptr<FrontEnd> frontEnd;
};

}  // namespace desktoptest
