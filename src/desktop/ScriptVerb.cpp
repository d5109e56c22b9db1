/*
 * Holds the actions of the headless script language as one table, each row pairing a name and
 * argument counts with an optional check and a run function. A check looks at the words alone and
 * returns a complaint or an empty string; the run functions convert the same words again and rely
 * on the check having passed. They reach the app through the ScriptRunner: steps that act end with
 * ActionFrame so the next step sees their effect, waits hand a condition and a description to
 * WaitFor, and expectations test the present state once. The lookups at the end turn a line's
 * first words into a row.
 */
#include "desktop/ScriptVerb.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <SDL.h>

#include "core/Result.h"
#include "desktop/FrontEnd.h"
#include "desktop/ScriptRunner.h"
#include "device/Device.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Texture.h"
#include "ui/EventSystem.h"
#include "ui/RectTransform.h"
#include "ui/Selectable.h"

namespace {

// The whole word must be used up: "12px" fails because parsing stops at the p, and an empty word
// fails with an error code. A minus sign is accepted, so callers that need a range test it
// themselves.
bool IsNumber(const std::string& s) {
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

// For words that IsNumber has accepted. On its own it cannot report a failure: a word with no
// number gives 0, and "12px" gives 12.
double Number(const std::string& s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

std::string Quote(const std::string& s) {
    return "\"" + s + "\"";
}

// --- checks ---

std::string CheckTimeout(const std::vector<std::string>& a) {
    // The time-out is optional, so a[1] exists only when there are two arguments.
    if (a.size() == 2 && !IsNumber(a[1])) return "time-out must be a number of seconds";
    return {};
}
std::string CheckTextTimeout(const std::vector<std::string>& a) {
    if (a.size() == 3 && !IsNumber(a[2])) return "time-out must be a number of seconds";
    return {};
}
std::string CheckFrames(const std::vector<std::string>& a) {
    return IsNumber(a[0]) ? std::string() : "frames needs a number";
}
std::string CheckSeconds(const std::vector<std::string>& a) {
    return IsNumber(a[0]) ? std::string() : "seconds needs a number";
}
std::string CheckAccel(const std::vector<std::string>& a) {
    return IsNumber(a[0]) && IsNumber(a[1]) && IsNumber(a[2]) ? std::string() : "accel needs three numbers";
}
std::string CheckToggle(const std::vector<std::string>& a) {
    return a[1] == "on" || a[1] == "off" ? std::string() : "toggle needs on or off";
}
// Six hex digits RRGGBB (no '#', which starts a comment), optionally followed by "/N": how far (0
// to 255) each channel may be from it; 16 when not given, which takes in the anti-aliased edges of
// flat drawing but not a neighbouring colour.
struct ColourArg {
    int rgb[3] = {0, 0, 0};
    int tolerance = 16;
};
// Fills `out` as it goes, so after a false return it may hold part of a colour. "FF8000/8" gives
// 255, 128, 0 with a tolerance of 8.
bool ParseColour(const std::string& s, ColourArg& out) {
    if (s.size() < 6) return false;
    for (int c = 0; c < 3; ++c) {
        const char* from = s.data() + 2 * c;
        // Both digits are tested first because from_chars is content with less: it would read "1G"
        // as 1 and report no error.
        if (!std::isxdigit(static_cast<unsigned char>(from[0])) ||
            !std::isxdigit(static_cast<unsigned char>(from[1])))
            return false;
        std::from_chars(from, from + 2, out.rgb[c], 16);
    }
    if (s.size() == 6) return true;
    // N starts at index 7, so a word that ends at the slash is refused here.
    if (s[6] != '/' || s.size() == 7) return false;
    auto [p, ec] = std::from_chars(s.data() + 7, s.data() + s.size(), out.tolerance);
    return ec == std::errc() && p == s.data() + s.size() && out.tolerance >= 0 && out.tolerance <= 255;
}
// Tests the value and not the spelling, so "3.0" and "1e2" are counts while "2.5" and "-1" are
// not.
bool IsCount(const std::string& s) {
    return IsNumber(s) && Number(s) >= 0 && Number(s) == std::floor(Number(s));
}
std::string CheckColour(const std::vector<std::string>& a) {
    ColourArg colour;
    if (!ParseColour(a[1], colour))
        return "colour must be RRGGBB or RRGGBB/N (six hex digits, N from 0 to 255)";
    if (!IsNumber(a[2]) || Number(a[2]) <= 0) return "radius must be a number of pixels above 0";
    if (!IsCount(a[3]) || (a.size() == 5 && !IsCount(a[4]))) return "counts must be whole numbers from 0";
    // Compared last, once both words are known to be counts. Equal limits are allowed and ask for
    // an exact number of pixels.
    if (a.size() == 5 && Number(a[4]) < Number(a[3])) return "the most pixels cannot be below the least";
    return {};
}

// wait tracked [TARGET] [SECONDS]: one number alone is the time-out.
std::string CheckWaitTracked(const std::vector<std::string>& a) {
    // With two arguments the first is the target, whatever it looks like. A single argument needs
    // no check, since it is either a number or a target.
    if (a.size() == 2 && !IsNumber(a[1])) return "time-out must be a number of seconds";
    return {};
}

// A key as a script writes it: a name ("Escape", "Enter", "Tab", "Space", "Up", "Down", "Left",
// "Right", "PageUp", "PageDown", "Home", "End", "Backspace", "Delete", "F1" to "F7", or one letter
// or digit), after any of "Shift+" and "Ctrl+"; letters in any case.
struct KeyArg {
    SDL_Keycode code = SDLK_UNKNOWN;
    Uint16 mod = KMOD_NONE;
};
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
// Lowers the word, strips the modifier prefixes in whatever order they come, then looks up what is
// left. "Ctrl+Shift+Q" becomes "q" with both modifier bits set; a bare "Shift+" leaves an empty
// word, which names no key.
std::optional<KeyArg> ParseKey(const std::string& text) {
    static const std::map<std::string, SDL_Keycode> names = {
        {"escape", SDLK_ESCAPE}, {"esc", SDLK_ESCAPE},    {"enter", SDLK_RETURN},
        {"return", SDLK_RETURN}, {"tab", SDLK_TAB},       {"space", SDLK_SPACE},
        {"up", SDLK_UP},         {"down", SDLK_DOWN},     {"left", SDLK_LEFT},
        {"right", SDLK_RIGHT},   {"pageup", SDLK_PAGEUP}, {"pagedown", SDLK_PAGEDOWN},
        {"home", SDLK_HOME},     {"end", SDLK_END},       {"backspace", SDLK_BACKSPACE},
        {"delete", SDLK_DELETE}, {"f1", SDLK_F1},         {"f2", SDLK_F2},
        {"f3", SDLK_F3},         {"f4", SDLK_F4},         {"f5", SDLK_F5},
        {"f6", SDLK_F6},         {"f7", SDLK_F7},
    };
    KeyArg key;
    std::string rest = Lower(text);
    for (;;) {
        if (rest.rfind("shift+", 0) == 0) {
            key.mod |= KMOD_LSHIFT;
            rest.erase(0, 6);
        } else if (rest.rfind("ctrl+", 0) == 0) {
            key.mod |= KMOD_LCTRL;
            rest.erase(0, 5);
        } else {
            break;
        }
    }
    if (auto it = names.find(rest); it != names.end()) {
        key.code = it->second;
        return key;
    }
    // SDL's key codes for letters and digits are their ASCII characters, with letters in lower
    // case, so the lowered character serves as the code.
    if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
        key.code = static_cast<SDL_Keycode>(rest[0]);
        return key;
    }
    return std::nullopt;
}
std::string CheckKey(const std::vector<std::string>& a) {
    return ParseKey(a[0])
               ? std::string()
               : "unknown key " + Quote(a[0]) +
                     " (keys: Escape, Enter, Tab, Space, Up, Down, Left, Right, PageUp, PageDown, Home, "
                     "End, Backspace, Delete, F1 to F7, a letter or digit; after Shift+ or Ctrl+)";
}
std::string CheckTabTo(const std::vector<std::string>& a) {
    if (a.size() == 2 && !IsCount(a[1])) return "the most presses must be a whole number";
    return {};
}

std::string CheckResize(const std::vector<std::string>& a) {
    // IsCount comes first so that Number reads a real number. The upper limit also keeps the
    // conversion to int in DoResize within range.
    for (const std::string& n : a)
        if (!IsCount(n) || Number(n) < 1 || Number(n) > 16384)
            return "resize needs a width and a height in pixels";
    return {};
}

std::string CheckOrientation(const std::vector<std::string>& a) {
    return a[0] == "portrait" || a[0] == "landscape" ? std::string()
                                                     : "orientation needs portrait or landscape";
}

// --- actions ---

double Timeout(ScriptRunner& r, const std::vector<std::string>& a) {
    // Only for actions whose time-out is the second argument; DoWaitText and DoWaitTracked find
    // theirs by their own rules.
    return a.size() > 1 ? Number(a[1]) : r.options().defaultTimeout;
}

DriverResult DoWaitShown(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    // Both lambdas refer to this local, which lives until WaitFor has returned its result.
    const std::string path = a[0];
    return r.WaitFor([&] { return r.driver().IsShown(path); }, Timeout(r, a), "not shown",
                     [&] { return r.DescribeNotShown(path); });
}

DriverResult DoWaitHidden(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    const std::string path = a[0];
    return r.WaitFor([&] { return !r.driver().IsShown(path); }, Timeout(r, a), "still shown",
                     [&] { return Quote(path) + " is active in the hierarchy"; });
}

// Runs frames until the text at PATH is exactly TEXT: for texts the app changes by itself, such as
// a clip's time read-out.
DriverResult DoWaitText(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    const std::string path = a[0], want = a[1];
    const double timeout = a.size() > 2 ? Number(a[2]) : r.options().defaultTimeout;
    return r.WaitFor(
        [&] {
            // A text that cannot be read counts as not matching yet, so the wait goes on until the
            // object turns up or time runs out. The description reads the text afresh, to report
            // what is there at the end and not at the start.
            DriverText t = r.driver().GetText(path);
            return t.ok && t.text == want;
        },
        timeout, "not " + Quote(want),
        [&] {
            DriverText t = r.driver().GetText(path);
            return t.ok ? "found " + Quote(t.text) : t.message;
        });
}

// A user action, followed by the frame that delivers it.
DriverResult Acted(ScriptRunner& r, DriverResult result) {
    // A failed action runs no frame, so the app stays in the state the failure message describes.
    if (result.ok) r.ActionFrame();
    return result;
}

DriverResult DoClick(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    return Acted(r, r.driver().Click(a[0]));
}
DriverResult DoHover(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    return Acted(r, r.driver().Hover(a[0]));
}
DriverResult DoType(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    return Acted(r, r.driver().Type(a[0], a[1], true));
}
DriverResult DoEndEdit(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    return Acted(r, r.driver().EndEdit(a[0]));
}
DriverResult DoToggle(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    // CheckToggle has let through only "on" and "off", so whatever is not "on" means off.
    return Acted(r, r.driver().SetToggle(a[0], a[1] == "on"));
}

DriverResult DoExpectText(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    DriverText t = r.driver().GetText(a[0]);
    if (!t.ok) return DriverResult::Fail(t.message);
    // The comparison is exact, and quoting both texts makes a stray space at either end visible in
    // the message.
    if (t.text != a[1]) return DriverResult::Fail("expected " + Quote(a[1]) + ", found " + Quote(t.text));
    return DriverResult::Ok();
}
DriverResult DoExpectShown(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    if (r.driver().IsShown(a[0])) return DriverResult::Ok();
    return DriverResult::Fail(r.DescribeNotShown(a[0]));
}
DriverResult DoExpectHidden(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    if (!r.driver().IsShown(a[0])) return DriverResult::Ok();
    return DriverResult::Fail(Quote(a[0]) + " is shown");
}
DriverResult DoExpectFits(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    if (r.options().fitsCheck) return r.options().fitsCheck(a[0]);
    return r.driver().Fits(a[0]);
}

// Gives the same RRGGBB form that ParseColour reads, so a colour from a failure message can be put
// straight into a script. Six digits and the closing null fit the eight bytes.
std::string Hex(const std::uint8_t* px) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", px[0], px[1], px[2]);
    return buf;
}

// Where `go` is seen on a screen of that size, in screen pixels (origin bottom-left): the centre of
// a widget's rect, or a scene object's origin through the last-drawn active camera that has it in
// front, inside that camera's part of the screen.
Result<Vector2> SeenAt(const GameObject& go, float width, float height) {
    // A RectTransform that is not under a canvas falls through to the cameras, like any scene
    // object.
    if (const auto* rect = go.GetComponent<RectTransform>(); rect && rect->isUnderCanvas()) {
        const Rect r = rect->screenRect();
        return Vector2{r.x + r.width / 2, r.y + r.height / 2};
    }
    const std::vector<Camera*> cameras = Camera::allCameras();
    for (auto it = cameras.rbegin(); it != cameras.rend(); ++it) {
        const Vector3 p = (*it)->WorldToScreenPoint(go.transform().position(), width, height);
        const Rect area = (*it)->PixelRect(width, height);
        // A point behind a camera can still project to a place inside its area, so the depth in z
        // must be above 0 as well. Points on the border of the area count as inside.
        if (p.z > 0 && p.x >= area.x && p.x <= area.x + area.width && p.y >= area.y &&
            p.y <= area.y + area.height)
            return Vector2{p.x, p.y};
    }
    return Fail(cameras.empty() ? "no camera is active" : "it is in view of no active camera");
}

// expect colour PATH COLOUR RADIUS MIN [MAX]: between MIN and MAX pixels of COLOUR on screen within
// RADIUS pixels of where PATH is seen.
DriverResult DoExpectColour(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    ColourArg colour;
    // The result is not looked at because CheckColour has already accepted this word.
    ParseColour(a[1], colour);
    const double radius = Number(a[2]);
    const long least = std::lround(Number(a[3]));
    // Counts are never below 0, so -1 can stand for no upper limit.
    const long most = a.size() == 5 ? std::lround(Number(a[4])) : -1;
    GameObject* go = r.driver().Find(a[0]);
    if (!go) return DriverResult::Fail(r.DescribeNotShown(a[0]));

    Texture2D shot;
    r.frontEnd().Capture(shot);
    // The position is worked out for the size of the capture itself, so it and the pixels share
    // one scale.
    const auto at = SeenAt(*go, static_cast<float>(shot.width()), static_cast<float>(shot.height()));
    if (!at) return DriverResult::Fail(Quote(a[0]) + " is not on screen: " + at.ErrorText());
    // In a capture 720 rows high, a point 700 above the bottom lies at row 20.
    const double cx = at->x, cy = shot.height() - at->y;  // the capture's rows run top down

    long matching = 0;
    std::map<std::string, long> seen;
    const auto& px = shot.pixels();
    // Walks the square around the circle, cut to the picture so that no index leaves the pixel
    // array. With cx 100 and radius 3 the columns run from 97 to 103. Parts of the circle beyond
    // the edge add nothing to the count.
    for (int y = std::max(0, static_cast<int>(cy - radius));
         y < std::min(shot.height(), static_cast<int>(cy + radius) + 1); ++y)
        for (int x = std::max(0, static_cast<int>(cx - radius));
             x < std::min(shot.width(), static_cast<int>(cx + radius) + 1); ++x) {
            // Distance is measured to the middle of each pixel, hence the half. With the centre at
            // (10, 10) and radius 1, columns and rows 9 and 10 are 0.5 away and count, four pixels
            // in all, while 11 is 1.5 away and does not.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy > radius * radius) continue;
            // Pixels are four bytes each, row after row; the fourth byte is not compared. The cast
            // makes the offset be computed in size_t and not in int.
            const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * shot.width() + x) * 4];
            bool close = true;
            // Each channel has to be close by itself. With FF8000 and the default of 16, a red of
            // 239 still matches and 238 does not.
            for (int c = 0; c < 3; ++c) close = close && std::abs(p[c] - colour.rgb[c]) <= colour.tolerance;
            if (close) ++matching;
            // Tallies every pixel in the circle, matching or not, so a failure can say what colour
            // is there instead.
            ++seen[Hex(p)];
        }
    if (matching >= least && (most < 0 || matching <= most)) return DriverResult::Ok();

    std::string found = std::to_string(matching) + " pixels of " + a[1] + " within " + a[2] + " px of (" +
                        std::to_string(std::lround(cx)) + ", " + std::to_string(std::lround(cy)) +
                        "), where " + Quote(a[0]) + " is seen";
    // If the count is not too low it must be too high, which can only happen when a fifth argument
    // was given, so a[4] exists here.
    std::string want = matching < least ? "at least " + a[3] : "at most " + a[4];
    // On a tie the first in the map's order wins, which is the lowest hex value. The tally is
    // empty when the circle covers no pixel of the capture.
    auto commonest = std::max_element(seen.begin(), seen.end(),
                                      [](const auto& x, const auto& y) { return x.second < y.second; });
    if (commonest != seen.end())
        found += "; the commonest colour there is " + commonest->first + " (" +
                 std::to_string(commonest->second) + " pixels)";
    return DriverResult::Fail("expected " + want + ", found " + found);
}

