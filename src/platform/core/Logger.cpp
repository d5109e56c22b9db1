/*
 * Filters records by a process-wide level and hands each one that passes to the sink, if one is
 * set, or else writes it as one line to stderr. Write tests the level before taking any lock, then
 * holds the sink mutex until the record is delivered, so records come out one at a time. The
 * level, mutex and sink are function-local statics, built at first use, so logging also works
 * while other files' globals are being constructed. FormatLine touches none of that shared state:
 * the caller supplies the time and the kind of target.
 */
#include "core/Logger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

std::atomic<int>& CurrentLevel() {
    static std::atomic<int> level{static_cast<int>(LogLevel::Info)};
    return level;
}

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}

Logger::Sink& CurrentSink() {
    static Logger::Sink sink;
    return sink;
}

// Decided once: systemd does not move stderr under a running process.
bool Journal() {
    static const bool journal = Logger::StderrIsJournal();
    return journal;
}

// The scale runs opposite to LogLevel: the more severe the record, the smaller the number. The
// return after the switch covers a value outside the enum and treats it as Info.
int SyslogPriority(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return 7;
        case LogLevel::Info:
            return 6;
        case LogLevel::Warning:
            return 4;
        case LogLevel::Error:
            return 3;
    }
    return 6;
}

void AppendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    // The byte is taken as unsigned so that UTF-8 bytes from 0x80 up fail the `< 0x20` test and
    // pass through unchanged; as negative chars they would be escaped.
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            // High digit first: 0x1B gives kHex[1] and kHex[11], so "\x1b".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

}  // namespace

bool Logger::Enabled(LogLevel level) {
    // Relaxed order is enough because the level guards no other data; a thread that sees a change
    // late only judges a few records by the old level.
    return static_cast<int>(level) >= CurrentLevel().load(std::memory_order_relaxed);
}

void Logger::SetLevel(LogLevel level) {
    CurrentLevel() = static_cast<int>(level);
}

LogLevel Logger::Level() {
    return static_cast<LogLevel>(CurrentLevel().load());
}

std::optional<LogLevel> Logger::ParseLevel(std::string_view name) {
    std::string lower;
    // Lowercased by hand for ASCII only, so the process locale has no say.
    for (char c : name) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (lower == "debug") return LogLevel::Debug;
    if (lower == "info") return LogLevel::Info;
    if (lower == "warning" || lower == "warn") return LogLevel::Warning;
    if (lower == "error") return LogLevel::Error;
    return std::nullopt;
}

std::string_view Logger::LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

std::string Logger::FormatLine(const Record& record, bool journal, long long millisSinceEpoch) {
    std::string line;
    if (journal) {
        line = "<" + std::to_string(SyslogPriority(record.level)) + ">";
    } else {
        std::time_t seconds = static_cast<std::time_t>(millisSinceEpoch / 1000);
        std::tm tm{};
        // gmtime_r fills the caller's `tm` rather than a buffer shared by the process, so
        // FormatLine needs no lock.
        gmtime_r(&seconds, &tm);
        char stamp[40];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
        char millis[8];
        // The remainder of the division above: 1234567 ms is second 1234 and ".567Z ".
        std::snprintf(millis, sizeof millis, ".%03dZ ", static_cast<int>(millisSinceEpoch % 1000));
        line = stamp;
        line += millis;
        line += LevelName(record.level);
        line += ' ';
    }
    line += '[';
    AppendEscaped(line, record.subsystem);
    line += "] ";
    AppendEscaped(line, record.text);
    return line;
}

bool Logger::StderrIsJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream || !*stream) return false;
    unsigned long long device = 0, inode = 0;
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
    struct stat st {};
    if (::fstat(STDERR_FILENO, &st) != 0) return false;
    // The variable alone proves nothing, since a child process inherits it even when its stderr is
    // redirected; only a match of both numbers does.
    return static_cast<unsigned long long>(st.st_dev) == device &&
           static_cast<unsigned long long>(st.st_ino) == inode;
}

void Logger::Write(LogLevel level, std::string_view subsystem, std::string_view text) {
    if (!Enabled(level)) return;
    std::lock_guard lock(SinkMutex());
    // The sink runs with the mutex held, and the mutex is not recursive, so a sink must not log a
    // record that passes the level or call SetSink.
    if (auto& sink = CurrentSink()) {
        sink(Record{level, std::string(subsystem), std::string(text)});
        return;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::string line = FormatLine(Record{level, std::string(subsystem), std::string(text)}, Journal(),
                                  std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    // Added before the write so that the text and its line end go out in the same fwrite.
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

Logger::Sink Logger::SetSink(Sink sink) {
    std::lock_guard lock(SinkMutex());
    Sink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}
