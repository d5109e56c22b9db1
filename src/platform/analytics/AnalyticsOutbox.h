#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/Result.h"

// One named parameter of an analytics event: text or a 64-bit whole number.
struct AnalyticsParameter {
    std::string name;
    std::variant<std::string, std::int64_t> value;

    bool operator==(const AnalyticsParameter&) const = default;
};

// One logged event. `seq` numbers the events of this outbox in the order they were logged.
struct AnalyticsEvent {
    std::int64_t seq = 0;
    std::string name;
    std::int64_t timestamp = 0;  // milliseconds since 1970 UTC, when it was logged
    std::vector<AnalyticsParameter> parameters;
};

// The durable queue of analytics events waiting for the collector, kept in a folder of its own:
//
//   outbox.jsonl        one JSON line per logged event, appended as it is logged
//   outbox-state.json   {"outboxId", "done", "batch"}: every event up to seq `done` is delivered or
//                       dropped; "batch" is the batch being sent, with its id and seq range
//
// Why this shape:
// - Append writes the event's line to the file before it returns, so an app that crashes or is
//   killed right after logging still has the event on disk (in the kernel's page cache; Sync
//   flushes it to the device, which the sender does before every upload, off the main thread).
//   Append never waits for the disk.
// - Delivery only moves the `done` cursor: no file is rewritten per batch. The outbox file is
//   compacted (the live events rewritten atomically) only once it holds as many dead lines as the
//   queue holds events at most, and truncated whenever everything is delivered.
// - The batch being sent is recorded with its id before it is sent. After a restart the same
//   events go again under the same id, so a batch whose answer was lost (and that the collector
//   may have stored) can be recognised as a repeat by its id.
// - At most `capacity` events wait; beyond that the oldest are dropped, each with an error line,
//   so a device offline for months does not fill its disk.
// - A torn last line (a crash in the middle of a write) or an unreadable line is skipped when the
//   outbox is opened, with an error line; opening always rewrites the file so a torn line can
//   never swallow the next one.
//
// Thread safety: every operation may be called from any thread (the app logs on the main thread,
// the sender works on its own).
class AnalyticsOutbox {
public:
    struct Batch {
        std::string id;
        std::int64_t first = 0;
        std::int64_t last = 0;
    };

    AnalyticsOutbox(std::filesystem::path directory, std::size_t capacity);
    ~AnalyticsOutbox();
    AnalyticsOutbox(const AnalyticsOutbox&) = delete;
    AnalyticsOutbox& operator=(const AnalyticsOutbox&) = delete;

    // Creates the folder when needed and reads what an earlier run left. The reason when the folder
    // or its files cannot be created or written; the outbox then keeps events in memory only.
    Result<void> Open();
    bool isOpen() const;

    // Queues one event; returns its seq. Drops the oldest waiting events beyond the capacity.
    std::int64_t Append(std::string name, std::int64_t timestamp, std::vector<AnalyticsParameter> parameters);

    // The next batch to send: the recorded batch when it still starts at the oldest waiting event
    // (it was sent before and its answer is unknown), otherwise the oldest `maxEvents` events under a
    // new id, recorded on disk before it is returned. None when nothing waits.
    std::optional<Batch> NextBatch(std::size_t maxEvents);
    // The waiting events with seq in [batch.first, batch.last] (fewer when some were dropped since).
    std::vector<AnalyticsEvent> EventsOf(const Batch& batch) const;
    // The batch was stored or refused for good: its events are done.
    void Complete(const Batch& batch);
    // Forgets the recorded batch (to send the same events again in smaller batches).
    void AbandonBatch();

    // Flushes the appended lines and a changed state to the device.
    void Sync();

    // Events waiting.
    std::size_t size() const;
    // Events dropped by the capacity since the outbox was made.
    std::size_t dropped() const;
    const std::string& outboxId() const { return outboxId_; }
    std::size_t capacity() const { return capacity_; }

    // Wire form of a batch: {"batchId", "events": [{"name", "timestamp", "parameters"}]}, parameters
    // in their logged order. Text that is not valid UTF-8 is sent with U+FFFD in place of bad bytes.
    static std::string BatchJson(const std::string& batchId, const std::vector<AnalyticsEvent>& events);

private:
    Result<void> WriteStateLocked();
    Result<void> RewriteLocked();
    void ReopenLocked();
    void CompactIfNeededLocked();

    std::filesystem::path dir_;
    std::filesystem::path outboxPath_, statePath_;
    std::size_t capacity_;
    mutable std::mutex mutex_;
    int fd_ = -1;
    bool open_ = false;
    std::string outboxId_;
    std::deque<AnalyticsEvent> pending_;
    std::int64_t done_ = 0;
    std::int64_t nextSeq_ = 1;
    std::optional<Batch> batch_;
    std::size_t fileLines_ = 0;  // lines in outbox.jsonl, live and dead
    std::size_t dropped_ = 0;
    bool stateDirty_ = false;
    bool dataDirty_ = false;
};
