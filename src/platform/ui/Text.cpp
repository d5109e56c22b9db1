/*
 * Lays out a label's text and measures it for layout groups. Drawing, preferred width and
 * preferred height all go through Cached, which rebuilds a layout only when one of its inputs has
 * changed. Each of the three has its own cache entry, because they ask for different wrap widths
 * and boxes and would otherwise keep evicting one another.
 */
#include "ui/Text.h"

#include <algorithm>

#include "ui/RectTransform.h"
#include "ui/RichText.h"
#include "ui/TextFit.h"

Text::Text() {
    color = Color::FromHex(0x1E2328);
}

std::vector<TextRun> Text::Runs() const {
    TextRun base{text, fontSize, fontStyle, color};
    if (!supportRichText) return {base};
    return RichText::Parse(text, base);
}

std::string Text::plainText() const {
    return supportRichText ? RichText::StripTags(text) : text;
}

const TextLayoutResult& Text::Cached(CacheEntry& entry, float wrapWidth, Vector2 box, bool truncate,
                                     bool fit) const {
    // Whatever changes the result must be in this key, or a stale layout is returned. Colour
    // counts because placed runs carry it, and minFontScale is 0 without fitting so that changing
    // it then costs no rebuild.
    CacheKey key{text,
                 fontSize,
                 fontStyle,
                 alignment,
                 supportRichText,
                 truncate,
                 lineSpacing,
                 color,
                 wrapWidth,
                 box,
                 fit,
                 fit ? minFontScale : 0,
                 TextMeasurer::generation()};
    if (entry.valid && entry.key == key) return entry.result;
    if (fit) {
        TextFit::Settings f;
        f.box = box;
        f.minScale = minFontScale;
        f.lineSpacing = lineSpacing;
        f.alignment = alignment;
        entry.result = TextFit::Fit(Runs(), f, TextMeasurer::Current()).layout;
        entry.key = std::move(key);
        entry.valid = true;
        return entry.result;
    }
    TextLayout::Settings s;
    s.wrapWidth = wrapWidth;
    s.lineSpacing = lineSpacing;
    s.alignment = alignment;
    s.boxSize = box;
    s.truncate = truncate;
    entry.result = TextLayout::Build(Runs(), s, TextMeasurer::Current());
    entry.key = std::move(key);
    entry.valid = true;
    return entry.result;
}

// The reference points into the cache entry, so a later call after a change overwrites what it
// refers to.
const TextLayoutResult& Text::GetLayout() const {
    RectTransform* rt = rectTransform();
    Vector2 box = rt ? rt->rect().size() : Vector2{0, 0};
    float wrap = horizontalOverflow == HorizontalWrapMode::Wrap ? box.x : 0;
    // Fitting overrides both overflow modes. A rect without width has nothing to fit to and takes
    // the plain path.
    if (fitToBox && box.x > 0) return Cached(layoutCache_, box.x, box, true, true);
    return Cached(layoutCache_, wrap, box, verticalOverflow == VerticalWrapMode::Truncate);
}

TextLayoutResult Text::LayoutIn(Vector2 box) const {
    TextLayout::Settings s;
    s.wrapWidth = horizontalOverflow == HorizontalWrapMode::Wrap ? box.x : 0;
    s.lineSpacing = lineSpacing;
    s.alignment = alignment;
    s.boxSize = box;
    s.truncate = verticalOverflow == VerticalWrapMode::Truncate;
    return TextLayout::Build(Runs(), s, TextMeasurer::Current());
}

float Text::GetPreferredWidth() const {
    return Cached(widthCache_, 0, {0, 0}, false).width;
}

float Text::GetPreferredHeight() const {
    RectTransform* rt = rectTransform();
    float width = rt ? rt->rect().width : 0;
    float wrap = horizontalOverflow == HorizontalWrapMode::Wrap ? width : 0;
    // The box height stays 0 so that resizing the rect vertically does not invalidate this entry.
    float height = Cached(heightCache_, wrap, {width, 0}, false).height;
    // With maxLines 2, lineSpacing 1.5 and a line height of 40, the cap is 120, so a text 300 tall
    // reports 120.
    if (maxLines > 0)
        height = std::min(height, static_cast<float>(maxLines) * lineSpacing *
                                      TextMeasurer::Current().LineHeight(fontSize, fontStyle));
    return height;
}

float Text::GetMinHeight() const {
    // A box the text fits itself to, sized by someone else, or one that drops lines: no opinion.
    if (verticalOverflow == VerticalWrapMode::Truncate || (fitToBox && maxLines <= 0)) return 0;
    return GetPreferredHeight();
}
