#pragma once

#include <string>
#include <vector>

// What `fixlane` was asked to do.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::string error;  // for Action::Error: what was wrong, without the program name

    bool headless = false;
    bool manualClock = false;
    std::string script;         // empty: an interactive window
    std::string screenshotDir;  // where relative screenshot names go (default: the working folder)
    std::string dataDir;        // empty: the default persistent data folder
    std::string settings;       // empty: the default settings file
    std::string orientation;    // "portrait", "landscape" or empty (the device's own)
    std::string camera;         // a V4L2 device or a video file; empty: the "camera" setting
    bool calibrateCamera = false;
    std::string board;  // with calibrateCamera: write the calibration board's picture here
    // Walks the app's panels checking their layout (with --script: that script's `expect fits`
    // steps are the checks, collected rather than stopping it).
    bool checkLayout = false;
    bool verbose = false;  // log debug lines too
    bool quiet = false;    // log errors only

    // Reads the arguments after the program name. "--name value" and "--name=value" both work;
    // "--" ends the options (no operands are taken, so anything after it is an error too).
    static CommandLine Parse(const std::vector<std::string>& args);
    static std::string HelpText();
    static std::string VersionText();
};
