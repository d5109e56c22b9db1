/*
 * Turns a recipe into a finished PNG card, or into an error text when the recipe or the fonts will
 * not do. Paint checks the shape, the position and the fonts first, then paints from back to
 * front: shadow, card, title band, ground and hints, machine, caption. The machine functions share
 * one convention: they take a centre x and the y the machine stands on, and build upwards from
 * there. Fingerprint hashes the recipe's fields together with a style number and draws nothing.
 */
#include "tools/pack/PicturePainter.h"

#include <array>
#include <cmath>
#include <memory>

#include "codec/Crypto.h"
#include "tools/pack/PictureCanvas.h"

namespace {

// Each name here needs its branch in Machine; one without it would pass the check and give a card
// with no machine on it.
constexpr std::array<std::string_view, 5> kShapes = {"tower", "compact", "laptop", "convertible", "server"};
// "upright" has no branch of its own: it gives the same machine drawing as a model picture.
constexpr std::array<std::string_view, 4> kPositions = {"upright", "side", "flat", "open"};

// The app's palette.
const Rgba kPrimary{0x0B, 0x6E, 0x79, 255};
const Rgba kPrimaryDark{0x07, 0x51, 0x59, 255};
const Rgba kAccent{0xF2, 0xA9, 0x00, 255};
const Rgba kBackground{0xF5, 0xF7, 0xF8, 255};
const Rgba kSurface{0xFF, 0xFF, 0xFF, 255};
const Rgba kText{0x1E, 0x23, 0x28, 255};
const Rgba kSecondary{0x5B, 0x66, 0x70, 255};
const Rgba kTrack{0xDD, 0xE3, 0xE6, 255};

struct Fonts {
    std::shared_ptr<PictureFont> regular, bold;
};

// Both weights are loaded once per run, and the result is null unless both succeeded, so callers
// can use either without a check.
const Fonts* LoadFonts() {
    static const Fonts fonts{PictureFont::Regular(), PictureFont::Bold()};
    return fonts.regular && fonts.bold ? &fonts : nullptr;
}

// A box with the outline and light fill every machine drawing uses.
void Body(PictureCanvas& c, float x0, float y0, float x1, float y1, float r = 14) {
    // The outline comes second, over the edge of the fill. It lies inside the box, so the box is
    // the full size of the drawing.
    c.FillRoundedRect(x0, y0, x1, y1, r, kSurface);
    c.StrokeRoundedRect(x0, y0, x1, y1, r, 6, kPrimary);
}

// (x0, y0) is the centre of the first dot, so five columns at step 22 span 4 * 22 = 88 pixels
// between the outer centres.
void Vents(PictureCanvas& c, float x0, float y0, int cols, int rows, float step) {
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) c.FillCircle(x0 + i * step, y0 + j * step, 3, kTrack);
}

void Arrow(PictureCanvas& c, float x0, float y0, float x1, float y1) {
    c.Line(x0, y0, x1, y1, 8, kAccent);
    float a = std::atan2(y1 - y0, x1 - x0);
    float s = 22;
    // The head follows the line's angle. Its point lies 22 * 0.6, about 13 pixels, past the end;
    // the other corners, turned 2.4 radians either way, lie about 16 pixels behind it and 15 to
    // each side, which hides the line's round cap.
    c.FillTriangle(x1 + std::cos(a) * s * 0.6f, y1 + std::sin(a) * s * 0.6f, x1 + std::cos(a + 2.4f) * s,
                   y1 + std::sin(a + 2.4f) * s, x1 + std::cos(a - 2.4f) * s, y1 + std::sin(a - 2.4f) * s,
                   kAccent);
}

// A quarter-turn arc with its arrow head, for "turn it" hints.
void TurnArrow(PictureCanvas& c, float cx, float cy, float r) {
    // Eighteen short lines stand in for the arc from -1.4 to -0.1 radians, clockwise from near the
    // top to the right. Their round caps close the joints.
    const int n = 18;
    for (int i = 0; i < n; ++i) {
        float a0 = -1.4f + 1.3f * i / n, a1 = -1.4f + 1.3f * (i + 1) / n;
        c.Line(cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1), 7,
               kAccent);
    }
    // The head sits where the arc ends. Its offsets are fixed, pointing down, which suits this end
    // angle alone: a change to the sweep needs new offsets.
    float a = -0.1f;
    float ex = cx + r * std::cos(a), ey = cy + r * std::sin(a);
    c.FillTriangle(ex + 14, ey - 4, ex - 12, ey - 6, ex + 2, ey + 18, kAccent);
}

