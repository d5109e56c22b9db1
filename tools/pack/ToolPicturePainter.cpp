#include "tools/pack/ToolPicturePainter.h"

#include <cmath>
#include <memory>

#include "formats/ToolsName.h"
#include "storage/FileSystem.h"
#include "tools/pack/PictureCanvas.h"

namespace {

const Rgba kPrimary{0x0B, 0x6E, 0x79, 255};
const Rgba kPrimaryDark{0x07, 0x51, 0x59, 255};
const Rgba kAccent{0xF2, 0xA9, 0x00, 255};
const Rgba kSurface{0xFF, 0xFF, 0xFF, 255};
const Rgba kText{0x1E, 0x23, 0x28, 255};
const Rgba kTrack{0xDD, 0xE3, 0xE6, 255};
const Rgba kSteel{0x8A, 0x94, 0x9B, 255};
const Rgba kSteelLight{0xC9, 0xD0, 0xD4, 255};
const Rgba kNylon{0x2F, 0x34, 0x38, 255};
const Rgba kNylonLight{0x5A, 0x62, 0x68, 255};

enum class Tip { Phillips, Torx };

// A point `t` of the way from (x0, y0) to (x1, y1), moved `side` pixels to its left.
struct Along {
    float x0, y0, x1, y1;
    float X(float t, float side = 0) const {
        float dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
        return x0 + dx * t + (dy / len) * side;
    }
    float Y(float t, float side = 0) const {
        float dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
        return y0 + dy * t - (dx / len) * side;
    }
};

// A screwdriver lying diagonally, handle at the lower left, and a round close-up of its tip with
// the size written under it.
void Screwdriver(PictureCanvas& c, const PictureFont& font, Tip tip, std::string_view size,
                 float shaftWidth) {
    // Handle: a fat rounded bar with a highlight and grip grooves.
    const Along handle{60, 310, 190, 180};
    c.Line(handle.x0, handle.y0, handle.x1, handle.y1, 74, kPrimaryDark);
    c.Line(handle.x0, handle.y0, handle.x1, handle.y1, 62, kPrimary);
    c.Line(handle.X(0.1f, 16), handle.Y(0.1f, 16), handle.X(0.9f, 16), handle.Y(0.9f, 16), 10,
           Rgba{0x4F, 0x9C, 0xA5, 255});
    for (float t : {0.3f, 0.5f, 0.7f})
        c.Line(handle.X(t, -24), handle.Y(t, -24), handle.X(t, 24), handle.Y(t, 24), 5, kPrimaryDark);
    // Ferrule, then the steel shaft with its shine, narrowing to the tip.
    const Along shaft{190, 180, 356, 18};
    c.Line(shaft.x0, shaft.y0, shaft.X(0.12f), shaft.Y(0.12f), 40, kSteel);
    c.Line(shaft.X(0.1f), shaft.Y(0.1f), shaft.X(0.92f), shaft.Y(0.92f), shaftWidth, kSteel);
    c.Line(shaft.X(0.12f, shaftWidth / 4), shaft.Y(0.12f, shaftWidth / 4), shaft.X(0.88f, shaftWidth / 4),
           shaft.Y(0.88f, shaftWidth / 4), shaftWidth / 3, kSteelLight);
    c.FillTriangle(shaft.X(0.92f, shaftWidth / 2), shaft.Y(0.92f, shaftWidth / 2),
                   shaft.X(0.92f, -shaftWidth / 2), shaft.Y(0.92f, -shaftWidth / 2), shaft.X(0.99f),
                   shaft.Y(0.99f), kSteel);

    // The close-up of the tip.
    const float cx = 372, cy = 206, r = 74;
    c.FillCircle(cx, cy, r + 5, kPrimary);
    c.FillCircle(cx, cy, r, kSurface);
    c.FillCircle(cx, cy, r - 18, kTrack);
    if (tip == Tip::Phillips) {
        c.Line(cx - 38, cy, cx + 38, cy, 16, kText);
        c.Line(cx, cy - 38, cx, cy + 38, 16, kText);
        c.FillCircle(cx, cy, 10, kSteel);
    } else {
        for (int k = 0; k < 3; ++k) {
            const float a = 3.14159265f / 3 * static_cast<float>(k) + 3.14159265f / 6;
            c.Line(cx - std::cos(a) * 36, cy - std::sin(a) * 36, cx + std::cos(a) * 36, cy + std::sin(a) * 36,
                   18, kText);
        }
        c.FillCircle(cx, cy, 20, kText);
        c.FillCircle(cx, cy, 8, kSteel);
    }
    c.TextCentered(font, size, cx, 346, 40, 200, kText);
}

void ThermalKit(PictureCanvas& c, const PictureFont& font) {
    // The syringe of paste: nozzle, barrel with the grey paste, plunger and thumb rest.
    c.FillTriangle(96, 138, 96, 178, 44, 158, kSteel);
    c.FillRoundedRect(92, 118, 330, 198, 18, kPrimary);
    c.FillRoundedRect(100, 126, 322, 190, 12, kSurface);
    c.FillRoundedRect(106, 132, 252, 184, 8, kSteel);
    for (float x : {150.0f, 190.0f, 230.0f, 270.0f}) c.Line(x, 126, x, 142, 4, kPrimaryDark);
    c.Line(330, 158, 410, 158, 16, kSteelLight);
    c.Line(414, 110, 414, 206, 20, kPrimaryDark);
    // A cleaning pad with a dab of paste and the spreader beside it.
    c.FillRoundedRect(70, 236, 230, 330, 14, kTrack);
    c.StrokeRoundedRect(70, 236, 230, 330, 14, 4, kSteel);
    c.FillCircle(150, 283, 24, kSteel);
    c.FillCircle(143, 276, 8, kSteelLight);
    c.Line(270, 316, 350, 280, 14, kAccent);
    c.Line(350, 280, 420, 248, 40, kAccent);
    c.TextCentered(font, "PASTE", 179, 167, 26, 130, kSurface);
}

void PlasticScribe(PictureCanvas& c) {
    // The nylon scribe: a long dark stick, wedge-shaped at the working end.
    const Along stick{70, 300, 360, 84};
    c.Line(stick.x0, stick.y0, stick.X(0.86f), stick.Y(0.86f), 38, kNylon);
    c.Line(stick.X(0.04f, 10), stick.Y(0.04f, 10), stick.X(0.84f, 10), stick.Y(0.84f, 10), 7, kNylonLight);
    c.FillTriangle(stick.X(0.86f, 19), stick.Y(0.86f, 19), stick.X(0.86f, -19), stick.Y(0.86f, -19),
                   stick.x1 + 14, stick.y1 - 10, kNylon);
    // A triangular opening pick beside it, for the clips of a cover.
    c.FillTriangle(300, 330, 440, 330, 400, 196, kAccent);
    c.FillCircle(380, 300, 10, Rgba{0xFF, 0xD5, 0x6B, 255});
}

}  // namespace

