#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/Device.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/EventSystem.h"
#include "ui/Image.h"
#include "ui/RectMask2D.h"
#include "ui/RectTransform.h"
#include "ui/ScrollRect.h"
#include "ui/TextMeasurer.h"

// A manual-clock engine with one scene holding a portrait canvas of 1000 x 2000 canvas units,
// laid out at scale 1 (no screen size set), so screen pixels equal canvas units.
class UiTest : public ::testing::Test {
protected:
    UiTest() {
        Screen::ResetSize();
        TextMeasurer::Set(nullptr);
        canvasObject = GameObject::Create("Canvas", scene);
        canvas = canvasObject->AddComponent<Canvas>();
        canvas->referenceResolution = {1000, 2000};
        canvasRect = canvasObject->GetComponent<RectTransform>();
    }
    ~UiTest() override { Screen::ResetSize(); }

    // A UI object under `parent` (the canvas by default) with point anchors at `anchor`, its pivot
    // at the centre, at `pos` with `size`.
    RectTransform* Make(const std::string& name, Vector2 pos, Vector2 size, GameObject* parent = nullptr,
                        Vector2 anchor = {0.5f, 0.5f}) {
        GameObject* go = GameObject::Create(name, parent ? parent : canvasObject);
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = anchor;
        rt->anchorMax = anchor;
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        return rt;
    }
    // A UI object filling its parent.
    RectTransform* Fill(const std::string& name, GameObject* parent = nullptr) {
        GameObject* go = GameObject::Create(name, parent ? parent : canvasObject);
        auto* rt = go->AddComponent<RectTransform>();
        rt->Stretch();
        return rt;
    }

    // An object with an Image (a raycast target) at `pos` with `size` under `parent`.
    Image* Box(const std::string& name, Vector2 pos, Vector2 size, GameObject* parent = nullptr) {
        RectTransform* rt = Make(name, pos, size, parent);
        return rt->gameObject()->AddComponent<Image>();
    }
    // A button (Image + Button) that counts its clicks in `clicks`.
    Button* MakeButton(const std::string& name, Vector2 pos, Vector2 size, int* clicks,
                       GameObject* parent = nullptr) {
        Image* img = Box(name, pos, size, parent);
        auto* b = img->gameObject()->AddComponent<Button>();
        if (clicks) b->onClick.AddListener([clicks] { ++*clicks; });
        return b;
    }
    GameObject* Find(const std::string& path) const { return canvasObject->Find(path); }
    Vector2 Centre(const Component* c) const {
        return c->GetComponent<RectTransform>()->screenRect().center();
    }

    // A vertical scroll view: `root` (Image + ScrollRect) with a clipping viewport filling it and
    // a top-anchored content of `contentHeight` spanning the viewport's width.
    struct ScrollView {
        ScrollRect* scroll;
        RectTransform* viewport;
        RectTransform* content;
    };
    ScrollView MakeScrollView(const std::string& name, Vector2 pos, Vector2 viewSize, float contentHeight,
                              GameObject* parent = nullptr) {
        Image* bg = Box(name, pos, viewSize, parent);
        auto* scroll = bg->gameObject()->AddComponent<ScrollRect>();
        RectTransform* viewport = Fill("Viewport", bg->gameObject());
        viewport->gameObject()->AddComponent<RectMask2D>();
        GameObject* contentObject = GameObject::Create("Content", viewport->gameObject());
        auto* content = contentObject->AddComponent<RectTransform>();
        content->anchorMin = {0, 1};
        content->anchorMax = {1, 1};
        content->pivot = {0.5f, 1};
        content->sizeDelta = {0, contentHeight};
        scroll->content = content;
        scroll->viewport = viewport;
        scroll->horizontal = false;
        return {scroll, viewport, content};
    }

    Engine engine{std::make_unique<ManualClock>()};
    Scene& scene = engine.CreateScene("Test");
    GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
    RectTransform* canvasRect = nullptr;
};

inline void ExpectRectNear(const Rect& actual, const Rect& expected, float tol = 0.01f) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.width, expected.width, tol);
    EXPECT_NEAR(actual.height, expected.height, tol);
}

inline void ExpectVecNear(Vector2 actual, Vector2 expected, float tol = 0.01f) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
}
