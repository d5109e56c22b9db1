#include "player/marks/TagArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/PathPainter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const Color kWhite = Color::white();
const Color kEdge = Color::FromHex(0x1E2328, 0.45f);
const Color kPrimary = Color::FromHex(0x0B6E79);

// The pixel size of a marker picture for each size.
int PixelWidth(TagType size, int small) {
    switch (size) {
        case TagType::Small:
            return small;
        case TagType::Medium:
            return small * 4 / 3;
        case TagType::Larger:
            return small * 5 / 3;
    }
    return small;
}

// The icon of a kind in white (details cut in `ink`), centred on (cx, cy), fitting a circle of
// radius r.
void Icon(PathPainter& p, StepType kind, double cx, double cy, double r, Color ink) {
    p.Save();
    p.Translate(cx, cy);
    p.Scale(r, r);
    p.SetLineCap(PathPainter::LineCap::Round);
    p.SetLineJoin(PathPainter::LineJoin::Round);
    switch (kind) {
        case StepType::Screw: {
            // A cross-head screw seen from above: the head, its cross and a slight rim.
            p.SetColor(kWhite);
            p.Arc(0, 0, 0.72, 0, 2 * kPi);
            p.Fill();
            p.SetColor(ink);
            p.SetLineWidth(0.2);
            p.MoveTo(-0.4, 0);
            p.LineTo(0.4, 0);
            p.MoveTo(0, -0.4);
            p.LineTo(0, 0.4);
            p.Stroke();
            break;
        }
        case StepType::Latch: {
            // A latch: the shackle over the body, with the keyhole cut in it.
            p.SetColor(kWhite);
            p.SetLineWidth(0.17);
            p.Arc(0, -0.12, 0.36, kPi, 2 * kPi);
            p.LineTo(0.36, 0.05);
            p.MoveTo(-0.36, -0.12);
            p.LineTo(-0.36, 0.05);
            p.Stroke();
            p.RoundedRectangle(-0.6, -0.02, 1.2, 0.74, 0.14);
            p.Fill();
            p.SetColor(ink);
            p.Arc(0, 0.28, 0.11, 0, 2 * kPi);
            p.Fill();
            p.SetLineWidth(0.09);
            p.MoveTo(0, 0.3);
            p.LineTo(0, 0.5);
            p.Stroke();
            break;
        }
        case StepType::Cable: {
            // A plug on its lead: two pins, the body, the lead curving away below.
            p.SetColor(kWhite);
            p.Rectangle(-0.3, -0.78, 0.14, 0.3);
            p.Rectangle(0.16, -0.78, 0.14, 0.3);
            p.Fill();
            p.RoundedRectangle(-0.48, -0.5, 0.96, 0.62, 0.14);
            p.Fill();
            p.SetLineWidth(0.16);
            p.MoveTo(0, 0.1);
            p.CurveTo(0, 0.5, 0.5, 0.4, 0.45, 0.8);
            p.Stroke();
            break;
        }
        case StepType::Locate: {
            // A cross-hair: the ring, four ticks across it and the centre point.
            p.SetColor(kWhite);
            p.SetLineWidth(0.14);
            p.Arc(0, 0, 0.5, 0, 2 * kPi);
            p.Stroke();
            for (int k = 0; k < 4; ++k) {
                const double a = k * kPi / 2;
                p.MoveTo(0.28 * std::cos(a), 0.28 * std::sin(a));
                p.LineTo(0.8 * std::cos(a), 0.8 * std::sin(a));
            }
            p.Stroke();
            p.Arc(0, 0, 0.12, 0, 2 * kPi);
            p.Fill();
            break;
        }
        case StepType::Tape: {
            // A roll of tape seen from its side, the strip running off its bottom to a torn end.
            p.SetColor(kWhite);
            p.SetLineWidth(0.22);
            p.Arc(-0.18, -0.12, 0.4, 0, 2 * kPi);
            p.Stroke();
            p.MoveTo(-0.18, 0.18);
            p.LineTo(0.62, 0.18);
            p.LineTo(0.72, 0.25);
            p.LineTo(0.64, 0.32);
            p.LineTo(0.74, 0.39);
            p.LineTo(0.66, 0.46);
            p.LineTo(-0.18, 0.46);
            p.ClosePath();
            p.Fill();
            break;
        }
    }
    p.Restore();
}

