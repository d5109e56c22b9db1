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

class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrontEnd::Options o;
        o.headless = true;
        frontEnd = std::make_unique<FrontEnd>(engine, o);
        auto opened = frontEnd->Open();
        ASSERT_TRUE(opened) << opened.ErrorText();
        scene = &engine.CreateScene("Test");
        canvasObject = GameObject::Create("Canvas", *scene);
        canvas = canvasObject->AddComponent<Canvas>();
        canvas->referenceResolution = {1080, 1920};
    }
    void TearDown() override {
        for (Scene* s : engine.LoadedScenes())
            if (s != &engine.persistentScene()) engine.UnloadSceneImmediate(s);
        frontEnd.reset();
        // The simulated device is process-wide; the next test starts with it held upright.
        Input::SetAcceleration({0, -1, 0});
        Screen::SetOrientation(ScreenOrientation::Portrait);
    }

    // A UI object placed at canvas units from the canvas's top-left corner.
    GameObject* Box(const std::string& name, GameObject* parent, float x, float y, float w, float h) {
        GameObject* go = GameObject::Create(name, parent ? parent : canvasObject);
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = {0, 1};
        rt->pivot = {0, 1};
        rt->anchoredPosition = {x, -y};
        rt->sizeDelta = {w, h};
        return go;
    }
    Image* ColourBox(const std::string& name, GameObject* parent, float x, float y, float w, float h,
                     Color c) {
        auto* img = Box(name, parent, x, y, w, h)->AddComponent<Image>();
        img->color = c;
        return img;
    }
    Texture2D Shot() {
        Texture2D t;
        frontEnd->Capture(t);
        return t;
    }

    Engine engine{std::make_unique<ManualClock>()};
    std::unique_ptr<FrontEnd> frontEnd;
    Scene* scene = nullptr;
    GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
};

}  // namespace desktoptest
