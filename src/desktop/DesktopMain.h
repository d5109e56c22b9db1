#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// What a caller of FixlaneMain may put in place of the app (tests run the real front end, command
// line and script runner over fixture scenes of their own).
struct LaunchHooks {
    // Loads the first scenes once the platform services are up; runs instead of AppStartup::Start.
    // Returns false (with a reason) when they could not be loaded.
    std::function<bool(std::string& error)> startScenes;
};

// The `fixlane` program: reads the arguments (without the program name), sets up the platform
// services (data folder, stored preferences, settings, web client), opens the window or the
// offscreen surface, starts the app and runs the window or the script.
//
// Exit status: 0 when the window was closed or the script passed (or quit), 1 when a script step
// failed or the app could not start, 2 for a wrong command line or an unreadable or malformed
// script or settings file. Help and version go to `out`, everything else to `err`.
int FixlaneMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const LaunchHooks& hooks = {});
