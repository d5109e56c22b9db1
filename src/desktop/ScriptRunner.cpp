/*
 * Runs parsed steps in order against the front end and stops at the first failure, at a quit step
 * or when the window is closed. Each step is handed to its table entry along with this runner.
 * Under a manual clock frames follow each other without pause and time-outs are measured in app
 * time; otherwise frames are paced against the steady clock.
 */
#include "desktop/ScriptRunner.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "desktop/FrontEnd.h"
#include "desktop/ScriptVerb.h"
#include "engine/Engine.h"
#include "net/WebClient.h"
#include "video/VideoPlayback.h"

namespace {

std::string Quote(const std::string& s) {
    return "\"" + s + "\"";
}

std::string SecondsText(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", s);
    return buf;
}

bool WebBusy() {
    WebClient* web = WebClient::Current();
    // Having no web client counts as idle.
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
        // A step that worked still fails the script if the window was closed meanwhile, unless
        // that step was itself the quit.
        if (r.ok && !quit && frontEnd_.quitRequested()) r = DriverResult::Fail("the window was closed");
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

// Work that proceeds in real time whatever the app's clock says, so WaitFor holds a manual clock
// still for it.
bool ScriptRunner::RealWorkPending() {
    return WebBusy() || VideoPlayback::AnyWaitingForDecoder();
}

void ScriptRunner::PacedFrameInRealTime(double dt) {
    // Taken before the frame so that the work counts towards its length: if a 50 ms frame takes 20
    // ms to run, about 30 ms are left to wait.
    auto start = std::chrono::steady_clock::now();
    frontEnd_.Frame(dt);
    frontEnd_.WaitUntil(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(dt)));
}

void ScriptRunner::PacedFrame(double dt) {
    auto start = std::chrono::steady_clock::now();
    frontEnd_.Frame(dt);
    // Only real-time runs wait here; a manual clock lets a script finish faster than the time it
    // simulates.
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
        // Tested before the time-out and before any frame, so a condition that already holds
        // passes at once, even with a time-out of 0.
        if (condition()) return DriverResult::Ok();
        if (frontEnd_.quitRequested()) return DriverResult::Fail("the window was closed");
        // Under a manual clock the time-out is the app's time, which stands still while real work
        // is pending, and real time bounds it too, so a wait never outlasts its time-out.
        const double realElapsed = std::chrono::duration<double>(Clock::now() - realStart).count();
        const double elapsed = manual ? engine.time() - engineStart : realElapsed;
        // With a 10 s time-out, a download that holds app time at 2 s still fails the wait once 10
        // real seconds have gone. The description is made only now, so it tells the state at the
        // moment of failure.
        if (elapsed >= timeout || realElapsed >= timeout)
            return DriverResult::Fail(what + " after " + SecondsText(timeout) + ": " + describe());
        if (manual && RealWorkPending()) {
            // Let the transfer or the decoding move on in real time without the app's clock
            // running ahead.
            frontEnd_.Frame(0);
            // The short sleep keeps this loop from taking a whole processor core while it waits.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            PacedFrame();
        }
    }
}

std::string ScriptRunner::DescribeNotShown(const std::string& path) const {
    DriverResult shown = driver_.Shown(path);
    // Asks the driver again, so the message gives its reason for the path not being shown.
    return shown ? Quote(path) + " is shown" : shown.message;
}

DriverResult ScriptRunner::RunStep(const ScriptStep& step, bool& quit) {
    // Steps from ParseScript carry their entry already; a step without one is looked up by its
    // verb's name.
    const ScriptVerb* action = step.action ? step.action : FindScriptVerbNamed(step.verb);
    if (!action) return DriverResult::Fail("unknown action " + Quote(step.verb));
    return action->run(*this, step.args, quit);
}
