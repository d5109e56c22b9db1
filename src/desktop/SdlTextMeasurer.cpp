/*
 * Answers layout's questions about text size from the font that the cache supplies for a size and
 * style, or from a rough approximation when it supplies none. Widths are remembered by text, size
 * and style, while ascent and line height are read from the font at each call.
 */
#include "desktop/SdlTextMeasurer.h"

#include <SDL_ttf.h>

#include <functional>

#include "desktop/FontCache.h"
#include "ui/ApproximateTextMeasurer.h"

namespace {

// Cached widths are dropped wholesale past this many entries; a screenful of text needs far fewer.
constexpr std::size_t kMaxCachedWidths = 20000;

const ApproximateTextMeasurer& Fallback() {
    static const ApproximateTextMeasurer approximation;
    return approximation;
}

bool Bold(FontStyle s) {
    return s == FontStyle::Bold || s == FontStyle::BoldItalic;
}
bool Italic(FontStyle s) {
    return s == FontStyle::Italic || s == FontStyle::BoldItalic;
}

}  // namespace

std::size_t SdlTextMeasurer::KeyHash::operator()(const Key& k) const {
    // Size and style are mixed in so that one word in several sizes spreads over buckets; a
    // collision only costs time, since Key equality compares all three fields.
    return std::hash<std::string>()(k.text) ^ (static_cast<std::size_t>(k.size) * 1315423911u) ^
           (static_cast<std::size_t>(k.style) << 28);
}

SdlTextMeasurer::SdlTextMeasurer(std::shared_ptr<FontCache> fonts) : fonts_(std::move(fonts)) {}

float SdlTextMeasurer::Width(std::string_view utf8, int fontSize, FontStyle style) const {
    if (utf8.empty()) return 0;
    // The font is asked for before the width cache, so an approximation made for want of a font is
    // not stored and real widths take over once a font can be had.
    TTF_Font* font = fonts_->Get(fontSize, Bold(style), Italic(style));
    if (!font) return Fallback().Width(utf8, fontSize, style);
    Key key{std::string(utf8), fontSize, style};
    if (auto it = widths_.find(key); it != widths_.end()) return it->second;
    int w = 0, h = 0;
    // SDL_ttf needs a terminated string, which a string_view does not promise, so the key's own
    // copy is measured.
    float width = TTF_SizeUTF8(font, key.text.c_str(), &w, &h) == 0 ? static_cast<float>(w)
                                                                    : Fallback().Width(utf8, fontSize, style);
    if (widths_.size() >= kMaxCachedWidths) widths_.clear();
    widths_.emplace(std::move(key), width);
    return width;
}

float SdlTextMeasurer::Ascent(int fontSize, FontStyle style) const {
    TTF_Font* font = fonts_->Get(fontSize, Bold(style), Italic(style));
    return font ? static_cast<float>(TTF_FontAscent(font)) : Fallback().Ascent(fontSize, style);
}

float SdlTextMeasurer::LineHeight(int fontSize, FontStyle style) const {
    TTF_Font* font = fonts_->Get(fontSize, Bold(style), Italic(style));
    return font ? static_cast<float>(TTF_FontLineSkip(font)) : Fallback().LineHeight(fontSize, style);
}
