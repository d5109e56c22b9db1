/*
 * Loads the app's own fonts through Fontconfig and uses Pango to shape and measure text with them.
 * The constructor sets up one font map and context shared by all later calls; if it fails, it
 * leaves an error text and the object still answers with null layouts, zero widths and estimated
 * metrics. Layouts for drawing, widths for line breaking and line metrics each have their own
 * cache, keyed by size, style and, for the first two, the text. Age advances the frame counter
 * that decides which layouts are released. PangoTextMeasurer passes the UI's whole-number font
 * sizes on to this.
 */
#include "render/FontSystem.h"

#include "storage/AssetDirectory.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ui/Utf8.h"

namespace {

// Layouts unused for this many frames are released; a cache past kMaxLayouts keeps only what the
// current frame used.
constexpr std::uint64_t kKeepFrames = 240;
constexpr std::size_t kMaxLayouts = 4000;
// Past this count the width cache is emptied as a whole, as its entries carry no record of when
// they were used.
constexpr std::size_t kMaxWidths = 50000;

bool Bold(FontStyle s) {
    return s == FontStyle::Bold || s == FontStyle::BoldItalic;
}
bool Italic(FontStyle s) {
    return s == FontStyle::Italic || s == FontStyle::BoldItalic;
}

// Each entry point clamps before building its key, so sizes outside the range share the cache
// entry of the nearest limit.
float ClampSize(float px) {
    return std::clamp(px, 1.0f, 800.0f);
}

// Sizes are rounded to 1/64 pixel: "Hi" at 16 px limited to 100 px gives 1024, the style digit,
// 6400 and the text, joined by slashes. Without a limit the third part stays empty, so full and
// shortened layouts never share an entry. The text comes last, so slashes inside it cannot be
// mistaken for separators.
std::string Key(std::string_view text, float px, FontStyle style, float maxWidth) {
    std::string key;
    key.reserve(text.size() + 24);
    key.append(std::to_string(std::lround(px * 64))).push_back('/');
    key.push_back(static_cast<char>('0' + static_cast<int>(style)));
    key.push_back('/');
    if (maxWidth > 0) key.append(std::to_string(std::lround(maxWidth * 64)));
    key.push_back('/');
    key.append(text);
    return key;
}

}  // namespace

std::string FontSystem::AssetDir() {
    return AssetDirectory(FIXLANE_ASSET_DIR).string();
}

FontSystem::FontSystem() {
    std::filesystem::path dir = AssetDir();
    std::filesystem::path conf = dir / "fonts.conf";
    if (!std::filesystem::exists(conf)) {
        error_ = "the font configuration is missing: " + conf.string() + " (set FIXLANE_ASSET_DIR)";
        return;
    }
    // An empty configuration that reads only the app's file: the host's fonts and settings are
    // never consulted.
    FcConfig* config = FcConfigCreate();
    if (!config || !FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config)) {
        if (config) FcConfigDestroy(config);
        error_ = "cannot read the font configuration " + conf.string();
        return;
    }
    FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
    // A configuration that parses but yields no fonts counts as a failure too. The set belongs to
    // the configuration, so it is not freed separately.
    if (!fonts || fonts->nfont == 0) {
        FcConfigDestroy(config);
        error_ = "no fonts found in " + (dir / "fonts").string();
        return;
    }
    // Stored before the font map is made, so the destructor releases it even if the next step
    // fails.
    config_ = config;
    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!fontMap_) {
        error_ = "cannot make a Pango font map";
        return;
    }
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config);
    // Sizes are given in pixels; Cairo's user space is pixels.
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap_), 72.0);
    context_ = pango_font_map_create_context(fontMap_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    // With hinting and metric rounding off, and glyph positions left unrounded below, advances
    // stay fractional, so measured widths follow the font size smoothly instead of jumping by
    // whole pixels.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    pango_cairo_context_set_font_options(context_, options);
    // The context keeps its own copy of the options.
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context_, FALSE);
    pango_context_set_language(context_, pango_language_from_string("en"));
    ok_ = true;
}

