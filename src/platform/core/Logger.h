#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The one logger of every program (the app, the content service, the packer).
//
// A record has a level, the subsystem that wrote it and a text. Records below the current level
// are dropped before any formatting. Where records go:
//   - stderr, one line each: "2027-01-04T20:55:01.123Z warning [service] text" (UTC, milliseconds);
//   - the journal, when stderr is the journal stream systemd gave the process ($JOURNAL_STREAM names
//     stderr's device and inode): "<4>[service] text", the syslog priority prefix journald reads,
//     and no time stamp, since the journal keeps its own;
//   - a sink set by a test, which receives every record that passes the level.
// A line never spans lines: control characters in the text are written as "\n", "\t" or "\xNN".
//
// Safe from any thread; one record is one write, so lines of threads never mix.
enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

class Logger {
public:
    struct Record {
        LogLevel level;
        std::string subsystem;
        std::string text;
    };
    using Sink = std::function<void(const Record&)>;

    // The settings key every program reads its level from.
    static constexpr const char* kLevelSetting = "logLevel";

    static void Write(LogLevel level, std::string_view subsystem, std::string_view text);
    static bool Enabled(LogLevel level);

    // Info by default; --verbose gives Debug, --quiet gives Error.
    static void SetLevel(LogLevel level);
    static LogLevel Level();
    // "debug", "info", "warning" (or "warn") and "error", any case; none for anything else.
    static std::optional<LogLevel> ParseLevel(std::string_view name);
    static std::string_view LevelName(LogLevel level);

    // Replaces the sink (stderr or the journal by default); returns the previous one. An empty
    // sink restores the default.
    static Sink SetSink(Sink sink);

    // The text of one stderr or journal line of `record`, without the line end; `millisSinceEpoch`
    // stamps it (unused for the journal).
    static std::string FormatLine(const Record& record, bool journal, long long millisSinceEpoch);
    // Whether $JOURNAL_STREAM names the file open as stderr.
    static bool StderrIsJournal();
};
