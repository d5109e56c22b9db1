/*
 * Delivers logged events to an HTTP collector from one background thread. LogEvent only appends to
 * the outbox and wakes that thread; Run waits until a batch is due, takes it from the outbox,
 * posts it with Send and lets the outcome decide whether the batch is completed, split or kept for
 * a later attempt. mutex_ guards the stop and retry flags and the list of check threads, while the
 * outbox does its own locking. The destructor must stop and join every thread before the members
 * they use are destroyed.
 */
#include "analytics/AnalyticsClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "core/Debug.h"

namespace {

std::atomic<AnalyticsClient*> gCurrent{nullptr};

// Wall-clock time, because the timestamp is stored and sent. Run measures its delays on the steady
// clock instead, which clock changes do not move.
std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// Reports the full size even when part is discarded, since libcurl takes a smaller count for a
// write error and fails the transfer. With 2000 bytes held and 100 arriving, 48 are kept and 100
// returned.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
    auto* body = static_cast<std::string*>(out);
    // The answer is only read for its reason; keep a little of it.
    std::size_t n = size * count;
    if (body->size() < 2048) body->append(data, std::min(n, 2048 - body->size()));
    return n;
}

// libcurl calls this during a transfer, and a non-zero result aborts it. That is how the
// destructor cuts a running request short.
int AbortWhenStopping(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// One line of the collector's reason, safe to log.
std::string Reason(std::string text) {
    // Control characters, line breaks included, become spaces so that the answer cannot spread
    // over several log lines.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.substr(0, 300);
}

}  // namespace

std::string_view AnalyticsClient::DependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableDisabled:
            return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid:
            return "UnavailableInvalid";
        case DependencyStatus::UnavailableOther:
            return "UnavailableOther";
    }
    return "UnavailableOther";
}

AnalyticsClient::AnalyticsClient(Options options)
    : options_(std::move(options)), outbox_(options_.directory, options_.capacity) {
    if (auto opened = outbox_.Open(); !opened)
        Debug::LogError("Analytics: the outbox cannot be kept on disk (" + opened.ErrorText() +
                        "); events are held in memory only");
    // Started last, once the outbox has been opened or has failed to open, because Run uses it
    // straight away.
    sender_ = std::thread([this] { Run(); });
    gCurrent.store(this);
}

AnalyticsClient::~AnalyticsClient() {
    AnalyticsClient* self = this;
    // Clears the pointer only if it still names this client; a newer client that has taken the
    // place stays current.
    gCurrent.compare_exchange_strong(self, nullptr);
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that the sender cannot test its wait condition, miss the change
        // and then sleep through the notification.
        stop_ = true;
    }
    // A separate atomic, because the transfer callback reads it without holding mutex_.
    stopping_ = true;
    wake_.notify_all();
    if (sender_.joinable()) sender_.join();
    // The check threads capture `this`, so they have to finish before the members go.
    for (auto& t : checks_)
        if (t.joinable()) t.join();
    outbox_.Sync();
}

AnalyticsClient* AnalyticsClient::Current() {
    return gCurrent.load();
}

void AnalyticsClient::LogEvent(std::string_view name, std::vector<AnalyticsParameter> parameters) {
    outbox_.Append(std::string(name), NowMs(), std::move(parameters));
    wake_.notify_all();
}

void AnalyticsClient::RetryNow() {
    {
        std::lock_guard lock(mutex_);
        retryNow_ = true;
    }
    wake_.notify_all();
}

bool AnalyticsClient::UrlUsable() const {
    return StartsWithNoCase(options_.collectorUrl, "http://") ||
           StartsWithNoCase(options_.collectorUrl, "https://");
}

void AnalyticsClient::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) {
    std::lock_guard lock(mutex_);
    checks_.emplace_back([this, done = std::move(done)] {
        DependencyStatus status = DependencyStatus::Available;
        // An outbox failure takes precedence: the URL is looked at only when the outbox is open.
        if (!outbox_.isOpen()) {
            // A folder that appeared since (or became writable) is taken up now.
            if (!outbox_.Open()) status = DependencyStatus::UnavailableOther;
        }
        if (status == DependencyStatus::Available) {
            if (options_.collectorUrl.empty())
                status = DependencyStatus::UnavailableDisabled;
            else if (!UrlUsable())
                status = DependencyStatus::UnavailableInvalid;
        }
        if (done) done(status);
    });
}

AnalyticsClient::Outcome AnalyticsClient::Send(const std::string& body, long* status, std::string* detail) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        *detail = "cannot start a transfer";
        return Outcome::Retry;
    }
    std::string answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, options_.collectorUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl does not copy this buffer, so `body` has to outlive the transfer, as it does here.
    // The explicit size below spares it from searching for a terminating zero.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    // Keeps libcurl from using signals for timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    // Progress reporting is off by default, and the abort callback would not be called without
    // this.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortWhenStopping);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stopping_);
    if (!options_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.caFile.c_str());
    CURLcode rc = curl_easy_perform(curl);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    *status = code;
    *detail = Reason(answer);
    // Tested before `rc`, because an aborted transfer also reports an error and would otherwise
    // count as a retry.
    if (stopping_) return Outcome::Stopped;
    if (rc != CURLE_OK) {
        *detail = curl_easy_strerror(rc);
        return Outcome::Retry;
    }
    if (code >= 200 && code < 300) return Outcome::Stored;
    if (code == 400 || code == 422) return Outcome::Malformed;
    if (code == 413) return Outcome::TooLarge;
    return Outcome::Retry;
}

