#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Texture.h"
#include "ui/TextMeasurer.h"

class FontSystem;

// Pictures of the texts that stand in the 3D view (the labels of markers): one line of text in
// white, its alpha the glyphs' coverage, laid out by Pango in the app's fonts, so a renderer tints
// it with the text's colour. Pictures are cached by text, size and style; those not asked for in a
// while are released.
class WorldLabels {
public:
    explicit WorldLabels(std::shared_ptr<FontSystem> fonts) : fonts_(std::move(fonts)) {}

    struct Picture {
        std::shared_ptr<Texture2D> texture;
        // The picture's size in ems of the font (its pixel size divided by the font's pixel size).
        float widthEm = 0, heightEm = 0;
    };
    // The picture of `text` at `pixelSize` pixels an em; none for an empty text or without fonts.
    Picture Get(const std::string& text, int pixelSize, FontStyle style);
    // Ends a frame: pictures unused for a while are let go.
    void Age();
    std::size_t cached() const { return cache_.size(); }

private:
    struct Entry {
        Picture picture;
        std::uint64_t lastUsed = 0;
    };
    std::shared_ptr<FontSystem> fonts_;
    std::unordered_map<std::string, Entry> cache_;
    std::uint64_t frame_ = 0;
};