DriverResult DoFrames(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    // Fractions are rounded, halves away from zero, so 2.5 runs three frames; zero or a negative
    // number runs none. A quit request ends the loop early and the step still succeeds.
    long n = std::lround(Number(a[0]));
    for (long i = 0; i < n && !r.frontEnd().quitRequested(); ++i) r.PacedFrame();
    return DriverResult::Ok();
}

DriverResult DoSeconds(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    const double s = Number(a[0]);
    FrontEnd& fe = r.frontEnd();
    if (fe.engine().manualClock()) {
        // Whole frames, the last one shortened to land on the time asked for. While real work the
        // app waits on is under way (a download, a clip decoding) they take real time too, so
        // the app's clock never runs ahead of it: its stall limits and its waits see the bytes
        // and frames that real seconds bring.
        double remaining = s;
        // Repeated subtraction leaves tiny rounding remains, and without this margin they would
        // cost an extra frame of almost no time. With a frame time of 0.02, a step of 0.05 seconds
        // runs frames of 0.02, 0.02 and 0.01.
        while (remaining > 1e-9 && !fe.quitRequested()) {
            double dt = std::min(r.driver().frameTime, remaining);
            // Asked again before each frame, because work may start or finish in the middle of the
            // step.
            if (ScriptRunner::RealWorkPending())
                r.PacedFrameInRealTime(dt);
            else
                fe.Frame(dt);
            remaining -= dt;
        }
    } else {
        // On the system clock the end is a point in real time. A frame begun just before it runs
        // to completion, so the step can last slightly longer than asked. The cast is needed
        // because a duration in fractional seconds does not convert to the clock's whole ticks by
        // itself.
        auto end =
            std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
        while (std::chrono::steady_clock::now() < end && !fe.quitRequested()) r.PacedFrame();
    }
    return DriverResult::Ok();
}

