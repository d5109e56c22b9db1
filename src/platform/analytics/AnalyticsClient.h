#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analytics/AnalyticsOutbox.h"

// The analytics client: logs named events with text and integer parameters and delivers them to
// the content service's collector (POST of a JSON batch, see AnalyticsOutbox::BatchJson).
//
// - LogEvent puts the event in the durable outbox (on disk before it returns) and wakes the sender;
//   it never waits for the network. Events survive a crash, a kill and any time offline, up to the
//   outbox's capacity (the oldest are dropped first beyond it, each with an error line).
// - One sender thread uploads the oldest waiting events in batches of `batchSize`, once `linger`
//   seconds have passed since the oldest was logged (or at once when a whole batch waits), so a
//   burst of events goes in one request.
// - Answers: 2xx: the batch is done. 400 or 422 (the collector says the batch is malformed): the
//   batch is dropped with an error line naming the status and the collector's reason; retrying it
//   could never succeed. 413 (too large): the batch is split in halves and sent again; a single
//   event that is still too large is dropped with an error line. No answer, 5xx and every other
//   status (a wrong URL's 404, 429, a proxy's 403): the same batch is retried after a back-off that
//   doubles from `minBackoff` to `maxBackoff` seconds (with up to a quarter taken off at random, so
//   devices coming back online together spread out), and starts again from `minBackoff` after a
//   success.
// - A retried batch keeps its batch id, also across restarts, so the collector's reader can drop a
//   batch it stored twice when an answer was lost.
// - Without a collector URL, events wait in the outbox until a run that has one.
// - Requests time out (15 s to connect, 60 s in all) so a stalled network cannot hold the sender;
//   only http and https are spoken, peers are verified (system store or `caFile`), redirects are
//   not followed. Destroying the client stops the sender at once (a request in flight is
//   abandoned and its batch sent again next time).
class AnalyticsClient {
public:
    struct Options {
        std::filesystem::path directory;  // the outbox folder
        std::string collectorUrl;         // the collector route; empty: keep events queued
        std::string caFile;               // PEM authorities for a self-hosted collector
        std::size_t capacity = 10000;
        std::size_t batchSize = 100;
        double linger = 2.0;
        double minBackoff = 2.0;
        double maxBackoff = 600.0;
    };

    // What the dependency check found.
    enum class DependencyStatus {
        Available,
        UnavailableDisabled,  // no collector URL is set: events are kept until one is
        UnavailableInvalid,   // the collector URL is not an http or https address
        UnavailableOther,     // the outbox cannot be written
    };
    static std::string_view DependencyStatusName(DependencyStatus status);

    explicit AnalyticsClient(Options options);
    ~AnalyticsClient();
    AnalyticsClient(const AnalyticsClient&) = delete;
    AnalyticsClient& operator=(const AnalyticsClient&) = delete;

    // The newest live client (none when no client exists).
    static AnalyticsClient* Current();

    // Queues an event with its parameters in the given order. Safe from any thread.
    void LogEvent(std::string_view name, std::vector<AnalyticsParameter> parameters);

    // Checks on another thread that the client can work (the outbox opened, a usable collector
    // URL) and calls `done` with the result on that thread.
    void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done);

    // Events not yet delivered (or dropped).
    std::size_t PendingEvents() const { return outbox_.size(); }
    std::size_t DroppedEvents() const { return outbox_.dropped(); }
    // Batches the collector has stored, since this client was made.
    std::size_t DeliveredBatches() const { return delivered_.load(); }
    // Wakes the sender and forgets the back-off: the next attempt goes at once.
    void RetryNow();

    const Options& options() const { return options_; }

private:
    void Run();
    enum class Outcome { Stored, Malformed, TooLarge, Retry, Stopped };
    Outcome Send(const std::string& body, long* status, std::string* detail);
    bool UrlUsable() const;

    Options options_;
    AnalyticsOutbox outbox_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool retryNow_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> delivered_{0};
    std::vector<std::thread> checks_;
    std::thread sender_;
};
