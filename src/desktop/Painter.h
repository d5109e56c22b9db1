#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Math.h"
#include "engine/Texture.h"
#include "ui/TextMeasurer.h"

class FontCache;

// Drawing primitives over an SDL renderer, in surface pixels (origin top-left, y down). Shapes go
// through SDL_RenderGeometry, which every SDL renderer (the window's and the offscreen software
// one) supports, so what a screenshot shows is what the window shows.
//
// Textures of pictures (Texture2D) are uploaded once and again only when their version changes;
// rendered text is cached by string, size and style. Both caches drop what was not used for a
// while.
class Painter {
public:
    Painter(SDL_Renderer* renderer, std::shared_ptr<FontCache> fonts);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // The renderer was replaced (the offscreen surface was remade): cached textures belonged to the
    // old one and are forgotten.
    void Reset(SDL_Renderer* renderer);
    SDL_Renderer* renderer() const { return renderer_; }

    // Marks the start of a drawn frame (ages the caches).
    void BeginFrame();
    void Clear(Color c);
    // Limits drawing to `clip` (none: the whole surface). An empty clip draws nothing.
    void SetClip(const std::optional<Rect>& clip);

    void FillRect(const Rect& r, Color c);
    // A rounded rectangle; radius is clamped to half the shorter side.
    void FillRoundedRect(const Rect& r, float radius, Color c);
    // An outline `width` wide inside the edge of a rounded rectangle.
    void StrokeRoundedRect(const Rect& r, float radius, float width, Color c);
    // A soft shadow: the shape spread by `blur` pixels with alpha falling off outwards.
    void FillShadow(const Rect& r, float radius, float blur, Color c);
    // `uv` is the part of the texture shown (0..1, origin top-left); with a radius the picture is
    // cut to a rounded rectangle.
    void DrawTexture(const std::shared_ptr<Texture2D>& texture, const Rect& uv, const Rect& dst, Color tint,
                     float radius = 0);
    // A convex polygon (vertices in order), with optional texture coordinates per vertex.
    void FillConvex(const std::vector<Vector2>& points, Color c,
                    const std::shared_ptr<Texture2D>& texture = nullptr,
                    const std::vector<Vector2>& uvs = {});
    // Triangles with a colour per vertex (the 3D view).
    void DrawTriangles(const std::vector<SDL_Vertex>& vertices);
    // One run of text with the top of its glyph box at `top` and the baseline at `baseline` (pixels),
    // starting at x; `pixelSize` is the font size on the surface.
    void DrawText(const std::string& text, int pixelSize, FontStyle style, Color c, float x, float baseline);
    // Width in pixels of text drawn by DrawText at that size.
    float TextWidth(const std::string& text, int pixelSize, FontStyle style);

    std::size_t cachedTextures() const { return textures_.size(); }
    std::size_t cachedTexts() const { return texts_.size(); }

private:
    struct TextureEntry {
        std::weak_ptr<Texture2D> source;
        std::uint64_t version = 0;
        int width = 0, height = 0;
        SDL_Texture* texture = nullptr;
        std::uint64_t lastUsed = 0;
    };
    struct TextEntry {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0, ascent = 0;
        std::uint64_t lastUsed = 0;
    };

    SDL_Texture* Upload(const std::shared_ptr<Texture2D>& texture);
    TextEntry* RenderText(const std::string& text, int pixelSize, FontStyle style);
    void Forget();
    void Geometry(const std::vector<Vector2>& points, Color c, SDL_Texture* tex,
                  const std::vector<Vector2>& uvs);

    SDL_Renderer* renderer_;
    std::shared_ptr<FontCache> fonts_;
    std::uint64_t frame_ = 0;
    std::unordered_map<const Texture2D*, TextureEntry> textures_;
    std::unordered_map<std::string, TextEntry> texts_;
    bool clipEmpty_ = false;
};

// The outline of a rounded rectangle as a convex polygon (corner arcs of a few segments each).
std::vector<Vector2> RoundedRectOutline(const Rect& r, float radius);