DriverResult DoAccel(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    // Set before the frame, so that the updates of that frame already read the new value.
    Input::SetAcceleration({static_cast<float>(Number(a[0])), static_cast<float>(Number(a[1])),
                            static_cast<float>(Number(a[2]))});
    r.ActionFrame();
    return DriverResult::Ok();
}

DriverResult DoTargetFound(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    r.frontEnd().ar().FireFound(a.empty() ? "" : a[0]);
    r.ActionFrame();
    return DriverResult::Ok();
}
DriverResult DoTargetLost(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    r.frontEnd().ar().FireLost(a.empty() ? "" : a[0]);
    r.ActionFrame();
    return DriverResult::Ok();
}

// Whether the app's tracker tracks `target` now (any target when empty), and what it tracks.
bool Tracked(ScriptRunner& r, const std::string& target, std::string* what) {
    const std::vector<std::string> tracked = r.frontEnd().activeTracker().TrackedTargets();
    std::string list;
    for (const std::string& t : tracked) list += (list.empty() ? "" : ", ") + t;
    *what = tracked.empty() ? std::string("no target is tracked") : "tracked: " + list;
    // The camera's state and error are added because they can explain why a target is not tracked.
    if (!r.frontEnd().activeTracker().IsCameraRunning()) *what += " (the camera is off)";
    if (CameraArTracker* camera = r.frontEnd().cameraTracker(); camera && !camera->error().empty())
        *what += " (camera: " + camera->error() + ")";
    return target.empty() ? !tracked.empty() : std::count(tracked.begin(), tracked.end(), target) > 0;
}

