#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Math.h"
#include "engine/Texture.h"
#include "ui/TextMeasurer.h"

class FontSystem;

// Draws the UI layer with Cairo into a premultiplied ARGB32 image the size of the surface, in
// pixels (origin top-left, y down): anti-aliased rectangles and rounded rectangles, outlines that
// stay round at every radius (a stroke along the inset path, not a polygon ring), soft shadows
// (the shape blurred in an alpha mask, cached by size), pictures scaled with a filter, convex
// polygons (radial fills), and text through Pango.
//
// A frame may redraw only part of the image: Begin clears and limits drawing to the damaged
// rectangles, and everything outside them keeps the pixels of the frames before.
class CairoPainter {
public:
    explicit CairoPainter(std::shared_ptr<FontSystem> fonts);
    ~CairoPainter();
    CairoPainter(const CairoPainter&) = delete;
    CairoPainter& operator=(const CairoPainter&) = delete;

    // Makes the image `width` x `height` (cleared) when it has another size; true when it did.
    bool EnsureSize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    // The image: premultiplied, B G R A bytes in memory, `stride` bytes a row, top row first.
    const unsigned char* data() const;
    int stride() const;

    // Starts a frame that redraws `damage` (pixel rectangles): they are cleared to transparent (or
    // filled with an opaque `backdrop`) and drawing is limited to them. End finishes it (the image
    // is then complete in memory).
    void Begin(const std::vector<Rect>& damage, std::optional<Color> backdrop = std::nullopt);
    void End();

    // Limits drawing to `clip` (none: the whole image) inside the frame's damage.
    void SetClip(const std::optional<Rect>& clip);
    void FillRect(const Rect& r, Color c);
    // A rounded rectangle; radius is clamped to half the shorter side.
    void FillRoundedRect(const Rect& r, float radius, Color c);
    // An outline `width` wide inside the edge of a rounded rectangle.
    void StrokeRoundedRect(const Rect& r, float radius, float width, Color c);
    // A soft shadow: the shape blurred by `blur` pixels (its edge falls off over that distance).
    void FillShadow(const Rect& r, float radius, float blur, Color c);
    // `uv` is the part of the texture shown (0..1, origin top-left); with a radius the picture is
    // cut to a rounded rectangle. The tint multiplies the picture's colours and alpha.
    void DrawTexture(const std::shared_ptr<Texture2D>& texture, const Rect& uv, const Rect& dst, Color tint,
                     float radius = 0);
    // A convex polygon (vertices in order), with optional texture coordinates per vertex.
    void FillConvex(const std::vector<Vector2>& points, Color c,
                    const std::shared_ptr<Texture2D>& texture = nullptr,
                    const std::vector<Vector2>& uvs = {});
    // One run of text starting at x with its baseline at `baseline`, `pixelSize` the font size in
    // pixels. With `maxWidth` > 0 the run is cut to that width with an ellipsis.
    void DrawText(const std::string& text, float pixelSize, FontStyle style, Color c, float x, float baseline,
                  float maxWidth = 0);

    std::size_t cachedTextures() const { return textures_.size(); }
    std::size_t cachedShadows() const { return shadows_.size(); }

private:
    struct TextureEntry {
        std::weak_ptr<Texture2D> source;
        std::uint64_t version = 0;
        std::uint32_t tint = 0;  // the colour the pixels were multiplied by (RGB, 8 bits each)
        cairo_surface_t* surface = nullptr;
        std::uint64_t lastUsed = 0;
    };
    struct ShadowEntry {
        cairo_surface_t* mask = nullptr;
        int pad = 0;
        std::uint64_t lastUsed = 0;
    };

    cairo_surface_t* Picture(const std::shared_ptr<Texture2D>& texture, Color tint);
    void ApplyClip();
    void RoundedPath(const Rect& r, float radius);
    void Source(Color c);

    std::shared_ptr<FontSystem> fonts_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    int width_ = 0, height_ = 0;
    std::vector<Rect> damage_;
    std::optional<Rect> clip_;
    bool clipEmpty_ = false;
    std::uint64_t frame_ = 0;
    std::unordered_map<const Texture2D*, TextureEntry> textures_;
    std::unordered_map<std::uint64_t, ShadowEntry> shadows_;
};
