/*
 * Turns rectangles, polygons, pictures and text into SDL render calls. Filled shapes become
 * outline points that Geometry fans into triangles; pictures pass through Upload and text through
 * RenderText, which return cached SDL textures stamped with the current frame number. BeginFrame
 * has to open each frame: it advances that number, releases stale textures and lifts the clip.
 * SetClip records an empty clip in a flag that the shape, picture and text methods check, directly
 * or through Geometry. Textures belong to one renderer, so the caches are destroyed with the
 * Painter or dropped in Reset.
 */
#include "desktop/Painter.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "core/Debug.h"
#include "desktop/FontCache.h"

namespace {

// Cache entries unused for this many drawn frames are released.
constexpr std::uint64_t kKeepFrames = 300;
constexpr float kPi = 3.14159265358979f;

// Channels are clamped to 0..1 before scaling, so the cast to Uint8 cannot wrap; 0.5 gives 128.
SDL_Color ToSdl(Color c) {
    auto b = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

bool Bold(FontStyle s) {
    return s == FontStyle::Bold || s == FontStyle::BoldItalic;
}
bool Italic(FontStyle s) {
    return s == FontStyle::Italic || s == FontStyle::BoldItalic;
}

}  // namespace

// Returns 4 points when the corners are square and 4 * (segments + 1) otherwise: a radius of 20
// gives 10 segments and 44 points. StrokeRoundedRect compares these counts before it pairs up two
// outlines.
std::vector<Vector2> RoundedRectOutline(const Rect& r, float radius) {
    radius = std::clamp(radius, 0.0f, std::min(r.width, r.height) / 2);
    if (radius < 0.5f) return {{r.x, r.y}, {r.xMax(), r.y}, {r.xMax(), r.yMax()}, {r.x, r.yMax()}};
    // Enough segments that a corner looks round at its size, few enough to stay cheap.
    int segments = std::clamp(static_cast<int>(radius / 2), 3, 16);
    std::vector<Vector2> pts;
    pts.reserve(static_cast<std::size_t>(segments + 1) * 4);
    struct Corner {
        float cx, cy, startDeg;
    };
    // Clockwise on screen (y down): top-right, bottom-right, bottom-left, top-left.
    const Corner corners[] = {{r.xMax() - radius, r.y + radius, -90},
                              {r.xMax() - radius, r.yMax() - radius, 0},
                              {r.x + radius, r.yMax() - radius, 90},
                              {r.x + radius, r.y + radius, 180}};
    for (const auto& c : corners)
        for (int i = 0; i <= segments; ++i) {
            float a =
                (c.startDeg + 90.0f * static_cast<float>(i) / static_cast<float>(segments)) * kPi / 180.0f;
            pts.push_back({c.cx + radius * std::cos(a), c.cy + radius * std::sin(a)});
        }
    return pts;
}

Painter::Painter(SDL_Renderer* renderer, std::shared_ptr<FontCache> fonts)
    : renderer_(renderer), fonts_(std::move(fonts)) {}

// The Painter has to go before its renderer does: SDL_DestroyRenderer frees the renderer's
// textures itself, and Forget would then destroy them a second time.
Painter::~Painter() {
    Forget();
}

void Painter::Forget() {
    for (auto& [k, e] : textures_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    for (auto& [k, e] : texts_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    textures_.clear();
    texts_.clear();
}

void Painter::Reset(SDL_Renderer* renderer) {
    // The old renderer is gone already, and its textures with it; only our handles remain.
    textures_.clear();
    texts_.clear();
    renderer_ = renderer;
}

void Painter::BeginFrame() {
    ++frame_;
    std::erase_if(textures_, [&](auto& kv) {
        const TextureEntry& e = kv.second;
        // A picture whose Texture2D has died goes at once. A live one stays until more than 300
        // frames have passed since its last use: used in frame 10, it goes in frame 311.
        bool stale = e.source.expired() || frame_ - e.lastUsed > kKeepFrames;
        if (stale && e.texture) SDL_DestroyTexture(e.texture);
        return stale;
    });
    std::erase_if(texts_, [&](auto& kv) {
        bool stale = frame_ - kv.second.lastUsed > kKeepFrames;
        if (stale && kv.second.texture) SDL_DestroyTexture(kv.second.texture);
        return stale;
    });
    SetClip(std::nullopt);
}

void Painter::Clear(Color c) {
    SDL_Color s = ToSdl(c);
    SDL_SetRenderDrawColor(renderer_, s.r, s.g, s.b, s.a);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderClear(renderer_);
}

void Painter::SetClip(const std::optional<Rect>& clip) {
    clipEmpty_ = false;
    if (!clip) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    // Whole pixels that the clip covers at least half of, as a rasteriser would.
    int x0 = static_cast<int>(std::lround(clip->x)), y0 = static_cast<int>(std::lround(clip->y));
    // Each edge is rounded by itself, not the size: 10.4 to 20.6 becomes 10 to 21. Clips that
    // share an edge therefore meet without a gap or an overlap.
    int x1 = static_cast<int>(std::lround(clip->xMax())), y1 = static_cast<int>(std::lround(clip->yMax()));
    if (x1 <= x0 || y1 <= y0) {
        // The SDL clip rectangle keeps its former value here; the flag is what stops drawing until
        // the next SetClip.
        clipEmpty_ = true;
        return;
    }
    SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
    SDL_RenderSetClipRect(renderer_, &r);
}

void Painter::Geometry(const std::vector<Vector2>& points, Color c, SDL_Texture* tex,
                       const std::vector<Vector2>& uvs) {
    if (clipEmpty_ || points.size() < 3 || c.a <= 0) return;
    SDL_Color col = ToSdl(c);
    std::vector<SDL_Vertex> v(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        v[i].position = {points[i].x, points[i].y};
        v[i].color = col;
        // Points past the end of uvs take (0, 0), so untextured shapes can pass an empty list.
        v[i].tex_coord = i < uvs.size() ? SDL_FPoint{uvs[i].x, uvs[i].y} : SDL_FPoint{0, 0};
    }
    // A fan around the first vertex; every shape here is convex.
    std::vector<int> idx;
    idx.reserve((points.size() - 2) * 3);
    // n points give n - 2 triangles: five points yield 0-1-2, 0-2-3 and 0-3-4.
    for (int i = 1; i + 1 < static_cast<int>(points.size()); ++i) {
        idx.push_back(0);
        idx.push_back(i);
        idx.push_back(i + 1);
    }
    SDL_RenderGeometry(renderer_, tex, v.data(), static_cast<int>(v.size()), idx.data(),
                       static_cast<int>(idx.size()));
}

void Painter::FillRect(const Rect& r, Color c) {
    if (r.width <= 0 || r.height <= 0) return;
    Geometry({{r.x, r.y}, {r.xMax(), r.y}, {r.xMax(), r.yMax()}, {r.x, r.yMax()}}, c, nullptr, {});
}

void Painter::FillRoundedRect(const Rect& r, float radius, Color c) {
    if (r.width <= 0 || r.height <= 0) return;
    Geometry(RoundedRectOutline(r, radius), c, nullptr, {});
}

void Painter::StrokeRoundedRect(const Rect& r, float radius, float width, Color c) {
    if (r.width <= 0 || r.height <= 0 || width <= 0 || clipEmpty_ || c.a <= 0) return;
    // Capped at half the shorter side, so the inner rectangle shrinks to zero at worst and does
    // not turn inside out.
    width = std::min(width, std::min(r.width, r.height) / 2);
    Rect inner{r.x + width, r.y + width, r.width - 2 * width, r.height - 2 * width};
    auto outer = RoundedRectOutline(r, radius);
    // Taking the stroke's width off the radius keeps the inner and outer arcs on the same centres,
    // so the stroke is evenly wide round a corner.
    auto in = RoundedRectOutline(inner, std::max(0.0f, radius - width));
    // Both outlines have the same number of points when both are rounded or both square; when the
    // inner one lost its rounding, fall back to four edge bands.
    SDL_Color col = ToSdl(c);
    if (outer.size() != in.size()) {
        FillRect({r.x, r.y, r.width, width}, c);
        FillRect({r.x, r.yMax() - width, r.width, width}, c);
        // The side bands leave out the strips already covered at top and bottom, so a translucent
        // colour is not laid twice in the corners.
        FillRect({r.x, r.y + width, width, r.height - 2 * width}, c);
        FillRect({r.xMax() - width, r.y + width, width, r.height - 2 * width}, c);
        return;
    }
    std::vector<SDL_Vertex> v;
    std::vector<int> idx;
    int n = static_cast<int>(outer.size());
    // Outer and inner points alternate, so pair i sits at 2i and 2i + 1. Below, two triangles join
    // each pair to the next, and the modulo closes the ring after the last one.
    for (int i = 0; i < n; ++i) {
        v.push_back({{outer[i].x, outer[i].y}, col, {0, 0}});
        v.push_back({{in[i].x, in[i].y}, col, {0, 0}});
    }
    for (int i = 0; i < n; ++i) {
        int j = (i + 1) % n;
        int o0 = 2 * i, i0 = 2 * i + 1, o1 = 2 * j, i1 = 2 * j + 1;
        idx.insert(idx.end(), {o0, o1, i0, i0, o1, i1});
    }
    SDL_RenderGeometry(renderer_, nullptr, v.data(), static_cast<int>(v.size()), idx.data(),
                       static_cast<int>(idx.size()));
}

void Painter::FillShadow(const Rect& r, float radius, float blur, Color c) {
    if (c.a <= 0 || r.width <= 0 || r.height <= 0) return;
    // Layers from the widest and faintest to the shape itself; their alphas add up to roughly the
    // shadow colour's alpha at the centre.
    int layers = std::clamp(static_cast<int>(blur / 2), 1, 6);
    float step = blur / static_cast<float>(layers);
    Color layer = c;
    layer.a = c.a / static_cast<float>(layers);
    for (int i = layers; i >= 1; --i) {
        // A blur of 12 gives 6 layers with a step of 2, which grow the rectangle by 6, 4, 2, 0, -2
        // and -4 pixels; the shadow reaches half the blur beyond r. Inner layers of a small
        // rectangle may shrink to nothing, and FillRoundedRect skips those.
        float grow = step * static_cast<float>(i) - blur / 2;
        Rect g{r.x - grow, r.y - grow, r.width + 2 * grow, r.height + 2 * grow};
        FillRoundedRect(g, radius + std::max(0.0f, grow), layer);
    }
}

// Returns the SDL texture for a picture, or null when it has no usable pixels or creation fails.
// The cache keeps ownership. A changed size needs a new SDL texture, while a changed version alone
// refills the existing one.
SDL_Texture* Painter::Upload(const std::shared_ptr<Texture2D>& texture) {
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return nullptr;
    const std::size_t need =
        static_cast<std::size_t>(texture->width()) * static_cast<std::size_t>(texture->height()) * 4;
    // SDL_UpdateTexture reads four bytes per pixel, so a shorter buffer would be read past its
    // end.
    if (texture->pixels().size() < need) return nullptr;
    TextureEntry& e = textures_[texture.get()];
    // The key is a raw address, which a new Texture2D can reuse after the old one dies; the weak
    // pointer tells them apart. A fresh entry has an empty source and takes this branch too.
    if (e.source.lock() != texture) {
        // A different texture now lives at this address: start over.
        if (e.texture) SDL_DestroyTexture(e.texture);
        e = TextureEntry{};
        e.source = texture;
    }
    e.lastUsed = frame_;
    if (e.texture && e.version == texture->version() && e.width == texture->width() &&
        e.height == texture->height())
        return e.texture;
    if (!e.texture || e.width != texture->width() || e.height != texture->height()) {
        if (e.texture) SDL_DestroyTexture(e.texture);
        e.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                      texture->width(), texture->height());
        if (!e.texture) {
            Debug::LogError(std::string("cannot make a texture: ") + SDL_GetError());
            // Without the entry, the next draw tries again. The reference e is invalid from here
            // on.
            textures_.erase(texture.get());
            return nullptr;
        }
        SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
        // Pictures are shown scaled (a 1024-pixel photo in a 300-pixel tile): smooth, not blocky.
        SDL_SetTextureScaleMode(e.texture, SDL_ScaleModeLinear);
        e.width = texture->width();
        e.height = texture->height();
    }
    SDL_UpdateTexture(e.texture, nullptr, texture->pixels().data(), texture->width() * 4);
    e.version = texture->version();
    return e.texture;
}

void Painter::DrawTexture(const std::shared_ptr<Texture2D>& texture, const Rect& uv, const Rect& dst,
                          Color tint, float radius) {
    if (dst.width <= 0 || dst.height <= 0 || clipEmpty_) return;
    SDL_Texture* tex = Upload(texture);
    if (!tex) return;
    std::vector<Vector2> pts =
        radius > 0 ? RoundedRectOutline(dst, radius)
                   : std::vector<Vector2>{
                         {dst.x, dst.y}, {dst.xMax(), dst.y}, {dst.xMax(), dst.yMax()}, {dst.x, dst.yMax()}};
    std::vector<Vector2> uvs;
    uvs.reserve(pts.size());
    // Each point takes the uv at its relative place in dst: with uv.x 0.25 and uv.width 0.5, a
    // point halfway across gets 0.25 + 0.5 * 0.5 = 0.5. Rounded corners thus trim the picture
    // without distorting it.
    for (const auto& p : pts)
        uvs.push_back(
            {uv.x + (p.x - dst.x) / dst.width * uv.width, uv.y + (p.y - dst.y) / dst.height * uv.height});
    Geometry(pts, tint, tex, uvs);
}

void Painter::FillConvex(const std::vector<Vector2>& points, Color c,
                         const std::shared_ptr<Texture2D>& texture, const std::vector<Vector2>& uvs) {
    SDL_Texture* tex = texture ? Upload(texture) : nullptr;
    // A picture that cannot be uploaded draws nothing, rather than a plain shape in colour c.
    if (texture && !tex) return;
    Geometry(points, c, tex, uvs);
}

void Painter::DrawTriangles(const std::vector<SDL_Vertex>& vertices) {
    if (clipEmpty_ || vertices.size() < 3) return;
    // With no index list, SDL takes the vertices three at a time.
    SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
}

// The returned pointer survives later insertions, since unordered_map does not move its elements,
// but BeginFrame or Reset may remove the entry, so it must not be kept across frames. A failure
// returns null and is not cached, so the next draw tries again.
Painter::TextEntry* Painter::RenderText(const std::string& text, int pixelSize, FontStyle style) {
    // Size and style come first as numbers, so a slash inside the text cannot make two different
    // runs share a key.
    std::string key = std::to_string(pixelSize) + '/' + std::to_string(static_cast<int>(style)) + '/' + text;
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    TTF_Font* font = fonts_ ? fonts_->Get(pixelSize, Bold(style), Italic(style)) : nullptr;
    if (!font) return nullptr;
    // White glyphs, coloured per draw by the texture's colour and alpha modulation.
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return nullptr;
    TextEntry e;
    e.texture = SDL_CreateTextureFromSurface(renderer_, s);
    e.width = s->w;
    e.height = s->h;
    e.ascent = TTF_FontAscent(font);
    e.lastUsed = frame_;
    SDL_FreeSurface(s);
    if (!e.texture) return nullptr;
    SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
    return &texts_.emplace(std::move(key), e).first->second;
}

void Painter::DrawText(const std::string& text, int pixelSize, FontStyle style, Color c, float x,
                       float baseline) {
    if (text.empty() || clipEmpty_ || c.a <= 0 || pixelSize < 1) return;
    TextEntry* e = RenderText(text, pixelSize, style);
    if (!e) return;
    SDL_Color col = ToSdl(c);
    // The colour is state of the shared cached texture, so it must be set before each copy;
    // otherwise the colour of the previous draw would stay.
    SDL_SetTextureColorMod(e->texture, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(e->texture, col.a);
    // Rounding puts the glyphs on whole pixels, so the copy is not resampled. A baseline of 40.4
    // with an ascent of 12 puts the top at 28.
    SDL_FRect dst{std::round(x), std::round(baseline) - static_cast<float>(e->ascent),
                  static_cast<float>(e->width), static_cast<float>(e->height)};
    SDL_RenderCopyF(renderer_, e->texture, nullptr, &dst);
}

// Uses the same font lookup as RenderText, so widths match what is drawn, but makes no texture and
// leaves the cache alone. Gives 0 when there is no font or measuring fails.
float Painter::TextWidth(const std::string& text, int pixelSize, FontStyle style) {
    TTF_Font* font = fonts_ ? fonts_->Get(pixelSize, Bold(style), Italic(style)) : nullptr;
    int w = 0, h = 0;
    if (!font || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return static_cast<float>(w);
}