DriverResult DoWaitTracked(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    std::string target;
    double timeout = r.options().defaultTimeout;
    // A lone number is the time-out: "wait tracked 5" waits up to five seconds for any target.
    // "wait tracked 5 8" waits eight seconds for a target named "5", so a target with a number for
    // a name needs its time-out written out.
    if (a.size() == 1 && IsNumber(a[0]))
        timeout = Number(a[0]);
    else if (!a.empty())
        target = a[0];
    if (a.size() == 2) timeout = Number(a[1]);
    return r.WaitFor(
        [&] {
            std::string what;
            return Tracked(r, target, &what);
        },
        timeout, (target.empty() ? std::string("no target") : Quote(target)) + " not tracked",
        [&] {
            std::string what;
            Tracked(r, target, &what);
            return what;
        });
}

DriverResult DoExpectTracked(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    const std::string target = a.empty() ? "" : a[0];
    std::string what;
    if (Tracked(r, target, &what)) return DriverResult::Ok();
    return DriverResult::Fail("expected " + (target.empty() ? std::string("a target") : Quote(target)) +
                              " tracked, found " + what);
}

DriverResult DoExpectUntracked(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    const std::string target = a.empty() ? "" : a[0];
    std::string what;
    // With no target given, this passes only when nothing at all is tracked. A name that is not in
    // the tracked list passes too, even if no such target exists.
    if (!Tracked(r, target, &what)) return DriverResult::Ok();
    return DriverResult::Fail("expected " + (target.empty() ? std::string("no target") : Quote(target)) +
                              " untracked, found " + what);
}

