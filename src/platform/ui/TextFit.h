#pragma once

#include <vector>

#include "ui/TextLayout.h"

// The one rule for text in a box of fixed size (a header title, a step title, a card name): the
// text keeps its size when it fits; else it shrinks, one size at a time, down to a minimum; at
// the minimum the lines that still do not fit are dropped and the last shown line ends in "…".
// A word is never broken inside: the size must also let the longest word fit the width, and a
// word that does not even fit at the minimum is cut with "…" rather than carried over in pieces.
// Text in scripts written without spaces (Chinese, Japanese, Korean) still breaks between
// characters, as those scripts do.
//
// A box of height 0 or less has no height limit (only the width is fitted), which is what a box
// that grows with its text needs.
struct TextFitResult {
    TextLayoutResult layout;
    // The size the text is drawn at (the runs' own size when it fits as it is).
    float scale = 1;
    bool ellipsized = false;
};

class TextFit {
public:
    struct Settings {
        Vector2 box{0, 0};
        // The smallest size, as a fraction of each run's size.
        float minScale = 0.6f;
        float lineSpacing = 1;
        TextAnchor alignment = TextAnchor::UpperLeft;
    };
    static TextFitResult Fit(const std::vector<TextRun>& runs, const Settings& settings,
                             const TextMeasurer& measurer);
    // The ellipsis appended to cut text.
    static constexpr const char* kEllipsis = "\u2026";
};
