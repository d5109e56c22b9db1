/*
 * Walks the draw list once, sending each item's clip when it differs from the last one sent, then
 * the commands for its graphic. Each graphic's local rects, y up, pass through ToPixels to become
 * surface pixels, y down. The main colour comes ready in the item, while outlines, shadows, text
 * runs and the caret get theirs through Modulate. Shadows go out before what casts them, since
 * later commands cover earlier ones. Nothing is kept between calls except the screen height, so
 * the order of the list alone decides what lies on top.
 */
#include "render/WidgetDrawer.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "render/DrawCommand.h"
#include "render/FontSystem.h"
#include "render/RadialFill.h"
#include "ui/EventSystem.h"
#include "ui/Image.h"
#include "ui/InputField.h"
#include "ui/RawImage.h"
#include "ui/Shadow.h"
#include "ui/Text.h"
#include "ui/Utf8.h"

namespace {

// One factor for lengths that have no axis, such as radii, blur and outline widths. The smaller
// axis is taken, so a scale of (2, 1.5) turns a radius of 8 into 12 pixels, and a mirrored
// (negative) scale still gives a positive length.
float Scale(const UIDrawItem& item) {
    return std::min(std::fabs(item.toScreen.scale.x), std::fabs(item.toScreen.scale.y));
}

// The tint, cross-fade and group alpha a graphic's own colour gets, applied to another colour
// (outlines, rich-text runs and shadows follow the control's state like its main colour does).
Color Modulate(const UIDrawItem& item, Color c) {
    // Alphas multiply: a colour at 0.5 with an opaque tint, a cross-fade of 0.5 and a group alpha
    // of 0.8 ends at 0.2.
    Color tint = item.graphic->tintColor();
    float alpha = item.graphic->crossFadeAlpha() * item.groupAlpha;
    return {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a * alpha};
}

// A part of a sprite (0..1 of its rect, y up) as texture coordinates (0..1, origin top-left).
Rect SpriteUv(const Sprite& s, const Rect& part) {
    // Reads the texture unconditionally, so callers check HasPicture first. The lower bound of 1
    // keeps the divisions below defined.
    float tw = static_cast<float>(std::max(1, s.texture->width()));
    float th = static_cast<float>(std::max(1, s.texture->height()));
    Rect sr = s.rect;
    // A sprite without a usable rect stands for its whole texture.
    if (sr.width <= 0 || sr.height <= 0) sr = {0, 0, tw, th};
    float x0 = (sr.x + part.x * sr.width) / tw;
    float x1 = (sr.x + part.xMax() * sr.width) / tw;
    // Sprite rects count rows from the bottom of the texture; the texture is stored top row first.
    float y0 = 1 - (sr.y + part.yMax() * sr.height) / th;
    // In a texture 100 rows high, a sprite rect at y 20 with height 30 runs from 1 - 50/100 = 0.5
    // down to 1 - 20/100 = 0.8.
    float y1 = 1 - (sr.y + part.y * sr.height) / th;
    return {x0, y0, x1 - x0, y1 - y0};
}

// A texture object without any pixels counts as no picture, so callers fall back to plain colour.
bool HasPicture(const std::shared_ptr<Texture2D>& t) {
    return t && t->width() > 0 && t->height() > 0;
}

}  // namespace

Vector2 WidgetDrawer::ToPixels(const UIDrawItem& item, Vector2 local) const {
    Vector2 s = item.toScreen.Apply(local);
    return {s.x, screenHeight_ - s.y};
}

Rect WidgetDrawer::ToPixels(const UIDrawItem& item, const Rect& local) const {
    Rect s = item.toScreen.Apply(local);
    // The top edge in y-up space becomes the rect's y here: on a screen 1080 high, a rect at y 100
    // with height 50 starts at 1080 - 150 = 930.
    return {s.x, screenHeight_ - s.yMax(), s.width, s.height};
}

