#pragma once

#include <functional>
#include <string>
#include <vector>

#include "desktop/Script.h"
#include "ui/Driver.h"

class FrontEnd;

// Runs a parsed headless script against the running app, acting as a user through the Driver:
// clicks, typing and toggles go through the event system at the widgets' on-screen positions,
// waits run frames until a condition holds, and screenshots are drawn by the same renderer as the
// window's frames.
//
// Timing: every step that acts (click, type, endedit, toggle, accel, target, orientation) is
// followed by one frame, as input in the window is delivered at the start of a frame whose updates
// and drawing follow. With the system clock, frames are paced to the frame time. With a manual
// clock every frame advances it by the frame time, except that a wait holds it still while web
// requests are in flight, so network speed never changes what the app's timers see; a wait still
// gives up after its time-out in real time.
class ScriptRunner {
public:
    struct Options {
        std::string screenshotDir;  // relative screenshot names go here (empty: the working folder)
        double defaultTimeout = 10;
        // Runs `expect fits PATH` in place of the Driver's check when set (the layout check
        // collects what it finds and lets the walk go on).
        std::function<DriverResult(const std::string& path)> fitsCheck;
    };
    struct Outcome {
        bool ok = true;
        bool quit = false;    // a quit step ended the script
        int line = 0;         // of the failed step
        std::string message;  // "line N: STEP: what was found instead"
    };

    ScriptRunner(FrontEnd& frontEnd, Options options);

    Outcome Run(const std::vector<ScriptStep>& steps);
    // One step, run by its action in the verb table; `quit` is set by a quit step.
    DriverResult RunStep(const ScriptStep& step, bool& quit);

    // What the actions of the verb table act through.
    Driver& driver() { return driver_; }
    FrontEnd& frontEnd() { return frontEnd_; }
    const Options& options() const { return options_; }
    // Why PATH is not shown, as the Driver says it: the part of the path that is missing, or the
    // object that hides it.
    std::string DescribeNotShown(const std::string& path) const;
    // Runs frames until `condition` holds; after `timeout` fails with "<what> after T s: <describe>".
    DriverResult WaitFor(const std::function<bool()>& condition, double timeout, const std::string& what,
                         const std::function<std::string()>& describe);
    // One frame, paced to the frame time on the system clock.
    void PacedFrame(double dt = -1);
    // Real work the app waits on is under way: web transfers, or a clip's decoding behind its
    // clock. A manual clock must not run ahead of it.
    static bool RealWorkPending();
    // One frame of `dt` that also takes `dt` of real time, whichever clock the app runs on.
    void PacedFrameInRealTime(double dt);
    // The frame that follows a step that acts.
    void ActionFrame();

private:
    FrontEnd& frontEnd_;
    Options options_;
    Driver driver_;
};
