/*
 * Works out how a canvas maps onto the screen, and whether and in what order it draws. A root
 * canvas answers for itself, while a nested one looks to the canvases above it. Scale and size are
 * computed afresh on each call from the fields and the current Screen state, so nothing here needs
 * refreshing after a resize.
 */
#include "ui/Canvas.h"

#include <cmath>

#include "device/Device.h"
#include "engine/GameObject.h"
#include "ui/RectTransform.h"

bool Canvas::isRootCanvas() const {
    GameObject* go = gameObject();
    if (!go) return false;
    GameObject* parent = go->parent();
    return !parent || !parent->GetComponent<RectTransform>();
}

Canvas* Canvas::rootCanvas() const {
    if (isRootCanvas()) return const_cast<Canvas*>(this);
    RectTransform* rt = rectTransform();
    return rt ? rt->rootCanvas() : nullptr;
}

Vector2 Canvas::screenSize() const {
    return Screen::hasSize() ? Screen::size() : referenceResolution;
}

float Canvas::scaleFactor() const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize)
        return constantScaleFactor > 0 ? constantScaleFactor : 1.0f;
    if (float dpiScale = Screen::uiScale(); dpiScale > 0) return dpiScale;
    Vector2 screen = screenSize();
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0)
        return 1.0f;
    // Blending logarithms lets opposite ratios cancel: twice the reference width and half its
    // height at match 0.5 give 1 + (-1 - 1) * 0.5 = 0, a scale of 1.
    float logW = std::log2(screen.x / referenceResolution.x);
    float logH = std::log2(screen.y / referenceResolution.y);
    float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(logW + (logH - logW) * match);
}

Vector2 Canvas::size() const {
    float s = scaleFactor();
    Vector2 screen = screenSize();
    return {screen.x / s, screen.y / s};
}

int Canvas::effectiveSortingOrder() const {
    if (isRootCanvas() || overrideSorting) return sortingOrder;
    GameObject* parent = gameObject() ? gameObject()->parent() : nullptr;
    Canvas* above = parent ? parent->GetComponentInParent<Canvas>() : nullptr;
    // Climbs until a root or an overriding canvas supplies the order.
    return above ? above->effectiveSortingOrder() : sortingOrder;
}

bool Canvas::isDrawing() const {
    if (!isActiveAndEnabled()) return false;
    if (isRootCanvas()) return true;
    GameObject* parent = gameObject()->parent();
    for (GameObject* g = parent; g; g = g->parent())
        if (auto* c = g->GetComponent<Canvas>()) return c->isDrawing();
    return true;
}

RectTransform* Canvas::rectTransform() const {
    return GetComponent<RectTransform>();
}

void Canvas::Awake() {
    if (!GetComponent<RectTransform>()) gameObject()->AddComponent<RectTransform>();
}