DriverResult DoOrientation(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    Screen::SetOrientation(a[0] == "portrait" ? ScreenOrientation::Portrait
                                              : ScreenOrientation::LandscapeLeft);
    r.ActionFrame();
    return DriverResult::Ok();
}

DriverResult DoResize(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    // CheckResize has limited both numbers to 1 to 16384, so the conversions cannot overflow. A
    // failed resize runs no frame.
    if (auto resized = r.frontEnd().ResizeTo(static_cast<int>(Number(a[0])), static_cast<int>(Number(a[1])));
        !resized)
        return DriverResult::Fail(resized.ErrorText());
    r.ActionFrame();
    return DriverResult::Ok();
}

DriverResult DoScreenshot(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    std::filesystem::path p(a[0]);
    // An absolute name is used as it stands. With "shots" as the folder, "menu.png" becomes
    // "shots/menu.png".
    if (p.is_relative() && !r.options().screenshotDir.empty())
        p = std::filesystem::path(r.options().screenshotDir) / p;
    if (auto written = r.frontEnd().Screenshot(p.string()); !written)
        return DriverResult::Fail(written.ErrorText());
    return DriverResult::Ok();
}

// Sends the key through the window's own key path: it arrives in the next frame's input phase.
void SendKey(ScriptRunner& r, const KeyArg& key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key.code;
    // The scan code is looked up from the key code, so that both describe the same key under the
    // current keyboard layout.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key.code);
    e.key.keysym.mod = key.mod;
    r.frontEnd().PostEvent(e);
    // The frame runs here, so the key has been delivered when this returns; DoKey and DoTabTo look
    // at its effect straight away.
    r.ActionFrame();
}