void Tower(PictureCanvas& c, float cx, float bottom, bool lying) {
    if (!lying) {
        float w = 170, h = 270, x0 = cx - w / 2, y0 = bottom - h;
        Body(c, x0, y0, x0 + w, bottom);
        for (int i = 0; i < 3; ++i)
            c.Line(x0 + 28, y0 + 38 + i * 26, x0 + w - 28, y0 + 38 + i * 26, 5, kPrimaryDark);
        c.FillCircle(cx, y0 + 140, 13, kAccent);
        Vents(c, x0 + 40, y0 + 190, 5, 3, 22);
    } else {
        float w = 300, h = 160, x0 = cx - w / 2, y0 = bottom - h;
        Body(c, x0, y0, x0 + w, bottom);
        // Lying down, the slots run vertically and are spaced along x, as if the upright front had
        // been turned on its side.
        for (int i = 0; i < 3; ++i)
            c.Line(x0 + 38 + i * 26, y0 + 26, x0 + 38 + i * 26, bottom - 26, 5, kPrimaryDark);
        c.FillCircle(x0 + 150, y0 + h / 2, 13, kAccent);
        Vents(c, x0 + 196, y0 + 40, 4, 4, 22);
    }
}

void Compact(PictureCanvas& c, float cx, float bottom, bool lying) {
    // Width and height are separate sizes for the two poses, not one pair swapped.
    float w = lying ? 250 : 150, h = lying ? 110 : 200, x0 = cx - w / 2, y0 = bottom - h;
    Body(c, x0, y0, x0 + w, bottom);
    if (lying)
        c.Line(x0 + 30, y0 + 24, x0 + 30, bottom - 24, 5, kPrimaryDark);
    else
        c.Line(x0 + 24, y0 + 34, x0 + w - 24, y0 + 34, 5, kPrimaryDark);
    c.FillCircle(lying ? x0 + 70 : cx, lying ? y0 + h / 2 : y0 + 80, 11, kAccent);
}

void Laptop(PictureCanvas& c, float cx, float bottom, bool closed, bool convertible) {
    if (closed) {
        // The last of the four screws below sits at 40 + 3 * 87 = 301, leaving 39 pixels on the
        // right against 40 on the left.
        float w = 340, h = 34, x0 = cx - w / 2;
        Body(c, x0, bottom - h, x0 + w, bottom, 10);
        // The bottom cover's screws, which a closed, turned-over laptop shows.
        for (int i = 0; i < 4; ++i) c.FillCircle(x0 + 40 + i * 87, bottom - h / 2, 5, kPrimaryDark);
        return;
    }
    // The base takes the lowest 30 pixels, so the screen ends at bottom - 30 and its top is 200
    // above the ground.
    float sw = 250, sh = 170, sx0 = cx - sw / 2, sy0 = bottom - 30 - sh;
    Body(c, sx0, sy0, sx0 + sw, bottom - 30, 12);
    c.FillRoundedRect(sx0 + 16, sy0 + 16, sx0 + sw - 16, bottom - 46, 6, kTrack);
    float bw = 330, bx0 = cx - bw / 2;
    Body(c, bx0, bottom - 30, bx0 + bw, bottom, 10);
    c.Line(cx - 40, bottom - 15, cx + 40, bottom - 15, 4, kPrimaryDark);
    // Reached only for the open drawing; a closed convertible looks the same as a closed laptop.
    if (convertible) TurnArrow(c, cx + 150, sy0 + 30, 60);
}

void Server(PictureCanvas& c, float cx, float bottom, bool open) {
    float w = 400, h = 80, x0 = cx - w / 2;
    for (int u = 0; u < 2; ++u) {
        // Unit 0 is the lower one, and the next starts 10 pixels above it: with bottom at 320 they
        // cover 240 to 320 and 150 to 230.
        float y1 = bottom - u * (h + 10), y0 = y1 - h;
        Body(c, x0, y0, x0 + w, y1, 8);
        for (int i = 0; i < 4; ++i)
            c.FillRoundedRect(x0 + 24 + i * 62, y0 + 22, x0 + 74 + i * 62, y1 - 22, 4, kTrack);
        c.FillCircle(x0 + w - 40, y0 + h / 2, 8, u == 0 ? kAccent : kPrimary);
    }
    // The two units end at bottom - 170, so the arrow starts 20 pixels above them and points up.
    if (open) Arrow(c, cx, bottom - 2 * h - 30, cx, bottom - 2 * h - 100);
}