// The outline of a pin: a disc of radius r at (cx, cy) with a point down to (cx, tipY).
void PinPath(PathPainter& p, double cx, double cy, double r, double tipY) {
    const double d = tipY - cy;
    const double a = std::asin(std::min(1.0, r / d));  // where the tangents from the tip meet the disc
    p.NewPath();
    p.MoveTo(cx, tipY);
    p.Arc(cx, cy, r, kPi / 2 + a, kPi / 2 - a + 2 * kPi);
    p.ClosePath();
}

// A label plate x..x+w, y..y+h with a point under its middle down to tipY.
void PlatePath(PathPainter& p, double x, double y, double w, double h, double r, double tipY) {
    const double mid = x + w / 2, half = std::min(h * 0.35, w * 0.08);
    p.NewPath();
    p.MoveTo(x + r, y);
    p.Arc(x + w - r, y + r, r, -kPi / 2, 0);
    p.Arc(x + w - r, y + h - r, r, 0, kPi / 2);
    p.LineTo(mid + half, y + h);
    p.LineTo(mid, tipY);
    p.LineTo(mid - half, y + h);
    p.Arc(x + r, y + h - r, r, kPi / 2, kPi);
    p.Arc(x + r, y + r, r, kPi, 3 * kPi / 2);
    p.ClosePath();
}

std::shared_ptr<Texture2D> Plate(int w, Color rim, const StepType* kind) {
    const int h = static_cast<int>(std::lround(w * TagArt::kFlagAspect));
    PathPainter p(w, h);
    const double u = w / 640.0;  // the layout below is for a 640-pixel picture
    const double edge = 3 * u, bodyH = 150 * u, tipY = h - 2 * u, radius = 30 * u;
    const double x = edge, y = edge, bw = w - 2 * edge, bh = bodyH - edge;
    PlatePath(p, x, y, bw, bh, radius, tipY);
    p.SetColor(kEdge);
    p.SetLineWidth(2 * edge);
    p.StrokePreserve();
    p.SetColor(rim);
    p.Fill();
    const double rimW = 8 * u;
    const double capW = kind ? bh : 0;
    // The white body inside the rim, right of the cap.
    p.RoundedRectangle(x + capW + (kind ? 0 : rimW), y + rimW, bw - capW - (kind ? rimW : 2 * rimW),
                       bh - 2 * rimW, radius - rimW);
    p.SetColor(kWhite);
    p.Fill();
    if (kind) Icon(p, *kind, x + bh / 2, y + bh / 2, bh * 0.36, rim);
    return p.Picture();
}

}  // namespace

namespace TagArt {

Color KindColor(StepType kind) {
    switch (kind) {
        case StepType::Screw:
            return Color::FromHex(0x00897B);
        case StepType::Latch:
            return Color::FromHex(0x3F51B5);
        case StepType::Cable:
            return Color::FromHex(0xF4511E);
        case StepType::Locate:
            return kPrimary;
        case StepType::Tape:
            return Color::FromHex(0x8E24AA);
    }
    return kPrimary;
}

std::shared_ptr<Texture2D> TagPicture(StepType kind, TagType size) {
    const int w = PixelWidth(size, 96);
    const int h = static_cast<int>(std::lround(w * kTagAspect));
    PathPainter p(w, h);
    const double cx = w / 2.0, r = w * 0.46, cy = r + w * 0.03, tip = h - w * 0.02;
    // A dark hairline around the white rim keeps the pin readable on light parts.
    PinPath(p, cx, cy, r, tip);
    p.SetColor(kEdge);
    p.SetLineWidth(w * 0.04);
    p.StrokePreserve();
    p.SetColor(kWhite);
    p.Fill();
    const Color fill = KindColor(kind);
    p.Arc(cx, cy, r * 0.84, 0, 2 * kPi);
    p.SetColor(fill);
    p.Fill();
    Icon(p, kind, cx, cy, r * 0.62, fill);
    return p.Picture();
}

std::shared_ptr<Texture2D> FlagPicture(StepType kind, TagType size) {
    return Plate(PixelWidth(size, 384), KindColor(kind), &kind);
}

std::shared_ptr<Texture2D> SharedTagPicture() {
    return Plate(512, kPrimary, nullptr);
}

std::shared_ptr<Mesh> MarkerQuad(float width, float height) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "MarkerQuad";
    const float h = width / 2;
    mesh->vertices = {{-h, 0, 0}, {-h, height, 0}, {h, height, 0}, {h, 0, 0}};
    mesh->normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    mesh->uv = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    mesh->triangles = {0, 1, 2, 0, 2, 3};
    mesh->RecalculateBounds();
    return mesh;
}

}  // namespace TagArt
