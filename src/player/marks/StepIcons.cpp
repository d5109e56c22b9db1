/*
 * Draws the step button pictures by evaluating shapes at pixel positions, and keeps each finished
 * sprite for later calls. Icon looks in its cache first; on a miss, Draw picks a glyph by family,
 * adds the member dots and lays glyph over rim over disc. The small helpers at the top turn design
 * fractions into pixels before ShapeField sees them, so the layout numbers stay the same if kSize
 * changes.
 */
#include "player/marks/StepIcons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>

#include "kit/UiKit.h"
#include "render/ShapeField.h"

namespace {

constexpr float kN = static_cast<float>(StepIcons::kSize);

// Shapes are laid out over a 0..1 design box and drawn at kSize pixels.
using ShapeField::Coverage;
using ShapeField::Cut;
using ShapeField::Over;
using ShapeField::Shape;
using ShapeField::Union;

// With kSize at 128, the design point (0.5, 0.25) becomes pixel (64, 32).
Vector2 Px(float x, float y) {
    return Vector2{x * kN, y * kN};
}

Shape Disc(float cx, float cy, float r) {
    return ShapeField::Disc(Px(cx, cy), r * kN);
}

Shape Ring(float cx, float cy, float r, float width) {
    return ShapeField::Ring(Px(cx, cy), r * kN, width * kN);
}

// A stroke from a to b with round ends.
Shape Line(float ax, float ay, float bx, float by, float width) {
    return ShapeField::Line(Px(ax, ay), Px(bx, by), width * kN);
}

// A filled convex polygon, corners in clockwise order on screen (y down).
Shape Polygon(std::initializer_list<std::pair<float, float>> corners) {
    std::vector<Vector2> pts;
    for (auto [x, y] : corners) pts.push_back(Px(x, y));
    return ShapeField::Polygon(std::move(pts));
}

Shape Box(float x0, float y0, float x1, float y1, float radius) {
    // Callers give two opposite corners, while ShapeField takes a centre and half sizes: the
    // padlock body, 0.32..0.68 by 0.46..0.74, becomes centre (0.5, 0.6) with half sizes (0.18,
    // 0.14), all times kN.
    return ShapeField::Box(Px((x0 + x1) / 2, (y0 + y1) / 2), Px((x1 - x0) / 2, (y1 - y0) / 2), radius * kN);
}

// The upper half of a ring (an arch), for the padlock's shackle and the clip's hook.
Shape Arch(float cx, float cy, float r, float width) {
    return ShapeField::Arch(Px(cx, cy), r * kN, width * kN);
}

enum class Family { Initial, Latch, Screw, Cable, Pull, Play, Cause, Lock, Video, Tape };

// The switch has no default label, so a compiler that checks enum switches can point out a new
// kind without a case; such a kind would get the Initial glyph.
Family FamilyOf(SequenceSteps kind) {
    switch (kind) {
        case SequenceSteps::Latch:
        case SequenceSteps::Latch2:
        case SequenceSteps::Latch3:
            return Family::Latch;
        case SequenceSteps::Screw:
        case SequenceSteps::Screw2:
        case SequenceSteps::Screw3:
            return Family::Screw;
        case SequenceSteps::Cable:
        case SequenceSteps::Cable2:
        case SequenceSteps::Cable3:
            return Family::Cable;
        case SequenceSteps::Pull:
        case SequenceSteps::Pull2:
        case SequenceSteps::Pull3:
            return Family::Pull;
        case SequenceSteps::Play:
            return Family::Play;
        case SequenceSteps::Cause:
            return Family::Cause;
        case SequenceSteps::Lock:
        case SequenceSteps::Lock2:
        case SequenceSteps::Lock3:
            return Family::Lock;
        case SequenceSteps::Video:
        case SequenceSteps::Video2:
        case SequenceSteps::Video3:
            return Family::Video;
        case SequenceSteps::Tape:
        case SequenceSteps::Tape2:
        case SequenceSteps::Tape3:
            return Family::Tape;
        case SequenceSteps::Initial:
            break;
    }
    return Family::Initial;
}

// 0 for the first member of a family, 1 or 2 for the "2" and "3" members.
int MemberOf(SequenceSteps kind) {
    switch (kind) {
        case SequenceSteps::Latch2:
        case SequenceSteps::Screw2:
        case SequenceSteps::Cable2:
        case SequenceSteps::Pull2:
        case SequenceSteps::Lock2:
        case SequenceSteps::Video2:
        case SequenceSteps::Tape2:
            return 1;
        case SequenceSteps::Latch3:
        case SequenceSteps::Screw3:
        case SequenceSteps::Cable3:
        case SequenceSteps::Pull3:
        case SequenceSteps::Lock3:
        case SequenceSteps::Video3:
        case SequenceSteps::Tape3:
            return 2;
        // First members and kinds without numbered variants, such as Play, end here. A new "2" or
        // "3" kind left out above would be drawn without dots.
        default:
            return 0;
    }
}

// Comes to 0.07 * 128 = 8.96 pixels.
constexpr float kStroke = 0.07f;

// No glyph has a centre or end point below y = 0.78, which leaves the strip around 0.86 to the
// member dots.
Shape Glyph(Family family) {
    switch (family) {
        case Family::Initial:  // information mark
            return Union({Disc(0.5f, 0.3f, 0.055f), Line(0.5f, 0.44f, 0.5f, 0.72f, 0.1f)});
        case Family::Latch:  // a clip: a hook over a bar, with the arrow that opens it
            // The arch of radius 0.12 around x = 0.42 ends at 0.30 and 0.54, where the two upright
            // lines start; move them together.
            return Union(
                {Arch(0.42f, 0.42f, 0.12f, kStroke), Line(0.30f, 0.42f, 0.30f, 0.72f, kStroke),
                 Line(0.54f, 0.42f, 0.54f, 0.52f, kStroke), Line(0.58f, 0.62f, 0.76f, 0.62f, kStroke),
                 Line(0.76f, 0.62f, 0.69f, 0.55f, kStroke), Line(0.76f, 0.62f, 0.69f, 0.69f, kStroke)});
        case Family::Screw:  // a screw head with its cross
            return Union({Ring(0.5f, 0.5f, 0.22f, kStroke), Line(0.5f, 0.37f, 0.5f, 0.63f, kStroke),
                          Line(0.37f, 0.5f, 0.63f, 0.5f, kStroke)});
        case Family::Cable:  // a plug on its wire
            return Union({Box(0.36f, 0.36f, 0.64f, 0.56f, 0.04f), Line(0.43f, 0.24f, 0.43f, 0.36f, 0.05f),
                          Line(0.57f, 0.24f, 0.57f, 0.36f, 0.05f), Line(0.5f, 0.56f, 0.5f, 0.66f, kStroke),
                          Line(0.5f, 0.66f, 0.38f, 0.78f, kStroke)});
        case Family::Pull:  // an arrow out of a slot
            return Union({Line(0.5f, 0.30f, 0.5f, 0.66f, kStroke), Line(0.5f, 0.28f, 0.36f, 0.42f, kStroke),
                          Line(0.5f, 0.28f, 0.64f, 0.42f, kStroke),
                          Line(0.32f, 0.74f, 0.68f, 0.74f, kStroke)});
        case Family::Play:  // a play mark
            return Polygon({{0.40f, 0.30f}, {0.72f, 0.5f}, {0.40f, 0.70f}});
        case Family::Cause:  // a warning sign
            // Cutting the smaller triangle leaves only a border. The bar and dot are joined after
            // the cut, as inside it they would vanish with the middle.
            return Union({Cut(Polygon({{0.5f, 0.24f}, {0.78f, 0.74f}, {0.22f, 0.74f}}),
                              Polygon({{0.5f, 0.36f}, {0.67f, 0.67f}, {0.33f, 0.67f}})),
                          Line(0.5f, 0.46f, 0.5f, 0.56f, 0.05f), Disc(0.5f, 0.62f, 0.03f)});
        case Family::Lock:  // a padlock
            // The short lines run from the arch's ends at x = 0.38 and 0.62 down to y = 0.47, just
            // past the body's top at 0.46, so no gap shows.
            return Union({Cut(Box(0.32f, 0.46f, 0.68f, 0.74f, 0.05f), Disc(0.5f, 0.6f, 0.045f)),
                          Arch(0.5f, 0.44f, 0.12f, kStroke), Line(0.38f, 0.44f, 0.38f, 0.47f, kStroke),
                          Line(0.62f, 0.44f, 0.62f, 0.47f, kStroke)});
        case Family::Video:  // a film camera
            return Union({Box(0.24f, 0.36f, 0.58f, 0.64f, 0.05f),
                          Polygon({{0.60f, 0.5f}, {0.78f, 0.38f}, {0.78f, 0.62f}})});
        case Family::Tape:  // a roll of tape with its loose end
            // The loose end lies at y = 0.62, the ring's centre plus its radius (0.46 + 0.16), so
            // it leaves the roll at its lowest point.
            return Union({Ring(0.44f, 0.46f, 0.16f, 0.09f), Line(0.44f, 0.62f, 0.76f, 0.62f, 0.06f)});
    }
    // Reached only by a value that is none of the named families.
    return Disc(0.5f, 0.5f, 0.1f);
}

// The member dots of the "2" and "3" kinds, at the bottom of the disc.
Shape MemberDots(int member) {
    // Expects 1 or 2: any value but 1 draws two dots, so Draw skips the call for 0.
    if (member == 1) return Disc(0.5f, 0.86f, 0.035f);
    return Union({Disc(0.44f, 0.86f, 0.035f), Disc(0.56f, 0.86f, 0.035f)});
}

// The colour function works in pixel coordinates, which is why shapes must go through Px first.
std::shared_ptr<Sprite> Paint(const std::function<Color(Vector2)>& colourAt) {
    auto tex = ShapeField::Paint(StepIcons::kSize, StepIcons::kSize, colourAt);
    return Sprite::Create(tex, {0, 0, kN, kN}, {0.5f, 0.5f});
}

std::shared_ptr<Sprite> Draw(SequenceSteps kind, StepIcons::State state) {
    Shape glyph = Glyph(FamilyOf(kind));
    int member = MemberOf(kind);
    // Joined to the glyph, the dots take its ink colour in each state.
    if (member > 0) glyph = Union({glyph, MemberDots(member)});
    Shape disc = Disc(0.5f, 0.5f, 0.47f);
    Shape rim = Ring(0.5f, 0.5f, 0.45f, 0.04f);
    Color face = UiKit::kSurface, ink = UiKit::kPrimary;
    if (state == StepIcons::State::Selected) {
        face = UiKit::kPrimary;
        ink = UiKit::kSurface;
    } else if (state == StepIcons::State::Highlight) {
        face = UiKit::kAccent;
        ink = UiKit::kText;
    }
    const bool outlined = state == StepIcons::State::Default;
    // The lambda refers to Draw's locals, so it must not be kept once Draw has returned.
    return Paint([&](Vector2 p) {
        Color c = face;
        // Disc coverage becomes the alpha, which makes the corners transparent and the edge soft.
        // The rim and glyph are laid over this base, so it has to be set first.
        c.a = Coverage(disc(p));
        if (outlined) c = Over(ink, c, Coverage(rim(p)));
        return Over(ink, c, Coverage(glyph(p)));
    });
}

}  // namespace

std::shared_ptr<Sprite> StepIcons::Icon(SequenceSteps kind, State state) {
    // The map has no lock, so calls must not run at the same time on different threads.
    static std::map<std::pair<int, int>, std::shared_ptr<Sprite>> drawn;
    auto key = std::make_pair(static_cast<int>(kind), static_cast<int>(state));
    auto it = drawn.find(key);
    // The map's own pointer keeps the sprite alive after callers drop theirs. Buttons with the
    // same kind and state share it, so changing one sprite changes them all.
    if (it == drawn.end()) it = drawn.emplace(key, Draw(kind, state)).first;
    return it->second;
}

std::shared_ptr<Sprite> StepIcons::HighlightRing() {
    // The lambda runs once, on the first call, and its result is reused.
    static const std::shared_ptr<Sprite> ring = [] {
        Shape shape = Ring(0.5f, 0.5f, 0.46f, 0.06f);
        return Paint([&](Vector2 p) {
            Color c = UiKit::kAccent;
            // Only the alpha varies; the accent colour is kept even where the ring is absent.
            c.a = Coverage(shape(p));
            return c;
        });
    }();
    return ring;
}