void Machine(PictureCanvas& c, const PictureRecipe& r, float cx, float bottom) {
    // A model picture ignores r.position here, whatever it holds. Pairs without a special pose,
    // such as a laptop on its "side", get the shape's normal drawing.
    const bool position = r.kind == PictureRecipe::Kind::Position;
    const bool lying = position && (r.position == "side" || r.position == "flat");
    if (r.shape == "tower") Tower(c, cx, bottom, lying);
    if (r.shape == "compact") Compact(c, cx, bottom, lying);
    if (r.shape == "laptop" || r.shape == "convertible")
        Laptop(c, cx, bottom, position && r.position == "flat", r.shape == "convertible");
    if (r.shape == "server") Server(c, cx, bottom, position && r.position == "open");
}

}  // namespace

// A recipe field that changes the drawing must be added to this list, or recipes differing only in
// that field would share a fingerprint.
std::string PicturePainter::Fingerprint(const PictureRecipe& r) {
    // Bump the style when the drawing changes, so cached pictures are drawn again.
    std::string s = "picture-style-2\n";
    // Each text carries its length, "ab" becoming "2:ab", so a line break inside a title cannot
    // make two different recipes hash the same input.
    s += r.kind == PictureRecipe::Kind::Position ? "position\n" : "model\n";
    for (const std::string* f : {&r.shape, &r.position, &r.title, &r.caption})
        s += std::to_string(f->size()) + ":" + *f + "\n";
    return Crypto::HexEncode(Crypto::Sha256(s));
}

bool PicturePainter::IsShape(std::string_view shape) {
    for (auto s : kShapes)
        if (s == shape) return true;
    return false;
}

bool PicturePainter::IsPosition(std::string_view position) {
    for (auto p : kPositions)
        if (p == position) return true;
    return false;
}

std::optional<std::string> PicturePainter::Paint(const PictureRecipe& r, std::string* error) {
    if (!IsShape(r.shape)) {
        if (error) *error = "unknown shape \"" + r.shape + "\"";
        return std::nullopt;
    }
    // Checked for model pictures too, although their drawing does not depend on it.
    if (!IsPosition(r.position)) {
        if (error) *error = "unknown position \"" + r.position + "\"";
        return std::nullopt;
    }
    const Fonts* fonts = LoadFonts();
    if (!fonts) {
        if (error) *error = "the app's fonts could not be set up for the labels";
        return std::nullopt;
    }
    const float W = kWidth, H = kHeight;
    PictureCanvas c(kWidth, kHeight, kBackground);
    // Card with a soft shadow.
    for (int i = 2; i >= 1; --i)
        c.FillRoundedRect(24, 24 + 3.0f * i, W - 24, H - 24 + 3.0f * i, 24 + 2 * i, Rgba{0, 0, 0, 16});
    // The shadows reach 6 and 3 pixels below the card, so under its straight bottom edge the first
    // 3 pixels are darkened twice and the next 3 once.
    c.FillRoundedRect(24, 24, W - 24, H - 24, 24, kSurface);
    // Title band along the bottom of the card.
    c.FillRoundedRect(24, H - 110, W - 24, H - 24, 24, kPrimary);
    // Covers the band's rounded top corners with a square strip, leaving round only the bottom
    // ones, which match the card's.
    c.FillRoundedRect(24, H - 110, W - 24, H - 80, 0, kPrimary);
    c.TextCentered(*fonts->bold, r.title, W / 2, H - 54, 36, W - 100, kSurface);

    const bool position = r.kind == PictureRecipe::Kind::Position;
    // The machine stands at y = 320, leaving room for the caption's baseline at 356 above the
    // band, which starts at 370.
    const float floor = H - 160;
    if (position) {
        c.Line(70, floor + 4, W - 70, floor + 4, 6, kSecondary);
        for (int i = 0; i < 9; ++i) c.Line(90 + i * 56, floor + 9, 80 + i * 56, floor + 17, 3, kTrack);
        // The badge runs from W - 200 to W - 44, so its label is centred on W - 122.
        c.FillRoundedRect(W - 200, 44, W - 44, 80, 18, kAccent);
        c.TextCentered(*fonts->bold, "POSITION", W - 122, 70, 22, 140, kText);
        if (r.position == "side") TurnArrow(c, W / 2 + 150, floor - 170, 50);
        // A closed laptop is 34 pixels high, so this arrow, centred 90 above the ground with
        // radius 60, stays clear of it.
        if (r.position == "flat" && (r.shape == "laptop" || r.shape == "convertible"))
            TurnArrow(c, W / 2, floor - 90, 60);
    }
    Machine(c, r, W / 2, floor);
    if (!r.caption.empty())
        c.TextCentered(*fonts->regular, r.caption, W / 2, H - 124, 24, W - 100, kSecondary);
    return c.EncodePng();
}