void WidgetDrawer::Draw(const std::vector<UIDrawItem>& items, CommandList& out) const {
    std::optional<Rect> currentClip;
    // Tells "nothing sent yet" from "sent no clip", so the first item sets the clip even when it
    // has none and does not inherit whatever the list held before.
    bool clipSet = false;
    for (const auto& item : items) {
        if (!item.graphic) continue;
        std::optional<Rect> clip;
        if (item.clip)
            clip = Rect{item.clip->x, screenHeight_ - item.clip->yMax(), item.clip->width, item.clip->height};
        if (!clipSet || clip != currentClip) {
            out.SetClip(clip);
            currentClip = clip;
            clipSet = true;
        }
        // Graphics of other types draw nothing, though their clip has been sent by now.
        if (auto* image = dynamic_cast<const Image*>(item.graphic))
            DrawImage(item, *image, out);
        else if (auto* raw = dynamic_cast<const RawImage*>(item.graphic))
            DrawRawImage(item, *raw, out);
        else if (auto* text = dynamic_cast<const Text*>(item.graphic))
            DrawText(item, *text, out);
    }
    // Leaves the list unclipped for whatever is appended after the widgets.
    if (clipSet && currentClip) out.SetClip(std::nullopt);
}

// `radius` is in local units and is scaled here, so callers must not pass one already in pixels.
void WidgetDrawer::DrawShadow(const UIDrawItem& item, const Rect& local, float radius,
                              CommandList& out) const {
    auto* shadow = item.graphic->gameObject()->GetComponent<Shadow>();
    if (!shadow || !shadow->isActiveAndEnabled()) return;
    Color c = Modulate(item, shadow->effectColor);
    // Invisible graphics cast no shadow.
    c.a *= std::clamp(item.color.a, 0.0f, 1.0f);
    if (c.a <= 0) return;
    float s = Scale(item);
    Rect px = ToPixels(item, local);
    px.x += shadow->effectDistance.x * s;
    // The distance is y up, pixels are y down: a distance of (2, -3) at scale 2 moves the shadow 4
    // pixels right and 6 down.
    px.y -= shadow->effectDistance.y * s;
    out.FillShadow(px, radius * s, shadow->blurRadius * s, c);
}

void WidgetDrawer::DrawImage(const UIDrawItem& item, const Image& image, CommandList& out) const {
    const float s = Scale(item);
    const Rect drawLocal = image.GetDrawingRect(item.localRect);
    const float radius = image.cornerRadius * s;
    const std::shared_ptr<Sprite>& sprite = image.sprite;
    const bool picture = sprite && HasPicture(sprite->texture);
    // The shadow takes the whole drawing rect, even when the fill below covers only part of it.
    DrawShadow(item, drawLocal, image.cornerRadius, out);

    // Horizontal and vertical fills stay rectangles and take the other branch, together with
    // unfilled images.
    bool radial = image.type == Image::Type::Filled && image.fillMethod != Image::FillMethod::Horizontal &&
                  image.fillMethod != Image::FillMethod::Vertical;
    if (radial) {
        float sweep = image.fillMethod == Image::FillMethod::Radial90    ? 90
                      : image.fillMethod == Image::FillMethod::Radial180 ? 180
                                                                         : 360;
        auto poly =
            RadialFill::Polygon(drawLocal, sweep, image.fillOrigin, image.fillAmount, image.fillClockwise);
        if (!poly.empty()) {
            std::vector<Vector2> pts, uvs;
            for (Vector2 p : poly) {
                pts.push_back(ToPixels(item, p));
                if (picture) {
                    Vector2 part{(p.x - drawLocal.x) / drawLocal.width,
                                 (p.y - drawLocal.y) / drawLocal.height};
                    // A part of zero size gives the texture coordinates of a single point. Each
                    // corner gets the coordinates of its own place in the full picture, so a
                    // partial fill uncovers the sprite instead of squeezing it.
                    Rect uv = SpriteUv(*sprite, {part.x, part.y, 0, 0});
                    uvs.push_back({uv.x, uv.y});
                }
            }
            out.FillConvex(std::move(pts), item.color, picture ? sprite->texture : nullptr, std::move(uvs));
        }
    } else {
        Rect uvPart;
        // GetFilledRect also writes `uvPart`, the share of the sprite that belongs to the filled
        // rect, so it has to run before SpriteUv.
        Rect filled = image.GetFilledRect(drawLocal, uvPart);
        if (filled.width > 0 && filled.height > 0) {
            Rect px = ToPixels(item, filled);
            if (picture)
                out.DrawTexture(sprite->texture, SpriteUv(*sprite, uvPart), px, item.color, radius);
            else if (radius > 0)
                out.FillRoundedRect(px, radius, item.color);
            else
                out.FillRect(px, item.color);
        }
    }
    // Stroked last, so it lies over the fill, and around the full drawing rect whatever the fill
    // amount.
    if (image.outlineWidth > 0) {
        Color oc = Modulate(item, image.outlineColor);
        out.StrokeRoundedRect(ToPixels(item, drawLocal), radius, image.outlineWidth * s, oc);
    }
}

