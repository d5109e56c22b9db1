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

// A TrueType face for labels.
class PictureFont {
public:
    static std::shared_ptr<PictureFont> Load(const std::string& path);
    ~PictureFont();
    PictureFont(const PictureFont&) = delete;
    PictureFont& operator=(const PictureFont&) = delete;

private:
    PictureFont() = default;
    friend class PictureCanvas;
    std::string data_;
    struct Info;
    std::unique_ptr<Info> info_;
};

// A small RGBA drawing surface for the packer's pictures. Shapes are drawn from signed distances,
// which gives anti-aliased edges without a graphics library; text is rasterised with stb_truetype.
class PictureCanvas {
public:
    PictureCanvas(int width, int height, Rgba background);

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
    // Blends `c` over every pixel of the box with coverage from `distance` (negative inside).
    void FillShape(float x0, float y0, float x1, float y1, const std::function<float(float, float)>& distance,
                   Rgba c);
    void Blend(int x, int y, Rgba c, float coverage);
    void Text(const PictureFont& font, const std::u32string& text, float x, float baselineY,
              float pixelHeight, Rgba c);

    int width_, height_;
    std::vector<std::uint8_t> pixels_;
};
