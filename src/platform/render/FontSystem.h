#pragma once

#include <pango/pango.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/TextMeasurer.h"

// The app's fonts through Pango over HarfBuzz: the faces shipped in the asset folder, found through
// the app's own fontconfig file (never the host's), shaped with Pango so right-to-left and joined
// scripts come out right, and rasterised by Cairo with grey-scale anti-aliasing and no hinting.
//
// Without hinting, glyph advances scale exactly with the size: a width measured at the canvas size
// (layout) and one drawn at the canvas size times the screen scale agree, so line breaks made by
// the UI model match the pixels. Layouts of runs are cached by text, size and style; a frame of
// the same panel shapes nothing again.
class FontSystem {
public:
    FontSystem();
    ~FontSystem();
    FontSystem(const FontSystem&) = delete;
    FontSystem& operator=(const FontSystem&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // A one-line layout of `utf8` at `pixelSize` (clamped to 1..800); owned by the cache and valid
    // until the next call that may evict (Age), so callers use it at once. Null when not ok().
    PangoLayout* Layout(std::string_view utf8, float pixelSize, FontStyle style);
    // The same with the text cut to `maxWidth` pixels and an ellipsis where it was cut.
    PangoLayout* EllipsizedLayout(std::string_view utf8, float pixelSize, FontStyle style, float maxWidth);
    float Width(std::string_view utf8, float pixelSize, FontStyle style);
    float Ascent(float pixelSize, FontStyle style);
    float Descent(float pixelSize, FontStyle style);
    float LineHeight(float pixelSize, FontStyle style);
    // Whether the first strong character of `utf8` reads right to left.
    static bool RightToLeft(std::string_view utf8);

    // Marks a frame: layouts not used for a while are released.
    void Age();
    std::size_t cachedLayouts() const { return layouts_.size(); }

    // The folder of fonts.conf and fonts/: FIXLANE_ASSET_DIR when set, else the one installed beside
    // the program, else the build's assets (storage/AssetDirectory.h).
    static std::string AssetDir();

private:
    struct Metrics {
        float ascent = 0, descent = 0, height = 0;
    };
    struct Entry {
        PangoLayout* layout = nullptr;
        std::uint64_t lastUsed = 0;
    };
    PangoFontDescription* Description(float pixelSize, FontStyle style) const;
    const Metrics& MetricsFor(float pixelSize, FontStyle style);
    PangoLayout* Make(const std::string& key, std::string_view utf8, float pixelSize, FontStyle style,
                      float maxWidth);

    bool ok_ = false;
    std::string error_;
    void* config_ = nullptr;  // FcConfig*
    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
    std::unordered_map<std::string, Entry> layouts_;
    std::unordered_map<std::string, float> widths_;
    std::unordered_map<std::uint64_t, Metrics> metrics_;
    std::uint64_t frame_ = 0;
};

// Text metrics for the UI model from the same fonts the renderer draws with (sizes in canvas
// units are measured as pixels of that size).
class PangoTextMeasurer : public TextMeasurer {
public:
    explicit PangoTextMeasurer(std::shared_ptr<FontSystem> fonts) : fonts_(std::move(fonts)) {}
    float Width(std::string_view utf8, int fontSize, FontStyle style) const override;
    float Ascent(int fontSize, FontStyle style) const override;
    float LineHeight(int fontSize, FontStyle style) const override;

private:
    std::shared_ptr<FontSystem> fonts_;
};
