#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "service/ServiceDatabase.h"

// The analytics collector's store, in the service database. A batch is stored in one transaction,
// committed to disk before it is acknowledged, so `{"stored": n}` means those n events survive any
// crash, and a crash never touches what was stored before.
//
// A batch is {"batchId": optional string, "events": [{"name": string, "timestamp": integer
// (milliseconds since 1970 UTC), "parameters": {name: string or integer, ...}}, ...]}. A batch id
// is stored once: a client that retries after losing the answer gets the same answer and nothing is
// stored twice (also across replicas sharing one database, through the UNIQUE constraint).
//
// Tables (see service/README.md):
//   analytics_batches (id INTEGER PRIMARY KEY, batch_id TEXT UNIQUE, received_at INTEGER NOT NULL,
//                      event_count INTEGER NOT NULL)
//   analytics_events  (id INTEGER PRIMARY KEY, batch INTEGER NOT NULL REFERENCES analytics_batches,
//                      position INTEGER NOT NULL, name TEXT NOT NULL, timestamp INTEGER NOT NULL,
//                      parameters TEXT NOT NULL)   -- a JSON object, members in the order received
class AnalyticsStore {
public:
    AnalyticsStore(ServiceDatabase& database, std::size_t maxEvents);

    // False with a message when the tables cannot be made.
    bool Prepare(std::string* error);

    struct Answer {
        int status = 0;
        std::string body;
    };
    // 200 {"stored": n}; 400 for a malformed batch, 413 for too many events (nothing stored); 500
    // when the database refuses (nothing stored: the client retries).
    Answer Store(std::string_view body, std::int64_t receivedMs);

    // Moves the events of the JSON-lines file earlier versions kept (data/analytics.jsonl) into the
    // database, once: lines that are not whole events (a torn last line) are skipped, a batch id
    // stored more than once (a retry the old store kept twice) is taken once, and the file is then
    // renamed to analytics.jsonl.imported. The number of events taken; -1 when the import failed (the
    // file is left as it was and tried again at the next start).
    long ImportLegacyFile(const std::filesystem::path& file, std::string* error);

    // Writes every stored event as one JSON line, oldest first: {"receivedAt", "batchId" (when
    // given), "name", "timestamp", "parameters"}. The number of lines; -1 when the read failed.
    static long Export(ServiceDatabase& database, std::ostream& out, std::string* error);

private:
    ServiceDatabase& database_;
    std::size_t maxEvents_;
};
