#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math.h"

// An RGBA8 picture in memory, top row first. Renderers upload it again whenever `version` changes,
// so every writer calls Apply() after changing the pixels.
class Texture2D {
public:
    Texture2D() = default;
    Texture2D(int width, int height) { Resize(width, height); }

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    std::vector<std::uint8_t>& mutablePixels() { return pixels_; }
    std::uint64_t version() const { return version_; }

    // Resizes to w x h and clears to transparent black.
    void Resize(int w, int h) {
        width_ = w < 0 ? 0 : w;
        height_ = h < 0 ? 0 : h;
        pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
        ++version_;
    }
    void SetPixels(int w, int h, std::vector<std::uint8_t> rgba) {
        width_ = w;
        height_ = h;
        pixels_ = std::move(rgba);
        ++version_;
    }
    void Apply() { ++version_; }

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t version_ = 0;
};

// A region of a texture shown by image widgets.
struct Sprite {
    std::shared_ptr<Texture2D> texture;
    Rect rect;
    Vector2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100.0f;

    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> tex, Rect r, Vector2 pivot,
                                          float pixelsPerUnit = 100.0f) {
        auto s = std::make_shared<Sprite>();
        s->texture = std::move(tex);
        s->rect = r;
        s->pivot = pivot;
        s->pixelsPerUnit = pixelsPerUnit;
        return s;
    }
};
