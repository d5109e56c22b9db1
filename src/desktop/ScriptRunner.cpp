#include "desktop/ScriptRunner.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "desktop/FrontEnd.h"
#include "device/Device.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "net/WebClient.h"

namespace {

double Number(const std::string& s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

std::string Quote(const std::string& s) {
    return "\"" + s + "\"";
}

// A name as written in a path ('/' and '\' escaped).
std::string EscapeName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '/' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string SecondsText(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", s);
    return buf;
}

bool WebBusy() {
    WebClient* web = WebClient::Current();
    return web && web->activeRequests() > 0;
}

}  // namespace

ScriptRunner::ScriptRunner(FrontEnd& frontEnd, Options options)
    : frontEnd_(frontEnd), options_(std::move(options)), driver_(frontEnd.engine(), &frontEnd.events()) {}

ScriptRunner::Outcome ScriptRunner::Run(const std::vector<ScriptStep>& steps) {
    Outcome out;
    for (const auto& step : steps) {
        bool quit = false;
        DriverResult r = RunStep(step, quit);
        if (r.ok && frontEnd_.quitRequested()) r = DriverResult::Fail("the window was closed");
        if (!r.ok) {
            std::string text = step.text;
            // The step as written, without surrounding blanks or a trailing comment's spaces.
            auto first = text.find_first_not_of(" \t");
            auto last = text.find_last_not_of(" \t");
            text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
            out.ok = false;
            out.line = step.line;
            out.message = "line " + std::to_string(step.line) + ": " + text + ": " + r.message;
            return out;
        }
        if (quit) {
            out.quit = true;
            return out;
        }
    }
    return out;
}

void ScriptRunner::PacedFrame(double dt) {
    auto start = std::chrono::steady_clock::now();
    frontEnd_.Frame(dt);
    if (!frontEnd_.engine().manualClock())
        frontEnd_.WaitUntil(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(driver_.frameTime)));
}

void ScriptRunner::ActionFrame() {
    PacedFrame();
}

