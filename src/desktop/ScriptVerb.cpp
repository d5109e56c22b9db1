#include "desktop/ScriptVerb.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "desktop/FrontEnd.h"
#include "desktop/ScriptRunner.h"
#include "device/Device.h"
#include "engine/Engine.h"

namespace {

bool IsNumber(const std::string& s) {
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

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
    if (a.size() == 2 && !IsNumber(a[1])) return "time-out must be a number of seconds";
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
std::string CheckOrientation(const std::vector<std::string>& a) {
    return a[0] == "portrait" || a[0] == "landscape" ? std::string()
                                                     : "orientation needs portrait or landscape";
}

// --- actions ---

double Timeout(ScriptRunner& r, const std::vector<std::string>& a) {
    return a.size() > 1 ? Number(a[1]) : r.options().defaultTimeout;
}

DriverResult DoWaitShown(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    const std::string path = a[0];
    return r.WaitFor([&] { return r.driver().IsShown(path); }, Timeout(r, a), "not shown",
                     [&] { return r.DescribeNotShown(path); });
}

DriverResult DoWaitHidden(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    const std::string path = a[0];
    return r.WaitFor([&] { return !r.driver().IsShown(path); }, Timeout(r, a), "still shown",
                     [&] { return Quote(path) + " is active in the hierarchy"; });
}

// A user action, followed by the frame that delivers it.
DriverResult Acted(ScriptRunner& r, DriverResult result) {
    if (result.ok) r.ActionFrame();
    return result;
}

DriverResult DoClick(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    return Acted(r, r.driver().Click(a[0]));
}
DriverResult DoType(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    return Acted(r, r.driver().Type(a[0], a[1], true));
}
DriverResult DoEndEdit(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    return Acted(r, r.driver().EndEdit(a[0]));
}
DriverResult DoToggle(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    return Acted(r, r.driver().SetToggle(a[0], a[1] == "on"));
}

DriverResult DoExpectText(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    DriverText t = r.driver().GetText(a[0]);
    if (!t.ok) return DriverResult::Fail(t.message);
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

DriverResult DoFrames(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    long n = std::lround(Number(a[0]));
    for (long i = 0; i < n && !r.frontEnd().quitRequested(); ++i) r.PacedFrame();
    return DriverResult::Ok();
}

DriverResult DoSeconds(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    const double s = Number(a[0]);
    FrontEnd& fe = r.frontEnd();
    if (fe.engine().manualClock()) {
        // Whole frames, the last one shortened to land on the time asked for.
        double remaining = s;
        while (remaining > 1e-9 && !fe.quitRequested()) {
            double dt = std::min(r.driver().frameTime, remaining);
            fe.Frame(dt);
            remaining -= dt;
        }
    } else {
        auto end =
            std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
        while (std::chrono::steady_clock::now() < end && !fe.quitRequested()) r.PacedFrame();
    }
    return DriverResult::Ok();
}

DriverResult DoAccel(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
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

DriverResult DoOrientation(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    Screen::SetOrientation(a[0] == "portrait" ? ScreenOrientation::Portrait
                                              : ScreenOrientation::LandscapeLeft);
    r.ActionFrame();
    return DriverResult::Ok();
}

DriverResult DoScreenshot(ScriptRunner& r, const std::vector<std::string>& a, bool&) {
    std::filesystem::path p(a[0]);
    if (p.is_relative() && !r.options().screenshotDir.empty())
        p = std::filesystem::path(r.options().screenshotDir) / p;
    std::string error;
    if (!r.frontEnd().Screenshot(p.string(), &error)) return DriverResult::Fail(error);
    return DriverResult::Ok();
}

DriverResult DoQuit(ScriptRunner&, const std::vector<std::string>&, bool& quit) {
    quit = true;
    return DriverResult::Ok();
}

}  // namespace

int ScriptVerb::Words() const {
    return name.find(' ') == std::string_view::npos ? 1 : 2;
}

const std::vector<ScriptVerb>& ScriptVerbs() {
    static const std::vector<ScriptVerb> verbs = {
        {"wait shown", 1, 2, CheckTimeout, DoWaitShown},
        {"wait hidden", 1, 2, CheckTimeout, DoWaitHidden},
        {"click", 1, 1, nullptr, DoClick},
        {"type", 2, 2, nullptr, DoType},
        {"endedit", 1, 1, nullptr, DoEndEdit},
        {"toggle", 2, 2, CheckToggle, DoToggle},
        {"expect text", 2, 2, nullptr, DoExpectText},
        {"expect shown", 1, 1, nullptr, DoExpectShown},
        {"expect hidden", 1, 1, nullptr, DoExpectHidden},
        {"frames", 1, 1, CheckFrames, DoFrames},
        {"seconds", 1, 1, CheckSeconds, DoSeconds},
        {"accel", 3, 3, CheckAccel, DoAccel},
        {"target found", 0, 1, nullptr, DoTargetFound},
        {"target lost", 0, 1, nullptr, DoTargetLost},
        {"orientation", 1, 1, CheckOrientation, DoOrientation},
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
    if (const ScriptVerb* one = FindScriptVerbNamed(words[0])) return one;
    if (words.size() > 1) return FindScriptVerbNamed(words[0] + " " + words[1]);
    return nullptr;
}