// key NAME: the key pressed as in the window; a key that quits the app (Ctrl+Q) ends the script
// with success.
DriverResult DoKey(ScriptRunner& r, const std::vector<std::string>& a, bool& quit) {
    // The optional is opened without a test because CheckKey has already parsed the same word.
    SendKey(r, *ParseKey(a[0]));
    if (r.frontEnd().quitRequested()) quit = true;
    return DriverResult::Ok();
}

// The path of the control with the keyboard focus, or what there is instead.
std::string FocusText(ScriptRunner& r) {
    EventSystem& events = r.frontEnd().events();
    Selectable* s = events.selected();
    if (!s || !s->gameObject()) return "nothing has the keyboard focus";
    return Quote(s->gameObject()->Path()) + " has the keyboard focus" +
           (events.focusVisible() ? "" : " (without its ring: the pointer put it there)");
}

bool HasFocus(ScriptRunner& r, const std::string& path) {
    EventSystem& events = r.frontEnd().events();
    GameObject* go = r.driver().Find(path);
    // The focus must also be visible, so a control that was merely clicked does not count. The
    // null test comes first, or a missing object could equal a selection without an object.
    return go && events.focusVisible() && events.selected() && events.selected()->gameObject() == go;
}

DriverResult DoExpectFocus(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    if (HasFocus(r, a[0])) return DriverResult::Ok();
    // A missing object gets the Driver's reason; otherwise the message names the control that
    // holds the focus instead.
    if (!r.driver().Find(a[0])) return DriverResult::Fail(r.DescribeNotShown(a[0]));
    return DriverResult::Fail("expected the focus on " + Quote(a[0]) + ", found " + FocusText(r));
}

