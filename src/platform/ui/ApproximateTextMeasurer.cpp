/*
 * Estimates text metrics from the font size and the text's length alone: four characters at size
 * 20 are 44 wide, or 48 in bold, and italics change nothing.
 */
#include "ui/ApproximateTextMeasurer.h"

#include "ui/Utf8.h"

float ApproximateTextMeasurer::Width(std::string_view utf8, int fontSize, FontStyle style) const {
    bool bold = style == FontStyle::Bold || style == FontStyle::BoldItalic;
    return static_cast<float>(Utf8::Length(utf8)) * static_cast<float>(fontSize) * (bold ? 0.6f : 0.55f);
}

float ApproximateTextMeasurer::Ascent(int fontSize, FontStyle) const {
    return static_cast<float>(fontSize) * 0.93f;
}

float ApproximateTextMeasurer::LineHeight(int fontSize, FontStyle) const {
    return static_cast<float>(fontSize) * 1.17f;
}
