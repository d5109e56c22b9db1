/*
 * Checks the logger from level filtering to the finished line, along with the Debug calls that
 * feed it. Recorded swaps in a sink that stores the records, so tests can look at what gets past
 * the level. The level, the sink and JOURNAL_STREAM are shared by the whole process, so whatever a
 * test changes is put back afterwards.
 */
#include "core/Logger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/Debug.h"

namespace {

// Records what reaches the logger's output while it lives, and restores the level.
struct Recorded {
    std::vector<Logger::Record> records;
    Logger::Sink previous;
    // Read when the object is made, so a test has to create its Recorded before it calls SetLevel,
    // or the changed level would be the one restored.
    LogLevel level = Logger::Level();
    Recorded() {
        // The sink holds this, so the object must stay where it is until the destructor has put
        // the previous sink back.
        previous = Logger::SetSink([this](const Logger::Record& r) { records.push_back(r); });
    }
    ~Recorded() {
        Logger::SetSink(std::move(previous));
        Logger::SetLevel(level);
    }
};

TEST(Logger, DropsRecordsBelowTheLevel) {
    struct Case {
        LogLevel threshold;
        std::vector<LogLevel> kept;
    } cases[] = {
        {LogLevel::Debug, {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error}},
        {LogLevel::Info, {LogLevel::Info, LogLevel::Warning, LogLevel::Error}},
        {LogLevel::Warning, {LogLevel::Warning, LogLevel::Error}},
        {LogLevel::Error, {LogLevel::Error}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Logger::LevelName(c.threshold)));
        // A new one for each case, so records starts empty and the level is restored before the
        // next case.
        Recorded rec;
        Logger::SetLevel(c.threshold);
        for (auto l : {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error})
            Logger::Write(l, "test", Logger::LevelName(l));
        std::vector<LogLevel> got;
        for (const auto& r : rec.records) got.push_back(r.level);
        EXPECT_EQ(got, c.kept);
    }
}

TEST(Logger, ParsesLevelNames) {
    struct Case {
        const char* name;
        std::optional<LogLevel> level;
    } cases[] = {
        {"debug", LogLevel::Debug},  {"INFO", LogLevel::Info},   {"Warning", LogLevel::Warning},
        {"warn", LogLevel::Warning}, {"error", LogLevel::Error}, {"", std::nullopt},
        {"verbose", std::nullopt},   {"errors", std::nullopt},
    };
    // Case does not matter and "warn" is accepted for Warning, but the whole word must match:
    // "errors" gives no level.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Logger::ParseLevel(c.name), c.level);
    }
}

TEST(Logger, FormatsOneLineWithTimeLevelAndSubsystem) {
    // 2027-01-04T20:55:01.007Z
    const long long at = 1799096101007LL;
    struct Case {
        Logger::Record record;
        bool journal;
        const char* line;
    } cases[] = {
        {{LogLevel::Warning, "service", "disk slow"},
         false,
         "2027-01-04T20:55:01.007Z warning [service] disk slow"},
        {{LogLevel::Info, "app", "hello"}, false, "2027-01-04T20:55:01.007Z info [app] hello"},
        {{LogLevel::Error, "pack", "bad"}, true, "<3>[pack] bad"},
        {{LogLevel::Debug, "net", "x"}, true, "<7>[net] x"},
        {{LogLevel::Info, "app", "two\nlines\tand\x01"}, true, "<6>[app] two\\nlines\\tand\\x01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // In journal form a priority in angle brackets replaces the time and the level name: 3 for
        // error, 6 for info, 7 for debug, as in syslog. Line breaks and control characters come
        // out as escapes, so one record stays one line.
        EXPECT_EQ(Logger::FormatLine(c.record, c.journal, at), c.line);
    }
}

TEST(Logger, KnowsTheJournalOnlyWhenItIsStderr) {
    const char* old = std::getenv("JOURNAL_STREAM");
    // Copied because the setenv calls below may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    struct stat st {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &st), 0);
    // JOURNAL_STREAM names a stream as "device:inode", so this value describes the test's own
    // stderr whatever it is connected to.
    const std::string mine = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    struct Case {
        const char* what;
        std::string value;
        bool journal;
    } cases[] = {
        {"stderr's own device and inode", mine, true},
        {"another file", std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + 1), false},
        {"not two numbers", "journal", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("JOURNAL_STREAM", c.value.c_str(), 1);
        EXPECT_EQ(Logger::StderrIsJournal(), c.journal);
    }
    // A variable that was not set is removed again, since set-but-empty is a different state for
    // later code.
    if (old)
        ::setenv("JOURNAL_STREAM", saved.c_str(), 1);
    else
        ::unsetenv("JOURNAL_STREAM");
}

TEST(Logger, DebugLinesAreRecordsOfTheApp) {
    Recorded rec;
    Logger::SetLevel(LogLevel::Info);
    Debug::Log("plain");
    Debug::LogError("broken");
    ASSERT_EQ(rec.records.size(), 2u);
    EXPECT_EQ(rec.records[0].level, LogLevel::Info);
    EXPECT_EQ(rec.records[0].subsystem, "app");
    EXPECT_EQ(rec.records[0].text, "plain");
    EXPECT_EQ(rec.records[1].level, LogLevel::Error);
    // --quiet keeps the errors only; a test's capture still sees both.
    Logger::SetLevel(LogLevel::Error);
    Debug::Log("hidden");
    Debug::LogError("shown");
    // Still three after two more calls: the info line was dropped at level Error.
    ASSERT_EQ(rec.records.size(), 3u);
    EXPECT_EQ(rec.records[2].text, "shown");
    LogCapture capture;
    Debug::Log("captured");
    EXPECT_TRUE(capture.Contains("captured"));
}

}  // namespace