// tab to PATH [MOST]: presses Tab until PATH has the focus, at most MOST times (default 50).
DriverResult DoTabTo(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    const long most = a.size() > 1 ? std::lround(Number(a[1])) : 50;
    std::string visited;
    for (long i = 0; i < most; ++i) {
        // Tested before each press, so a control that already has the focus takes no presses.
        if (HasFocus(r, a[0])) return DriverResult::Ok();
        SendKey(r, {SDLK_TAB, KMOD_NONE});
        // Only the first twelve presses are recorded, to keep the failure message short; the
        // message adds "..." when more were allowed. Presses that leave nothing selected add no
        // name.
        if (Selectable* s = r.frontEnd().events().selected(); s && s->gameObject() && i < 12)
            visited += (visited.empty() ? "" : ", ") + s->gameObject()->name;
    }
    // The loop ends on a press, so its result is still to be tested. With MOST at 0 this is the
    // only test.
    if (HasFocus(r, a[0])) return DriverResult::Ok();
    // A control that is not shown is reported as such, which says more than a list of the places
    // the focus went.
    if (!r.driver().IsShown(a[0])) return DriverResult::Fail(r.DescribeNotShown(a[0]));
    return DriverResult::Fail(Quote(a[0]) + " never had the focus after " + std::to_string(most) +
                              " presses of Tab (the focus went to " +
                              (visited.empty() ? "nothing" : visited) + (most > 12 ? ", ..." : "") + ")");
}