DriverResult ScriptRunner::WaitFor(const std::function<bool()>& condition, double timeout,
                                   const std::string& what, const std::function<std::string()>& describe) {
    using Clock = std::chrono::steady_clock;
    Engine& engine = frontEnd_.engine();
    const bool manual = engine.manualClock() != nullptr;
    const auto realStart = Clock::now();
    const double engineStart = engine.time();
    for (;;) {
        if (condition()) return DriverResult::Ok();
        if (frontEnd_.quitRequested()) return DriverResult::Fail("the window was closed");
        double realElapsed = std::chrono::duration<double>(Clock::now() - realStart).count();
        double elapsed = manual ? engine.time() - engineStart : realElapsed;
        if (elapsed >= timeout || (manual && realElapsed >= timeout))
            return DriverResult::Fail(what + " after " + SecondsText(timeout) + ": " + describe());
        if (manual && WebBusy()) {
            // Let the transfer move on in real time without the app's clock running ahead.
            frontEnd_.Frame(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            PacedFrame();
        }
    }
}

std::string ScriptRunner::DescribeNotShown(const std::string& path) const {
    auto names = Driver::SplitPath(path);
    if (names.empty()) return "the path is empty";
    if (GameObject* go = driver_.Find(path)) {
        if (go->activeInHierarchy()) return Quote(path) + " is shown";
        // The topmost inactive object on the way down is what hides it.
        GameObject* hider = nullptr;
        for (GameObject* g = go; g; g = g->parent())
            if (!g->activeSelf()) hider = g;
        if (hider == go || !hider) return Quote(path) + " is inactive";
        return Quote(path) + " is hidden: " + Quote(hider->Path()) + " is inactive";
    }
    Scene* scene = nullptr;
    std::string loaded;
    for (Scene* s : frontEnd_.engine().LoadedScenes()) {
        loaded += (loaded.empty() ? "" : ", ") + Quote(s->name());
        if (!scene && s->name() == names[0]) scene = s;
    }
    if (!scene)
        return "no loaded scene " + Quote(names[0]) + " (loaded: " + (loaded.empty() ? "none" : loaded) + ")";
    if (names.size() == 1) return Quote(path) + " names a scene, not an object";
    std::string prefix = EscapeName(names[0]);
    GameObject* parent = nullptr;
    for (std::size_t i = 1; i < names.size(); ++i) {
        std::string next = prefix + "/" + EscapeName(names[i]);
        GameObject* go = driver_.Find(next);
        if (!go) {
            std::string siblings;
            int listed = 0;
            auto list = [&](const GameObject& g) {
                if (listed++ < 12) siblings += (siblings.empty() ? "" : ", ") + Quote(g.name);
            };
            if (parent)
                for (const auto& c : parent->children()) list(*c);
            else
                for (const auto& r : scene->rootObjects()) list(*r);
            if (listed > 12) siblings += ", ...";
            std::string where = parent ? Quote(parent->Path()) + " has no child "
                                       : "scene " + Quote(names[0]) + " has no root ";
            return "no object " + Quote(path) + ": " + where + Quote(names[i]) +
                   (siblings.empty() ? std::string(" (it has none)") : " (there are " + siblings + ")");
        }
        parent = go;
        prefix = next;
    }
    return "no object " + Quote(path);
}

DriverResult ScriptRunner::RunStep(const ScriptStep& step, bool& quit) {
    const std::string& v = step.verb;
    const auto& a = step.args;
    if (v == "wait shown" || v == "wait hidden") {
        double timeout = a.size() > 1 ? Number(a[1]) : options_.defaultTimeout;
        const std::string path = a[0];
        if (v == "wait shown")
            return WaitFor([&] { return driver_.IsShown(path); }, timeout, "not shown",
                           [&] { return DescribeNotShown(path); });
        return WaitFor([&] { return !driver_.IsShown(path); }, timeout, "still shown",
                       [&] { return Quote(path) + " is active in the hierarchy"; });
    }
    if (v == "click" || v == "type" || v == "endedit" || v == "toggle") {
        DriverResult r;
        if (v == "click")
            r = driver_.Click(a[0]);
        else if (v == "type")
            r = driver_.Type(a[0], a[1], true);
        else if (v == "endedit")
            r = driver_.EndEdit(a[0]);
        else
            r = driver_.SetToggle(a[0], a[1] == "on");
        if (r.ok) ActionFrame();
        return r;
    }
    if (v == "expect text") {
        DriverText t = driver_.GetText(a[0]);
        if (!t.ok) return DriverResult::Fail(t.message);
        if (t.text != a[1]) return DriverResult::Fail("expected " + Quote(a[1]) + ", found " + Quote(t.text));
        return DriverResult::Ok();
    }
    if (v == "expect shown") {
        if (driver_.IsShown(a[0])) return DriverResult::Ok();
        return DriverResult::Fail(DescribeNotShown(a[0]));
    }
    if (v == "expect hidden") {
        if (!driver_.IsShown(a[0])) return DriverResult::Ok();
        return DriverResult::Fail(Quote(a[0]) + " is shown");
    }
    if (v == "frames") {
        long n = std::lround(Number(a[0]));
        for (long i = 0; i < n && !frontEnd_.quitRequested(); ++i) PacedFrame();
        return DriverResult::Ok();
    }
    if (v == "seconds") {
        double s = Number(a[0]);
        Engine& engine = frontEnd_.engine();
        if (engine.manualClock()) {
            // Whole frames, the last one shortened to land on the time asked for.
            double remaining = s;
            while (remaining > 1e-9 && !frontEnd_.quitRequested()) {
                double dt = std::min(driver_.frameTime, remaining);
                frontEnd_.Frame(dt);
                remaining -= dt;
            }
        } else {
            auto end = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(s));
            while (std::chrono::steady_clock::now() < end && !frontEnd_.quitRequested()) PacedFrame();
        }
        return DriverResult::Ok();
    }
    if (v == "accel") {
        Input::SetAcceleration({static_cast<float>(Number(a[0])), static_cast<float>(Number(a[1])),
                                static_cast<float>(Number(a[2]))});
        ActionFrame();
        return DriverResult::Ok();
    }
    if (v == "target found" || v == "target lost") {
        std::string name = a.empty() ? "" : a[0];
        if (v == "target found")
            frontEnd_.ar().FireFound(name);
        else
            frontEnd_.ar().FireLost(name);
        ActionFrame();
        return DriverResult::Ok();
    }
    if (v == "orientation") {
        Screen::SetOrientation(a[0] == "portrait" ? ScreenOrientation::Portrait
                                                  : ScreenOrientation::LandscapeLeft);
        ActionFrame();
        return DriverResult::Ok();
    }
    if (v == "screenshot") {
        std::filesystem::path p(a[0]);
        if (p.is_relative() && !options_.screenshotDir.empty())
            p = std::filesystem::path(options_.screenshotDir) / p;
        std::string error;
        if (!frontEnd_.Screenshot(p.string(), &error)) return DriverResult::Fail(error);
        return DriverResult::Ok();
    }
    if (v == "quit") {
        quit = true;
        return DriverResult::Ok();
    }
    return DriverResult::Fail("unknown action " + Quote(v));
}
