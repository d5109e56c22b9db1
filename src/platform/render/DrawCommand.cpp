/*
 * Records one frame's drawing as a list of plain values, then digests, measures or replays it. The
 * recording methods each append a command to the one shared vector, and order matters because a
 * clip command governs the commands that follow it. Hash turns the list or a single command into a
 * number for comparing with another. Bounds gives the area a command may touch, and Paint uses it
 * to leave out commands that lie outside the damage before passing the rest to the painter.
 */
#include "render/DrawCommand.h"

#include <cstring>

#include <algorithm>
#include <cmath>

#include "core/Fnv.h"
#include "render/CairoPainter.h"
#include "render/FontSystem.h"

namespace {

void HashRect(Fnv1a& h, const Rect& r) {
    h.Float(r.x).Float(r.y).Float(r.width).Float(r.height);
}

void HashColor(Fnv1a& h, const Color& c) {
    h.Float(c.r).Float(c.g).Float(c.b).Float(c.a);
}

}  // namespace

// The clip holds for the commands recorded after it, until the next clip command; an empty value
// lifts it.
void CommandList::SetClip(const std::optional<Rect>& clip) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Clip;
    c.clip = clip;
    commands_.push_back(std::move(c));
}

void CommandList::FillRect(const Rect& r, Color col) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Rect;
    c.rect = r;
    c.color = col;
    commands_.push_back(std::move(c));
}

void CommandList::FillRoundedRect(const Rect& r, float radius, Color col) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::RoundedRect;
    c.rect = r;
    c.radius = radius;
    c.color = col;
    commands_.push_back(std::move(c));
}

void CommandList::StrokeRoundedRect(const Rect& r, float radius, float width, Color col) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Stroke;
    c.rect = r;
    c.radius = radius;
    c.width = width;
    c.color = col;
    commands_.push_back(std::move(c));
}

void CommandList::FillShadow(const Rect& r, float radius, float blur, Color col) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Shadow;
    c.rect = r;
    c.radius = radius;
    // The blur shares the field that a stroke uses for its line width; Bounds and Paint read it
    // back by kind.
    c.width = blur;
    c.color = col;
    commands_.push_back(std::move(c));
}

void CommandList::DrawTexture(const std::shared_ptr<Texture2D>& texture, const Rect& uv, const Rect& dst,
                              Color tint, float radius) {
    // A missing picture records nothing, whereas FillConvex accepts a null texture and becomes a
    // plain coloured polygon with version 0.
    if (!texture) return;
    DrawCommand c;
    c.kind = DrawCommand::Kind::Texture;
    c.texture = texture;
    // Taken at recording time, so the same texture object with newer contents gives a different
    // hash although its address is unchanged.
    c.textureVersion = texture->version();
    c.uv = uv;
    c.rect = dst;
    c.color = tint;
    c.radius = radius;
    commands_.push_back(std::move(c));
}

void CommandList::FillConvex(std::vector<Vector2> points, Color col,
                             const std::shared_ptr<Texture2D>& texture, std::vector<Vector2> uvs) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Convex;
    c.points = std::move(points);
    c.uvs = std::move(uvs);
    c.color = col;
    c.texture = texture;
    c.textureVersion = texture ? texture->version() : 0;
    commands_.push_back(std::move(c));
}

void CommandList::DrawText(std::string text, int pixelSize, FontStyle style, Color col, float x,
                           float baseline, float maxWidth) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Text;
    c.text = std::move(text);
    c.pixelSize = pixelSize;
    c.style = style;
    c.color = col;
    // Only the x of the rectangle is filled for text. The vertical position is the baseline and
    // the extent is unknown here, which is why Bounds works it out separately.
    c.rect.x = x;
    c.baseline = baseline;
    c.maxWidth = maxWidth;
    commands_.push_back(std::move(c));
}

namespace {

// Feeds every field whatever the kind: those a kind does not use keep their defaults, so they
// cannot make equal commands differ. A field added to DrawCommand must be added here too, or a
// change in it would leave the digest the same.
void HashCommand(Fnv1a& h, const DrawCommand& c) {
    h.Value(c.kind);
    HashRect(h, c.rect);
    h.Float(c.radius);
    h.Float(c.width);
    HashColor(h, c.color);
    h.Value(c.clip.has_value());
    if (c.clip) HashRect(h, *c.clip);
    const Texture2D* tex = c.texture.get();
    h.Value(tex);
    h.Value(c.textureVersion);
    HashRect(h, c.uv);
    for (const auto& p : c.points) {
        h.Float(p.x);
        h.Float(p.y);
    }
    for (const auto& p : c.uvs) {
        h.Float(p.x);
        h.Float(p.y);
    }
    h.Str(c.text);
    h.Value(c.pixelSize);
    h.Value(c.style);
    h.Float(c.baseline);
    h.Float(c.maxWidth);
}

// The comparisons are strict, so rectangles that only share an edge do not meet: one ending at x =
// 10 and one starting at x = 10 have no pixel in common.
bool Meets(const Rect& a, const Rect& b) {
    return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}

}  // namespace

