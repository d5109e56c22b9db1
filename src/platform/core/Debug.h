#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The two log kinds of the app: plain debug lines and error lines. They are records of the process
// logger (core/Logger.h) at the info and error levels, subsystem "app"; tests install a capture to
// read them, which then takes every line whatever the logger's level.
class Debug {
public:
    enum class Kind { Log, Error };
    struct Line {
        Kind kind;
        std::string text;
    };
    using Sink = std::function<void(Kind, std::string_view)>;

    static void Log(std::string_view text);
    static void LogError(std::string_view text);

    // Replaces the sink (stderr by default); returns the previous one. An empty sink restores stderr.
    static Sink SetSink(Sink sink);
};

// Collects every log line written while it lives (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Debug::Line>& Lines() const { return lines_; }
    std::vector<std::string> Errors() const;
    bool Contains(std::string_view fragment) const;
    void Clear() { lines_.clear(); }

private:
    std::vector<Debug::Line> lines_;
    Debug::Sink previous_;
};
