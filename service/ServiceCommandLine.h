#pragma once

#include <string>
#include <vector>

// What `fixlane-content-service` was asked to do:
//   fixlane-content-service --root DIR --port N [--bind ADDRESS] [--settings FILE]
//                           [--tls-cert FILE --tls-key FILE] [--verbose | --quiet]
//   fixlane-content-service export-analytics --root DIR [--settings FILE] [--out FILE]
// "--name value" and "--name=value" both work; --help and --version win over everything else.
struct ServiceCommandLine {
    enum class Action { Serve, ExportAnalytics, Help, Version, Error };
    Action action = Action::Serve;
    std::string error;  // for Action::Error: what was wrong, naming the option

    std::string root;
    int port = 0;
    bool havePort = false;
    std::string bind;  // empty: the settings' default
    std::string settings;
    std::string tlsCert, tlsKey;
    std::string out;  // export-analytics: where the events go (empty: stdout)
    bool verbose = false;
    bool quiet = false;

    static ServiceCommandLine Parse(const std::vector<std::string>& args);
    static std::string HelpText();
    static std::string VersionText();
};
