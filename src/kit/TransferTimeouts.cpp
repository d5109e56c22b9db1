/*
 * Drives a web request frame by frame and aborts it after too long without new bytes. Both limits
 * are read from the settings once per send, so a changed setting applies from the next request.
 * The byte counter picks the limit: connect until it first moves, stall afterwards.
 */
#include "kit/TransferTimeouts.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "core/Debug.h"
#include "net/WebRequest.h"
#include "storage/Settings.h"

namespace {

double Limit(const char* key, long long fallback) {
    long long seconds = Settings::GetInt(key, fallback);
    // Negative settings become 0 too, which Send takes as no limit.
    return seconds > 0 ? static_cast<double>(seconds) : 0.0;
}

}  // namespace

double TransferTimeouts::ConnectTimeoutSeconds() {
    return Limit(kConnectTimeoutSeconds, kDefaultConnectTimeoutSeconds);
}

double TransferTimeouts::StallTimeoutSeconds() {
    return Limit(kStallTimeoutSeconds, kDefaultStallTimeoutSeconds);
}

Task TransferTimeouts::Send(std::shared_ptr<WebRequest> request, std::function<void(float)> onProgress) {
    const double connect = ConnectTimeoutSeconds();
    const double stall = StallTimeoutSeconds();
    request->SendWebRequest();
    auto now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    double lastChange = now();
    std::uint64_t lastBytes = 0;
    bool answered = false;
    while (!request->isDone()) {
        co_await NextFrame{};
        // A request that finished during the frame must not be timed out.
        if (request->isDone()) break;
        if (onProgress) onProgress(request->downloadProgress());
        const double at = now();
        if (request->downloadedBytes() != lastBytes) {
            lastBytes = request->downloadedBytes();
            answered = true;
            lastChange = at;
            continue;
        }
        // With limits 30 and 60, a first byte after 29 s earns a further 60 s.
        const double limit = answered ? stall : connect;
        if (limit > 0 && at - lastChange >= limit) {
            Debug::LogError(std::string(answered ? "No new bytes" : "No answer") + " for " +
                            std::to_string(static_cast<long long>(limit)) + " s from " +
                            WebRequest::LoggableUrl(request->url()) + "; the request is given up.");
            request->Abort();
        }
    }
}
