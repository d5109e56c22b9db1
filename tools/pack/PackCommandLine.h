#pragma once

#include <string>
#include <vector>

// What `fixlane-pack` was asked to do: SOURCE_DIR OUT_ROOT (pack), check SOURCE_DIR (report every
// problem of the sources), or its help or version.
struct PackCommandLine {
    enum class Action { Pack, Check, Help, Version, Error };
    Action action = Action::Pack;
    std::string error;  // for Action::Error: what was wrong, without the program name

    std::string source;
    std::string out;  // empty for Check
    bool verbose = false;  // debug lines too
    bool quiet = false;    // errors only: no warnings, no summary

    // The arguments after the program name; "--" ends the options, so a folder may start with "-".
    static PackCommandLine Parse(const std::vector<std::string>& args);
    static std::string HelpText();
    static std::string VersionText();
};