FontSystem::~FontSystem() {
    for (auto& [key, e] : layouts_) g_object_unref(e.layout);
    layouts_.clear();
    if (context_) g_object_unref(context_);
    if (fontMap_) g_object_unref(fontMap_);
    // The font map holds its own reference to the configuration.
    if (config_) FcConfigDestroy(static_cast<FcConfig*>(config_));
}

// The caller owns the result and must free it; setting it on a layout copies it, so it can be
// freed straight after.
PangoFontDescription* FontSystem::Description(float px, FontStyle style) const {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family_static(d, "DejaVu Sans");
    pango_font_description_set_weight(d, Bold(style) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, Italic(style) ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
    // An absolute size is in device units, here pixels, times PANGO_SCALE, so no conversion from
    // points takes place.
    pango_font_description_set_absolute_size(d, static_cast<double>(ClampSize(px)) * PANGO_SCALE);
    return d;
}

// The key must be built from the same text, size, style and limit as the other arguments, because
// a hit returns the stored layout without looking at them. The cache owns the layout; a caller
// borrows it and must not unref it.
PangoLayout* FontSystem::Make(const std::string& key, std::string_view utf8, float px, FontStyle style,
                              float maxWidth) {
    if (!ok_) return nullptr;
    if (auto it = layouts_.find(key); it != layouts_.end()) {
        // Marking the entry as used protects it from the purge below for the rest of this frame.
        it->second.lastUsed = frame_;
        return it->second.layout;
    }
    if (layouts_.size() >= kMaxLayouts)
        std::erase_if(layouts_, [&](auto& kv) {
            // Layouts handed out in this frame may still be in use, so they stay even if that lets
            // the cache grow past its limit.
            if (kv.second.lastUsed == frame_) return false;
            g_object_unref(kv.second.layout);
            return true;
        });
    PangoLayout* layout = pango_layout_new(context_);
    PangoFontDescription* d = Description(px, style);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    // Paragraph direction from the text itself, so a Hebrew or Arabic run reads right to left.
    pango_layout_set_auto_dir(layout, TRUE);
    // Line breaks in the text do not start a new paragraph, so a run stays on one line.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    if (maxWidth > 0) {
        // Rounded down so the allowed width never exceeds the request: 100.3 px becomes 102707
        // Pango units, not 102708.
        pango_layout_set_width(layout, static_cast<int>(std::floor(maxWidth * PANGO_SCALE)));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    layouts_.emplace(key, Entry{layout, frame_});
    return layout;
}

PangoLayout* FontSystem::Layout(std::string_view utf8, float px, FontStyle style) {
    px = ClampSize(px);
    return Make(Key(utf8, px, style, 0), utf8, px, style, 0);
}

PangoLayout* FontSystem::EllipsizedLayout(std::string_view utf8, float px, FontStyle style, float maxWidth) {
    px = ClampSize(px);
    // The limit is raised to at least 1 because Make and Key take zero or less to mean no limit,
    // which would return the full text for a box without room.
    return Make(Key(utf8, px, style, std::max(1.0f, maxWidth)), utf8, px, style, std::max(1.0f, maxWidth));
}

float FontSystem::Width(std::string_view utf8, float px, FontStyle style) {
    if (utf8.empty() || !ok_) return 0;
    px = ClampSize(px);
    // Widths are asked for word by word while a paragraph is broken into lines: measured once each,
    // without keeping a layout per word.
    std::string key = Key(utf8, px, style, 0);
    // A layout already made for drawing gives the width for free. Its last use is not updated, so
    // measuring alone does not keep it alive.
    if (auto it = layouts_.find(key); it != layouts_.end()) {
        int w = 0;
        pango_layout_get_size(it->second.layout, &w, nullptr);
        return static_cast<float>(w) / PANGO_SCALE;
    }
    if (widths_.size() > kMaxWidths) widths_.clear();
    if (auto it = widths_.find(key); it != widths_.end()) return it->second;
    PangoLayout* layout = pango_layout_new(context_);
    PangoFontDescription* d = Description(px, style);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_auto_dir(layout, TRUE);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    int w = 0;
    pango_layout_get_size(layout, &w, nullptr);
    g_object_unref(layout);
    float width = static_cast<float>(w) / PANGO_SCALE;
    widths_.emplace(std::move(key), width);
    return width;
}

const FontSystem::Metrics& FontSystem::MetricsFor(float px, FontStyle style) {
    px = ClampSize(px);
    std::uint64_t key =
        static_cast<std::uint64_t>(std::lround(px * 64)) * 8 + static_cast<std::uint64_t>(style);
    if (auto it = metrics_.find(key); it != metrics_.end()) return it->second;
    Metrics m;
    if (ok_) {
        // The line box Pango gives a line of this font: what drawn text occupies.
        PangoLayout* layout = pango_layout_new(context_);
        PangoFontDescription* d = Description(px, style);
        pango_layout_set_font_description(layout, d);
        pango_font_description_free(d);
        pango_layout_set_text(layout, "Ag", 2);
        PangoRectangle logical;
        // The logical rectangle depends on the font rather than on the ink of the two sample
        // letters, so it suits any text in that font.
        pango_layout_get_extents(layout, nullptr, &logical);
        m.ascent = static_cast<float>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
        m.height = static_cast<float>(logical.height) / PANGO_SCALE;
        m.descent = m.height - m.ascent;
        g_object_unref(layout);
    } else {
        // Without fonts, layout code still gets usable proportions; the factors agree, as 0.93 +
        // 0.24 = 1.17.
        m = {px * 0.93f, px * 0.24f, px * 1.17f};
    }
    return metrics_.emplace(key, m).first->second;
}

float FontSystem::Ascent(float px, FontStyle style) {
    return MetricsFor(px, style).ascent;
}
float FontSystem::Descent(float px, FontStyle style) {
    return MetricsFor(px, style).descent;
}
float FontSystem::LineHeight(float px, FontStyle style) {
    return MetricsFor(px, style).height;
}

// The first letter decides: spaces, digits and punctuation before it are passed over, so "12 "
// followed by a Hebrew word is right to left, but "a" followed by the same word is not. Text
// without letters counts as left to right.
bool FontSystem::RightToLeft(std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char* p = utf8.data() + i;
        gunichar c = g_utf8_get_char_validated(p, static_cast<gssize>(utf8.size() - i));
        // Malformed or cut-off UTF-8 ends the scan, which also keeps the step to the next
        // character from running past the end of the view.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
        switch (g_unichar_get_script(c)) {
            case G_UNICODE_SCRIPT_ARABIC:
            case G_UNICODE_SCRIPT_HEBREW:
            case G_UNICODE_SCRIPT_SYRIAC:
            case G_UNICODE_SCRIPT_THAANA:
            case G_UNICODE_SCRIPT_NKO:
                return true;
            default:
                break;
        }
        if (g_unichar_isalpha(c)) return false;
        i = static_cast<std::size_t>(g_utf8_next_char(p) - utf8.data());
    }
    return false;
}

// Frames are counted by calls to this method. A layout last used in frame 10 survives frame 250, a
// gap of 240, and is released in frame 251. Layout pointers from earlier frames should be fetched
// again rather than kept.
void FontSystem::Age() {
    ++frame_;
    std::erase_if(layouts_, [&](auto& kv) {
        if (frame_ - kv.second.lastUsed <= kKeepFrames) return false;
        g_object_unref(kv.second.layout);
        return true;
    });
}

float PangoTextMeasurer::Width(std::string_view utf8, int fontSize, FontStyle style) const {
    return fonts_->Width(utf8, static_cast<float>(fontSize), style);
}
float PangoTextMeasurer::Ascent(int fontSize, FontStyle style) const {
    return fonts_->Ascent(static_cast<float>(fontSize), style);
}
float PangoTextMeasurer::LineHeight(int fontSize, FontStyle style) const {
    return fonts_->LineHeight(static_cast<float>(fontSize), style);
}
