/*
 * Records drawing calls as plain commands, then either replays them on a Painter or boils them
 * down to one 64-bit number. Each recording method appends at most one DrawCommand and fills just
 * the fields its kind needs; the others keep their defaults. Hash mixes in the fields of every
 * command whatever its kind, while Paint switches on the kind and passes on the fields the
 * recorder filled. A new field or kind therefore has to be handled in the recorder, in Hash and in
 * Paint together.
 */
#include "desktop/DrawCommand.h"

#include <cstring>

#include "desktop/Painter.h"

namespace {

// FNV-1a, 64 bit: fast, and collisions between two consecutive frames are not a real concern.
class Hasher {
public:
    void Bytes(const void* p, std::size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h_ ^= b[i];
            h_ *= 1099511628211ull;
        }
    }
    // Hashes the raw bytes of the object, so T must have no padding: padding may differ between
    // equal values and would change the result. Floats go through Float instead.
    template <class T>
    void Value(const T& v) {
        Bytes(&v, sizeof(T));
    }
    void Float(float f) {
        if (f == 0) f = 0;  // -0 and 0 draw the same
        Value(f);
    }
    void Rect_(const Rect& r) {
        Float(r.x);
        Float(r.y);
        Float(r.width);
        Float(r.height);
    }
    void Color_(const Color& c) {
        Float(c.r);
        Float(c.g);
        Float(c.b);
        Float(c.a);
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 1469598103934665603ull;
};

}  // namespace

// A clip is a command like the shapes, so its place in the list matters. An empty optional is
// recorded too and reaches the painter as it is.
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
    // The shadow has no field of its own for the blur: it travels in width, and Paint hands it
    // back as the blur.
    c.width = blur;
    c.color = col;
    commands_.push_back(std::move(c));
}

void CommandList::DrawTexture(const std::shared_ptr<Texture2D>& texture, const Rect& uv, const Rect& dst,
                              Color tint, float radius) {
    // Without a texture nothing is recorded. FillConvex differs: there a null texture is allowed
    // and gets version 0.
    if (!texture) return;
    DrawCommand c;
    c.kind = DrawCommand::Kind::Texture;
    c.texture = texture;
    // The version is copied now, but the texture itself is shared. If its pixels change after
    // recording, the hash of this list stays the same while Paint draws from the changed texture.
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
                           float baseline) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Text;
    c.text = std::move(text);
    c.pixelSize = pixelSize;
    c.style = style;
    c.color = col;
    // Text uses only x of the rectangle; its vertical position is in baseline.
    c.rect.x = x;
    c.baseline = baseline;
    commands_.push_back(std::move(c));
}

void CommandList::DrawTriangles(std::vector<SDL_Vertex> vertices) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Triangles;
    c.vertices = std::move(vertices);
    commands_.push_back(std::move(c));
}

std::uint64_t CommandList::Hash() const {
    Hasher h;
    h.Value(commands_.size());
    for (const auto& c : commands_) {
        h.Value(c.kind);
        h.Rect_(c.rect);
        h.Float(c.radius);
        h.Float(c.width);
        h.Color_(c.color);
        // The flag goes in before the rectangle, so no clip at all and a clip of 0, 0, 0, 0 give
        // different input to the hash.
        h.Value(c.clip.has_value());
        if (c.clip) h.Rect_(*c.clip);
        // The address stands for the texture and the version for its content, which avoids reading
        // the pixels. Two textures with equal pixels still hash differently.
        const Texture2D* tex = c.texture.get();
        h.Value(tex);
        h.Value(c.textureVersion);
        h.Rect_(c.uv);
        for (const auto& p : c.points) {
            h.Float(p.x);
            h.Float(p.y);
        }
        for (const auto& p : c.uvs) {
            h.Float(p.x);
            h.Float(p.y);
        }
        // The length marks where the text ends, so its last bytes cannot be taken for the start of
        // the next field.
        h.Value(c.text.size());
        h.Bytes(c.text.data(), c.text.size());
        h.Value(c.pixelSize);
        h.Value(c.style);
        h.Float(c.baseline);
        h.Value(c.vertices.size());
        // Vertices are hashed as raw memory, without Float's treatment of zero, so -0 and 0 count
        // as different here.
        if (!c.vertices.empty()) h.Bytes(c.vertices.data(), c.vertices.size() * sizeof(SDL_Vertex));
    }
    return h.value();
}

// Replays in recording order, so later commands land on top of earlier ones. The list is left
// unchanged and can be painted again.
void CommandList::Paint(Painter& p) const {
    for (const auto& c : commands_) {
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
                p.DrawText(c.text, c.pixelSize, c.style, c.color, c.rect.x, c.baseline);
                break;
            case DrawCommand::Kind::Triangles:
                p.DrawTriangles(c.vertices);
                break;
        }
    }
}