std::optional<std::string> ToolPicturePainter::Paint(std::string_view tool, std::string* error) {
    static const std::shared_ptr<PictureFont> font = PictureFont::Bold();
    if (!font) {
        if (error) *error = "the app's fonts could not be set up for the labels";
        return std::nullopt;
    }
    PictureCanvas c(kWidth, kHeight, kSurface);
    if (tool == "Philps0")
        Screwdriver(c, *font, Tip::Phillips, "PH0", 14);
    else if (tool == "Philps1")
        Screwdriver(c, *font, Tip::Phillips, "PH1", 18);
    else if (tool == "Torx")
        Screwdriver(c, *font, Tip::Torx, "T5", 12);
    else if (tool == "Torx_T30")
        Screwdriver(c, *font, Tip::Torx, "T30", 24);
    else if (tool == "ThermalKit")
        ThermalKit(c, *font);
    else if (tool == "Plasticscribe")
        PlasticScribe(c);
    else {
        if (error) *error = "no tool is named \"" + std::string(tool) + "\"";
        return std::nullopt;
    }
    return c.EncodePng();
}

bool ToolPicturePainter::WriteAll(const std::filesystem::path& assetDir, std::string* error) {
    const std::filesystem::path folder = assetDir / "tools";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (std::string_view name : kToolsNames) {
        auto png = Paint(name, error);
        if (!png) return false;
        if (!FileSystem::WriteAllBytes(folder / (std::string(name) + ".png"), *png, error)) return false;
    }
    return true;
}
