#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

// The analytics collector's store: every accepted event becomes one JSON line of `file`, appended and
// flushed to disk before the batch is acknowledged, so an acknowledged event survives a crash.
//
// A batch is {"batchId": optional string, "events": [{"name": string, "timestamp": integer
// (milliseconds since 1970 UTC), "parameters": {name: string or integer, ...}}, ...]}. Each stored
// line is {"receivedAt": ms, "batchId": ... (when given), "name", "timestamp", "parameters"}.
class AnalyticsStore {
public:
    AnalyticsStore(std::filesystem::path file, std::size_t maxEvents);

    struct Answer {
        int status = 0;
        std::string body;
    };
    // 200 {"stored": n}; 400 for a malformed batch (nothing stored); 500 when the disk refuses.
    Answer Store(std::string_view body, std::int64_t receivedMs);

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::size_t maxEvents_;
    std::mutex mutex_;
};