std::uint64_t CommandList::Hash() const {
    Fnv1a h;
    h.Value(commands_.size());
    for (const auto& c : commands_) HashCommand(h, c);
    return h.value();
}

// The clip in force is passed in because a drawing command does not carry it; the same command
// under another clip therefore gets another digest.
std::uint64_t CommandList::Hash(const DrawCommand& c, const std::optional<Rect>& clip) {
    Fnv1a h;
    HashCommand(h, c);
    h.Value(clip.has_value());
    if (clip) HashRect(h, *clip);
    return h.value();
}

std::optional<Rect> CommandList::Bounds(const DrawCommand& c, FontSystem& fonts) {
    switch (c.kind) {
        case DrawCommand::Kind::Clip:
            return std::nullopt;
        case DrawCommand::Kind::Rect:
        case DrawCommand::Kind::RoundedRect:
        case DrawCommand::Kind::Stroke:
        case DrawCommand::Kind::Texture:
            // One pixel more on each side for the anti-aliased edge.
            return Rect{c.rect.x - 1, c.rect.y - 1, c.rect.width + 2, c.rect.height + 2};
        case DrawCommand::Kind::Shadow: {
            // The blur spreads outwards by its own size, plus two pixels of margin. With a blur of
            // 8 the reach is 10, so a 100 x 40 shape at (20, 20) gives 120 x 60 at (10, 10).
            float reach = c.width + 2;
            return Rect{c.rect.x - reach, c.rect.y - reach, c.rect.width + 2 * reach,
                        c.rect.height + 2 * reach};
        }
        case DrawCommand::Kind::Convex: {
            if (c.points.empty()) return std::nullopt;
            float x0 = c.points[0].x, y0 = c.points[0].y, x1 = x0, y1 = y0;
            for (const auto& p : c.points) {
                x0 = std::min(x0, p.x);
                y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x);
                y1 = std::max(y1, p.y);
            }
            return Rect{x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 + 2};
        }
        case DrawCommand::Kind::Text: {
            // Generous above and below the line (stacked marks, tall scripts) and at the ends
            // (oblique overhang).
            const float px = static_cast<float>(c.pixelSize);
            // A width limit serves as the upper bound without measuring; only unlimited text is
            // measured through the font system.
            float w = c.maxWidth > 0 ? c.maxWidth : fonts.Width(c.text, px, c.style);
            // For 20 px text 80 wide at x = 50 with baseline 100 this is x 39, y 67, width 102,
            // height 50: 33 pixels above the baseline and 17 below it.
            return Rect{c.rect.x - px * 0.5f - 1, c.baseline - px * 1.6f - 1, w + px + 2, px * 2.4f + 2};
        }
    }
    return std::nullopt;
}

void CommandList::Paint(CairoPainter& p, FontSystem& fonts, const std::vector<Rect>* damage) const {
    for (const auto& c : commands_) {
        // Clip commands are replayed even when nothing near them is damaged, since skipping one
        // would leave later commands under the wrong clip. A null damage draws everything, while
        // an empty list draws nothing but still sets the clips.
        if (damage && c.kind != DrawCommand::Kind::Clip) {
            std::optional<Rect> b = Bounds(c, fonts);
            // This drops whole commands only. One that partly meets the damage is drawn in full,
            // and the limits set by CairoPainter::Begin keep it off the other pixels.
            if (!b ||
                std::none_of(damage->begin(), damage->end(), [&](const Rect& d) { return Meets(*b, d); }))
                continue;
        }
        switch (c.kind) {
            case DrawCommand::Kind::Clip:
                p.SetClip(c.clip);
                break;
            case DrawCommand::Kind::Rect:
                p.FillRect(c.rect, c.color);
                break;
            case DrawCommand::Kind::RoundedRect:
                p.FillRoundedRect(c.rect, c.radius, c.color);
                break;
            case DrawCommand::Kind::Stroke:
                p.StrokeRoundedRect(c.rect, c.radius, c.width, c.color);
                break;
            case DrawCommand::Kind::Shadow:
                p.FillShadow(c.rect, c.radius, c.width, c.color);
                break;
            case DrawCommand::Kind::Texture:
                p.DrawTexture(c.texture, c.uv, c.rect, c.color, c.radius);
                break;
            case DrawCommand::Kind::Convex:
                p.FillConvex(c.points, c.color, c.texture, c.uvs);
                break;
            case DrawCommand::Kind::Text:
                p.DrawText(c.text, static_cast<float>(c.pixelSize), c.style, c.color, c.rect.x, c.baseline,
                           c.maxWidth);
                break;
        }
    }
}