void WidgetDrawer::DrawRawImage(const UIDrawItem& item, const RawImage& image, CommandList& out) const {
    DrawShadow(item, item.localRect, 0, out);
    Rect px = ToPixels(item, item.localRect);
    if (!HasPicture(image.texture)) {
        // No picture (yet): the surface shows its colour, as an empty video surface does.
        out.FillRect(px, item.color);
        return;
    }
    const Rect& u = image.uvRect;
    // uvRect is y up: y 0 with height 0.25, the bottom quarter, becomes 1 - 0.25 = 0.75 from the
    // top. The picture goes into its drawing rect, while the plain colour above covers the whole
    // item.
    out.DrawTexture(image.texture, {u.x, 1 - u.yMax(), u.width, u.height},
                    ToPixels(item, image.GetDrawingRect(item.localRect)), item.color);
}

void WidgetDrawer::DrawText(const UIDrawItem& item, const Text& text, CommandList& out) const {
    const TextLayoutResult& layout = text.GetLayout();
    // Runs are placed from the box's top-left corner with y growing downwards, so only this corner
    // needs flipping.
    const Vector2 topLeft{item.localRect.x, item.localRect.yMax()};
    const float boxWidth = item.localRect.width;
    const float sx = item.toScreen.scale.x, sy = item.toScreen.scale.y;
    const Vector2 origin = ToPixels(item, topLeft);
    // Text does not go through DrawShadow: its shadow is the glyphs drawn again at an offset,
    // without blur.
    auto* shadow = text.gameObject()->GetComponent<Shadow>();
    bool shadowed = shadow && shadow->isActiveAndEnabled();

    // A line whose text reads right to left is mirrored in its box (runs placed from the right, a
    // left-aligned line ends up at the right edge), as a paragraph of that script is set.
    std::vector<bool> mirrored(layout.lines.size(), false);
    {
        // Direction is judged on the joined text of a line, so all its runs are mirrored together
        // or not at all.
        std::vector<std::string> lineText(layout.lines.size());
        for (const auto& run : layout.runs)
            if (run.line >= 0 && static_cast<std::size_t>(run.line) < lineText.size())
                lineText[static_cast<std::size_t>(run.line)] += run.text;
        for (std::size_t i = 0; i < lineText.size(); ++i) mirrored[i] = FontSystem::RightToLeft(lineText[i]);
    }
    // A paragraph cut short by its box ends its last line with an ellipsis.
    int ellipsisRun = -1;
    if (text.verticalOverflow == Text::VerticalWrapMode::Truncate && !layout.runs.empty()) {
        auto inked = [](const std::string& s) {
            std::size_t n = 0;
            // Counts characters, not bytes, by skipping UTF-8 continuation bytes. Blanks are left
            // out, so spaces or line breaks missing from the runs do not pass for cut text: "é b"
            // counts 2.
            for (unsigned char ch : s) n += ch > ' ' && (ch & 0xC0) != 0x80;
            return n;
        };
        std::size_t shown = 0;
        for (const auto& run : layout.runs) shown += inked(run.text);
        if (shown < inked(text.plainText())) ellipsisRun = static_cast<int>(layout.runs.size()) - 1;
    }

    // Pass 0 draws the shadows of all runs and pass 1 the text, so no shadow falls on a
    // neighbouring run's glyphs. Without an active shadow pass 0 is skipped, which is why `shadow`
    // can be dereferenced in it.
    for (int pass = shadowed ? 0 : 1; pass < 2; ++pass) {
        float dx = pass == 0 ? shadow->effectDistance.x * sx : 0;
        float dy = pass == 0 ? -shadow->effectDistance.y * sy : 0;
        for (std::size_t i = 0; i < layout.runs.size(); ++i) {
            const auto& run = layout.runs[i];
            Color c = Modulate(item, pass == 0 ? shadow->effectColor : run.color);
            // A run that is partly transparent casts an equally weaker shadow.
            if (pass == 0) c.a *= run.color.a;
            int px = std::max(1, static_cast<int>(std::lround(static_cast<float>(run.fontSize) * sy)));
            float x = run.x;
            bool mirror = run.line >= 0 && static_cast<std::size_t>(run.line) < mirrored.size() &&
                          mirrored[static_cast<std::size_t>(run.line)];
            // In a box 200 wide, a run at 10 with width 50 moves to 140, so its gap of 10 is now
            // on the right.
            if (mirror) x = boxWidth - (run.x + run.width);
            std::string shown = run.text;
            float maxWidth = 0;
            if (static_cast<int>(i) == ellipsisRun) {
                shown += "\u2026";
                maxWidth = std::max(1.0f, (mirror ? run.x + run.width : boxWidth - run.x) * sx);
                if (mirror) x = 0;
            }
            // The vertical position handed over is the baseline, the run's top plus its ascent.
            out.DrawText(std::move(shown), px, run.style, c, origin.x + x * sx + dx,
                         origin.y + (run.y + run.ascent) * sy + dy, maxWidth);
        }
    }
    // The caret shows in the focused field's text (or over its placeholder when the text is empty).
    EventSystem* events = EventSystem::current();
    InputField* field = events ? events->focusedInputField() : nullptr;
    if (field && field->textComponent.get() == &text && !field->readOnly)
        DrawCaret(item, text, field->caretPosition(), out);
}

