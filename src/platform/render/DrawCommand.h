#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Math.h"
#include "engine/Texture.h"
#include "ui/TextMeasurer.h"

class CairoPainter;
class FontSystem;

// One drawing operation, in surface pixels (origin top-left, y down).
struct DrawCommand {
    enum class Kind { Clip, Rect, RoundedRect, Stroke, Shadow, Texture, Convex, Text };
    Kind kind = Kind::Rect;
    Rect rect;
    float radius = 0;
    float width = 0;  // Stroke: line width; Shadow: blur
    Color color;
    std::optional<Rect> clip;             // Clip
    std::shared_ptr<Texture2D> texture;   // Texture, Convex
    std::uint64_t textureVersion = 0;     // what the texture held when the command was made
    Rect uv{0, 0, 1, 1};                  // Texture: the part shown (0..1, origin top-left)
    std::vector<Vector2> points, uvs;     // Convex
    std::string text;                     // Text
    int pixelSize = 0;                    // Text
    FontStyle style = FontStyle::Normal;  // Text
    float baseline = 0;                   // Text: rect.x is where it starts
    float maxWidth = 0;                   // Text: cut with an ellipsis past this width (0: never)
};

// The drawing of one frame, built before anything is drawn so that a frame identical to the last
// one shown can be skipped (an idle window draws nothing).
class CommandList {
public:
    void Clear() { commands_.clear(); }
    const std::vector<DrawCommand>& commands() const { return commands_; }
    bool empty() const { return commands_.empty(); }

    void SetClip(const std::optional<Rect>& clip);
    void FillRect(const Rect& r, Color c);
    void FillRoundedRect(const Rect& r, float radius, Color c);
    void StrokeRoundedRect(const Rect& r, float radius, float width, Color c);
    void FillShadow(const Rect& r, float radius, float blur, Color c);
    void DrawTexture(const std::shared_ptr<Texture2D>& texture, const Rect& uv, const Rect& dst, Color tint,
                     float radius = 0);
    void FillConvex(std::vector<Vector2> points, Color c, const std::shared_ptr<Texture2D>& texture = nullptr,
                    std::vector<Vector2> uvs = {});
    void DrawText(std::string text, int pixelSize, FontStyle style, Color c, float x, float baseline,
                  float maxWidth = 0);

    // A digest of everything the commands would draw (texture contents by their version).
    std::uint64_t Hash() const;
    // A digest of one command as drawn inside `clip`.
    static std::uint64_t Hash(const DrawCommand& c, const std::optional<Rect>& clip);
    // The pixels a drawing command may touch (before clipping); none for a clip command.
    static std::optional<Rect> Bounds(const DrawCommand& c, FontSystem& fonts);
    // Draws the commands whose bounds meet `damage` (every command when it is null).
    void Paint(CairoPainter& painter, FontSystem& fonts, const std::vector<Rect>* damage = nullptr) const;

private:
    std::vector<DrawCommand> commands_;
};
