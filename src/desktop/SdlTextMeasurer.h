#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "ui/TextMeasurer.h"

class FontCache;

// Text metrics from the DejaVu faces the renderer draws with, so the widgets' line breaks and
// preferred sizes match the pixels on screen. Sizes are in canvas units: a font of size N is
// measured at N pixels, and the renderer draws it at N times the canvas scale.
class SdlTextMeasurer : public TextMeasurer {
public:
    explicit SdlTextMeasurer(std::shared_ptr<FontCache> fonts);

    float Width(std::string_view utf8, int fontSize, FontStyle style) const override;
    float Ascent(int fontSize, FontStyle style) const override;
    float LineHeight(int fontSize, FontStyle style) const override;

private:
    struct Key {
        std::string text;
        int size;
        FontStyle style;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };

    std::shared_ptr<FontCache> fonts_;
    // Layout asks for the same words again and again (every pass, every wrap attempt).
    mutable std::unordered_map<Key, float, KeyHash> widths_;
};
