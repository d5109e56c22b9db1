#pragma once

#include <string>
#include <vector>

#include "core/Math.h"
#include "ui/TextAnchor.h"
#include "ui/TextMeasurer.h"

// A stretch of text in one style: the input of layout (a plain text is one run; rich text gives
// one run per style change).
struct TextRun {
    std::string text;
    int fontSize = 36;
    FontStyle style = FontStyle::Normal;
    Color color = Color::black();
    bool operator==(const TextRun&) const = default;
};

// A run placed for drawing. Positions are in canvas units relative to the top-left corner of the
// text's rect, x right and y down: (x, y) is the top-left of the run's glyph box, whose baseline
// is at y + ascent. In the rect's local space (y up) that corner is (rect.xMin + x, rect.yMax - y);
// a renderer maps it with the RectTransform's LocalToScreen and draws at fontSize times the scale.
struct PlacedTextRun {
    std::string text;
    int fontSize = 36;
    FontStyle style = FontStyle::Normal;
    Color color = Color::black();
    float x = 0, y = 0, width = 0, height = 0, ascent = 0;
    int line = 0;
};

struct TextLine {
    float y = 0;       // top of the line box, from the rect's top
    float height = 0;  // line box height (line height times line spacing)
    float width = 0;   // width of the line's text (trailing spaces excluded)
    float x = 0;       // where the line starts, after alignment
};

struct TextLayoutResult {
    std::vector<PlacedTextRun> runs;
    std::vector<TextLine> lines;
    // Extent of the laid-out text: the widest line and the sum of the line boxes.
    float width = 0, height = 0;
    // Words broken between code points because they were longer than a line (scripts written
    // without spaces, which break anywhere, are not counted), and lines left out by truncation:
    // what a layout check reports as a word broken inside and a clipped text.
    int brokenWords = 0;
    int droppedLines = 0;
};

// Breaks styled runs into lines and places them in a box. Lines break at '\n' and, when a wrap
// width is given, before the word that would overflow it (spaces where a line wraps are dropped;
// a word longer than a whole line is broken between code points). Text without characters
// has no lines and no size. The same code serves layout
// (preferred sizes) and drawing, so what is measured is what is drawn.
class TextLayout {
public:
    struct Settings {
        float wrapWidth = 0;  // <= 0: no wrapping
        float lineSpacing = 1;
        TextAnchor alignment = TextAnchor::UpperLeft;
        Vector2 boxSize{0, 0};
        // Drop the lines whose box would end below the box (they are not drawn).
        bool truncate = false;
    };

    static TextLayoutResult Build(const std::vector<TextRun>& runs, const Settings& settings,
                                  const TextMeasurer& measurer);
};
