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
#include "ui/Canvas.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"

// Helpers of the front-end tests: a headless front end on a manual clock over a scene with one
// portrait canvas (1080 x 1920 shown at 540 x 960, so one canvas unit is half a pixel), and pixel
// probes on what it draws.
namespace desktoptest {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

inline Rgba PixelAt(const Texture2D& t, int x, int y) {
    std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width()) + static_cast<std::size_t>(x)) * 4;
    const auto& p = t.pixels();
    return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

inline bool IsRed(Rgba p) {
    return p.r > 200 && p.g < 60 && p.b < 60;
}
inline bool Near(Rgba p, Rgba q, int tolerance = 6) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance &&
           std::abs(p.b - q.b) <= tolerance;
}
inline Rgba ToRgba(Color c) {
    return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
            static_cast<int>(std::lround(c.b * 255)), static_cast<int>(std::lround(c.a * 255))};
}

// Pixels of `t` inside the pixel rect [x0, x1) x [y0, y1) for which `pred` holds.
inline int Count(const Texture2D& t, int x0, int y0, int x1, int y1, const std::function<bool(Rgba)>& pred) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(t.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(t.width(), x1); ++x)
            if (pred(PixelAt(t, x, y))) ++n;
    return n;
}
// The same outside that rect.
inline int CountOutside(const Texture2D& t, int x0, int y0, int x1, int y1,
                        const std::function<bool(Rgba)>& pred) {
    return Count(t, 0, 0, t.width(), t.height(), pred) - Count(t, x0, y0, x1, y1, pred);
}

class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrontEnd::Options o;
        o.headless = true;
        frontEnd = std::make_unique<FrontEnd>(engine, o);
        std::string error;
        ASSERT_TRUE(frontEnd->Open(&error)) << error;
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