DriverResult DoQuit(ScriptRunner&, const std::vector<std::string>&, bool& quit) {
    quit = true;
    return DriverResult::Ok();
}

}  // namespace

int ScriptVerb::Words() const {
    // A space in the name is what marks two words, so names in the table hold at most one.
    return name.find(' ') == std::string_view::npos ? 1 : 2;
}

const std::vector<ScriptVerb>& ScriptVerbs() {
    // Built on the first call and kept to the end of the program, so pointers to its rows stay
    // valid. The least count in a row is what lets its functions index the arguments without
    // testing the size, and the two must change together. Names have to be unique, since a lookup
    // stops at the first match.
    static const std::vector<ScriptVerb> verbs = {
        {"wait shown", 1, 2, CheckTimeout, DoWaitShown},
        {"wait hidden", 1, 2, CheckTimeout, DoWaitHidden},
        {"wait text", 2, 3, CheckTextTimeout, DoWaitText},
        {"click", 1, 1, nullptr, DoClick},
        {"hover", 1, 1, nullptr, DoHover},
        {"type", 2, 2, nullptr, DoType},
        {"endedit", 1, 1, nullptr, DoEndEdit},
        {"toggle", 2, 2, CheckToggle, DoToggle},
        {"expect text", 2, 2, nullptr, DoExpectText},
        {"expect shown", 1, 1, nullptr, DoExpectShown},
        {"expect hidden", 1, 1, nullptr, DoExpectHidden},
        {"expect colour", 4, 5, CheckColour, DoExpectColour},
        {"expect fits", 1, 1, nullptr, DoExpectFits},
        {"frames", 1, 1, CheckFrames, DoFrames},
        {"seconds", 1, 1, CheckSeconds, DoSeconds},
        {"accel", 3, 3, CheckAccel, DoAccel},
        {"target found", 0, 1, nullptr, DoTargetFound},
        {"target lost", 0, 1, nullptr, DoTargetLost},
        {"wait tracked", 0, 2, CheckWaitTracked, DoWaitTracked},
        {"expect tracked", 0, 1, nullptr, DoExpectTracked},
        {"expect untracked", 0, 1, nullptr, DoExpectUntracked},
        {"orientation", 1, 1, CheckOrientation, DoOrientation},
        {"key", 1, 1, CheckKey, DoKey},
        {"resize", 2, 2, CheckResize, DoResize},
        {"expect focus", 1, 1, nullptr, DoExpectFocus},
        {"tab to", 1, 2, CheckTabTo, DoTabTo},
        {"screenshot", 1, 1, nullptr, DoScreenshot},
        {"quit", 0, 0, nullptr, DoQuit},
    };
    return verbs;
}

const ScriptVerb* FindScriptVerbNamed(std::string_view name) {
    for (const ScriptVerb& v : ScriptVerbs())
        if (v.name == name) return &v;
    return nullptr;
}

const ScriptVerb* FindScriptVerb(const std::vector<std::string>& words) {
    if (words.empty()) return nullptr;
    // A name is matched word for word: a quoted "expect shown" is one word, and names no action
    // whose arguments would then start past the end of the line.
    const ScriptVerb* one = FindScriptVerbNamed(words[0]);
    if (one && one->Words() == 1) return one;
    // Must come before words[1] is read. For "wait shown Menu", "wait" alone names no row, and the
    // joined "wait shown" then finds one.
    if (words.size() < 2) return nullptr;
    const ScriptVerb* two = FindScriptVerbNamed(words[0] + " " + words[1]);
    if (two && two->Words() == 2) return two;
    return nullptr;
}
