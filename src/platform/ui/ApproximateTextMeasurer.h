#pragma once

#include "ui/TextMeasurer.h"

// Fixed-advance metrics close to DejaVu Sans: every code point advances 0.55 em (0.6 em bold),
// ascent 0.93 em, line height 1.17 em. Deterministic, so headless layouts and tests are stable.
class ApproximateTextMeasurer : public TextMeasurer {
public:
    float Width(std::string_view utf8, int fontSize, FontStyle style) const override;
    float Ascent(int fontSize, FontStyle style) const override;
    float LineHeight(int fontSize, FontStyle style) const override;
};