void AnalyticsClient::Run() {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](double s) {
        // Negative settings count as zero.
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, s)));
    };
    std::mt19937 jitter(std::random_device{}());
    // At least one event per batch, even when the option is zero.
    const std::size_t fullBatch = std::max<std::size_t>(1, options_.batchSize);
    std::size_t batchSize = fullBatch;
    double backoff = 0;             // the last back-off, doubled by each further failure
    Clock::time_point notBefore{};  // no attempt before this while backing off
    Clock::time_point firstSeen{};  // when the oldest waiting event was first seen
    bool warnedNoUrl = false;

    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (retryNow_) {
            retryNow_ = false;
            backoff = 0;
            notBefore = {};
            // Back-dating by the linger time makes the waiting events due now.
            firstSeen = Clock::now() - seconds(options_.linger);
        }
        if (outbox_.size() == 0) {
            firstSeen = {};
            wake_.wait(lock, [&] { return stop_ || retryNow_ || outbox_.size() > 0; });
            continue;
        }
        if (!UrlUsable()) {
            if (!warnedNoUrl) {
                Debug::LogError(
                    "Analytics: no usable collector URL is set; events stay queued on the device");
                warnedNoUrl = true;
            }
            // Nothing in this class changes the URL after construction, so only stopping can end
            // this wait.
            wake_.wait(lock, [&] { return stop_; });
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (firstSeen == Clock::time_point{}) firstSeen = now;
        // With a linger of 2 s and the oldest event seen at t=10, a part-filled batch is due at
        // t=12 and a full one now. A back-off until t=15 moves either to t=15.
        Clock::time_point due = outbox_.size() >= batchSize ? now : firstSeen + seconds(options_.linger);
        due = std::max(due, notBefore);
        if (now < due) {
            wake_.wait_until(lock, due, [&] { return stop_ || retryNow_; });
            continue;
        }

        auto batch = outbox_.NextBatch(batchSize);
        if (!batch) continue;
        auto events = outbox_.EventsOf(*batch);
        // Appends made since NextBatch may have pushed the whole batch out of a full queue.
        // Completing it clears its record.
        if (events.empty()) {
            outbox_.Complete(*batch);
            continue;
        }
        // The mutex is free during disk and network work, so RetryNow, new checks and the
        // destructor are not held up by it. Sync comes before Send so that the events and the
        // batch id are flushed before the collector sees them.
        lock.unlock();
        outbox_.Sync();
        long status = 0;
        std::string detail;
        const Outcome outcome = Send(AnalyticsOutbox::BatchJson(batch->id, events), &status, &detail);
        lock.lock();

        switch (outcome) {
            case Outcome::Stopped:
                // The batch stays recorded in the outbox; stop_ is already set, so the loop ends.
                break;
            case Outcome::Stored:
                outbox_.Complete(*batch);
                delivered_++;
                backoff = 0;
                notBefore = {};
                batchSize = fullBatch;
                // What waits behind this batch goes at once.
                firstSeen = Clock::now() - seconds(options_.linger);
                break;
            case Outcome::Malformed:
                Debug::LogError("Analytics: the collector refused batch " + batch->id + " of " +
                                std::to_string(events.size()) + " event(s) as malformed (HTTP " +
                                std::to_string(status) + ": " + detail + "); it is dropped");
                outbox_.Complete(*batch);
                break;
            case Outcome::TooLarge:
                if (events.size() <= 1) {
                    Debug::LogError("Analytics: the collector refused event \"" + events.front().name +
                                    "\" as too large (HTTP 413); it is dropped");
                    outbox_.Complete(*batch);
                    batchSize = fullBatch;
                } else {
                    // A refused batch of 100 is followed by batches of 50, then 25 if need be; the
                    // full size returns after a success. The old batch must be abandoned, or
                    // NextBatch would hand out the same range again.
                    batchSize = std::max<std::size_t>(1, events.size() / 2);
                    outbox_.AbandonBatch();
                }
                break;
            case Outcome::Retry: {
                // With the defaults this gives 2, 4, 8 and so on up to 512, then 600 s. A back-off
                // of 8 s becomes a wait of 6 to 8 s.
                backoff = backoff <= 0 ? options_.minBackoff : std::min(options_.maxBackoff, backoff * 2);
                const double wait = backoff * std::uniform_real_distribution<double>(0.75, 1.0)(jitter);
                notBefore = Clock::now() + seconds(wait);
                Debug::Log("Analytics: the collector could not take batch " + batch->id + " (" +
                           (status ? "HTTP " + std::to_string(status) : detail) + "); trying again in " +
                           std::to_string(static_cast<long long>(wait * 1000)) + " ms");
                break;
            }
        }
    }
}
