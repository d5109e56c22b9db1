#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/Graphic.h"
#include "ui/LayoutUtility.h"
#include "ui/TextAnchor.h"
#include "ui/TextLayout.h"
#include "ui/TextMeasurer.h"

// A text label. Font sizes are canvas units; the font is the app's (DejaVu Sans in its styles).
//
// With horizontalOverflow Wrap lines break to the rect's width; with Overflow only at '\n'.
// With verticalOverflow Truncate the lines that do not fit the rect's height are not drawn.
// GetLayout() gives the lines and runs the renderer draws; its preferred size (for layout
// groups and size fitters) comes from the same line breaking through the current TextMeasurer.
// New texts start in the app's body style: size 36 in the text colour #1E2328.
class Text : public Graphic, public ILayoutElement {
    FX_COMPONENT(Text)
public:
    enum class HorizontalWrapMode { Wrap, Overflow };
    enum class VerticalWrapMode { Truncate, Overflow };

    Text();

    std::string text;
    int fontSize = 36;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Overflow;
    float lineSpacing = 1;
    // Inline tags (see RichText) are read when set; RichText sets it.
    bool supportRichText = false;
    // A box of fixed size: the text shrinks to fit it, down to minFontScale of its size, and is
    // then cut with an ellipsis (see TextFit); it never overflows its rect nor breaks a word.
    bool fitToBox = false;
    float minFontScale = 0.6f;
    // In a layout: at most this many lines tall (0: as tall as the text). With fitToBox the text
    // then shrinks and ends in "…" within them, so a name of any length keeps its room.
    int maxLines = 0;

    // The styled runs of the text (one run unless rich text tags change the style).
    std::vector<TextRun> Runs() const;
    // The text without tags.
    std::string plainText() const;
    // The text laid out in its rect (cached until something that affects it changes).
    const TextLayoutResult& GetLayout() const;
    // The text laid out in a box of the given size (uncached).
    TextLayoutResult LayoutIn(Vector2 boxSize) const;

    float GetMinWidth() const override { return 0; }
    // The width of the longest line unwrapped.
    float GetPreferredWidth() const override;
    float GetFlexibleWidth() const override { return -1; }
    // A layout never squeezes a text below the height of its lines (at most maxLines of them), so
    // lines never spill over what follows it: pictures and flexible space give way instead. A
    // text that fits itself to a box sized by someone else (fitToBox without maxLines), or drops
    // the lines that do not fit, asks for nothing.
    float GetMinHeight() const override;
    // The height of the text wrapped to the current rect width.
    float GetPreferredHeight() const override;
    float GetFlexibleHeight() const override { return -1; }
    int GetLayoutPriority() const override { return 0; }

    template <class V>
    void Fields(V& v) {
        GraphicFields(v);
        v("text", text);
        v("fontSize", fontSize);
        v("fontStyle", fontStyle);
        v("alignment", alignment);
        v("horizontalOverflow", horizontalOverflow);
        v("verticalOverflow", verticalOverflow);
        v("lineSpacing", lineSpacing);
        v("supportRichText", supportRichText);
        v("fitToBox", fitToBox);
        v("minFontScale", minFontScale);
        v("maxLines", maxLines);
    }

private:
    struct CacheKey {
        std::string text;
        int fontSize = 0;
        FontStyle fontStyle = FontStyle::Normal;
        TextAnchor alignment = TextAnchor::UpperLeft;
        bool rich = false;
        bool truncate = false;
        float lineSpacing = 0;
        Color color;
        float wrapWidth = 0;
        Vector2 box;
        bool fit = false;
        float minScale = 0;
        std::uint64_t generation = 0;
        bool operator==(const CacheKey&) const = default;
    };
    struct CacheEntry {
        bool valid = false;
        CacheKey key;
        TextLayoutResult result;
    };
    const TextLayoutResult& Cached(CacheEntry& entry, float wrapWidth, Vector2 box, bool truncate,
                                   bool fit = false) const;

    mutable CacheEntry layoutCache_, widthCache_, heightCache_;
};
