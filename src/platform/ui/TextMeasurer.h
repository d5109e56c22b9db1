#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

enum class FontStyle { Normal, Bold, Italic, BoldItalic };

// Font metrics for text layout, in canvas units at a font size in canvas units. The desktop front
// end installs one backed by its fonts, so layout and drawing agree on widths and line breaks;
// until then the deterministic ApproximateTextMeasurer is used (headless runs, tests).
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Advance width of `utf8` set on one line.
    virtual float Width(std::string_view utf8, int fontSize, FontStyle style) const = 0;
    // Distance from the top of a line box to the baseline.
    virtual float Ascent(int fontSize, FontStyle style) const = 0;
    // Distance between the baselines of consecutive lines at line spacing 1.
    virtual float LineHeight(int fontSize, FontStyle style) const = 0;

    static const TextMeasurer& Current();
    // Installs a measurer; null restores the approximation.
    static void Set(std::shared_ptr<const TextMeasurer> measurer);
    // Changes whenever Set runs, so cached layouts know to measure again.
    static std::uint64_t generation();
};