void WidgetDrawer::DrawCaret(const UIDrawItem& item, const Text& text, int caret, CommandList& out) const {
    const TextLayoutResult& layout = text.GetLayout();
    const TextMeasurer& m = TextMeasurer::Current();
    float x = 0, y = 0, h = m.LineHeight(text.fontSize, text.fontStyle);
    bool placed = false;
    // `caret` counts characters over all runs. With runs "ab" and "cde", caret 4 leaves 2 for the
    // second run and lands after "cd". On a boundary it stays at the end of the earlier run.
    int remaining = caret;
    for (const auto& run : layout.runs) {
        int len = static_cast<int>(Utf8::Length(run.text));
        if (remaining <= len) {
            // substr counts bytes, so the character count is converted first; otherwise a
            // multi-byte character could be split.
            std::string prefix =
                run.text.substr(0, Utf8::ByteOffset(run.text, static_cast<std::size_t>(remaining)));
            x = run.x + m.Width(prefix, run.fontSize, run.style);
            y = run.y;
            h = run.height > 0 ? run.height : h;
            placed = true;
            break;
        }
        remaining -= len;
    }
    if (!placed) {
        // A caret beyond the last run's characters is put at that run's end.
        if (!layout.runs.empty()) {
            const auto& last = layout.runs.back();
            x = last.x + last.width;
            y = last.y;
            h = last.height > 0 ? last.height : h;
        } else {
            // Empty text: where the first character would go.
            Vector2 box = item.localRect.size();
            x = AlignmentOnAxis(text.alignment, 0) * box.x;
            // In a box lower than one line the caret starts at the top instead of above it.
            y = AlignmentOnAxis(text.alignment, 1) * std::max(0.0f, box.y - h);
        }
    }
    const float sx = item.toScreen.scale.x, sy = item.toScreen.scale.y;
    Vector2 origin = ToPixels(item, Vector2{item.localRect.x, item.localRect.yMax()});
    float w = std::max(1.0f, std::round(3.0f * sx));
    Color c = Modulate(item, text.color);
    // Keeps the caret visible over faint text while still fading with its group: at group alpha
    // 0.5 it has at least 0.4.
    c.a = std::max(c.a, 0.8f * item.groupAlpha);
    // Centred on the insertion point and snapped to whole pixels across: 3 wide at 100.4 starts at
    // 99.
    out.FillRect({std::round(origin.x + x * sx - w / 2), origin.y + y * sy, w, h * sy}, c);
}
