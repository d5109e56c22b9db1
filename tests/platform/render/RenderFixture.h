#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/Device.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "render/FontSystem.h"
#include "render/RenderSurface.h"
#include "render/Renderer.h"
#include "ui/Canvas.h"
#include "ui/EventSystem.h"
#include "ui/Image.h"
#include "ui/RectTransform.h"
#include "ui/TextMeasurer.h"

// Helpers of the renderer tests: a headless renderer over an offscreen surface, wired as a front
// end wires it (fonts, text measuring, the UI screen size, an event system), on a manual clock over
// a scene with one portrait canvas (1080 x 1920 shown at 540 x 960, so one canvas unit is half a
// pixel), and pixel probes on what it draws.
namespace rendertest {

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

// A renderer on an offscreen surface, with the process-wide pieces the widgets measure and lay out
// with; they are put back when it goes.
class HeadlessView {
public:
    HeadlessView() = default;
    ~HeadlessView() {
        if (open_) {
            TextMeasurer::Set(nullptr);
            Screen::ResetSize();
        }
        renderer_.reset();
        events_.reset();
        surface_.reset();
    }
    HeadlessView(const HeadlessView&) = delete;
    HeadlessView& operator=(const HeadlessView&) = delete;

    // The reason when the fonts, the surface or the shaders fail.
    Result<void> Open(int width, int height) {
        fonts_ = std::make_shared<FontSystem>();
        if (!fonts_->ok()) return Fail(fonts_->error());
        FX_TRY_ASSIGN(surface_, RenderSurface::CreateOffscreen(width, height));
        renderer_ = std::make_unique<Renderer>(*surface_, fonts_);
        FX_TRY(renderer_->Init());
        events_ = std::make_unique<EventSystem>();
        TextMeasurer::Set(std::make_shared<PangoTextMeasurer>(fonts_));
        Screen::SetSize(static_cast<float>(width), static_cast<float>(height));
        open_ = true;
        return Result<void>::Ok();
    }

    // Draws what is shown now.
    void Capture(Texture2D& pixels) { renderer_->Render(true, &pixels); }

    RenderSurface& surface() { return *surface_; }
    Renderer& renderer() { return *renderer_; }
    EventSystem& events() { return *events_; }

private:
    std::shared_ptr<FontSystem> fonts_;
    std::unique_ptr<RenderSurface> surface_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<EventSystem> events_;
    bool open_ = false;
};

// What the renderer's and the front end's tests share: an engine on a manual clock, a scene with one
// portrait canvas (1080 x 1920 units) and boxes placed on it, and a picture of what is shown, taken
// by whatever draws it (Capture).
class CanvasSceneTest : public ::testing::Test {
protected:
    void MakeCanvas() {
        scene = &engine.CreateScene("Test");
        canvasObject = GameObject::Create("Canvas", *scene);
        canvas = canvasObject->AddComponent<Canvas>();
        canvas->referenceResolution = {1080, 1920};
    }
    void UnloadScenes() {
        for (Scene* s : engine.LoadedScenes())
            if (s != &engine.persistentScene()) engine.UnloadSceneImmediate(s);
    }
    // Draws what is shown now into `pixels`.
    virtual void Capture(Texture2D& pixels) = 0;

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
        Capture(t);
        return t;
    }

    Engine engine{std::make_unique<ManualClock>()};
    Scene* scene = nullptr;
    GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
};

class RenderTest : public CanvasSceneTest {
protected:
    void SetUp() override {
        display = std::make_unique<HeadlessView>();
        auto opened = display->Open(540, 960);
        ASSERT_TRUE(opened) << opened.ErrorText();
        MakeCanvas();
    }
    void TearDown() override {
        UnloadScenes();
        display.reset();
    }
    void Capture(Texture2D& pixels) override { display->Capture(pixels); }

    std::unique_ptr<HeadlessView> display;
};

}  // namespace rendertest
