#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    // "#RRGGBB" or "#RRGGBBAA".
    static std::optional<Rgba> FromHex(std::string_view hex);
    Rgba WithAlpha(std::uint8_t alpha) const { return {r, g, b, alpha}; }
};

class FontSystem;
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// The app's fonts (through its font system, Pango on fontconfig), in one weight, for labels.
class PictureFont {
public:
    static std::shared_ptr<PictureFont> Regular();
    static std::shared_ptr<PictureFont> Bold();
    PictureFont(const PictureFont&) = delete;
    PictureFont& operator=(const PictureFont&) = delete;

private:
    PictureFont() = default;
    static std::shared_ptr<PictureFont> Make(bool bold);
    friend class PictureCanvas;
    std::shared_ptr<FontSystem> fonts_;
    bool bold_ = false;
};

// A small RGBA drawing surface for the packer's pictures, drawn with Cairo (anti-aliased shapes)
// and Pango (text), as the app draws its own.
class PictureCanvas {
public:
    PictureCanvas(int width, int height, Rgba background);
    ~PictureCanvas();
    PictureCanvas(const PictureCanvas&) = delete;
    PictureCanvas& operator=(const PictureCanvas&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    Rgba At(int x, int y) const;

    void FillRoundedRect(float x0, float y0, float x1, float y1, float radius, Rgba c);
    void StrokeRoundedRect(float x0, float y0, float x1, float y1, float radius, float lineWidth, Rgba c);
    void FillCircle(float cx, float cy, float radius, Rgba c);
    void Line(float x0, float y0, float x1, float y1, float lineWidth, Rgba c);
    // A filled triangle (arrow heads).
    void FillTriangle(float ax, float ay, float bx, float by, float cx, float cy, Rgba c);

    // Width in pixels of `utf8` at `pixelHeight`.
    float TextWidth(const PictureFont& font, std::string_view utf8, float pixelHeight) const;
    // Draws `utf8` centred on `centerX` with its baseline at `baselineY`; shrinks the size (down to
    // half) to fit `maxWidth` and cuts the text with an ellipsis when even that is too wide.
    void TextCentered(const PictureFont& font, std::string_view utf8, float centerX, float baselineY,
                      float pixelHeight, float maxWidth, Rgba c);

    // PNG bytes (deterministic for the same pixels).
    std::string EncodePng() const;

private:
    void RoundedRectPath(float x0, float y0, float x1, float y1, float radius);
    void Colour(Rgba c);

    int width_, height_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};
