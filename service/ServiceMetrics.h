#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "service/HttpServer.h"

// The service's counters, read by GET /metrics in the Prometheus text format (version 0.0.4):
//
//   fixlane_http_requests_total{route,status}             counter   every answer, refused ones too
//   fixlane_http_response_bytes_total{route}              counter   body bytes actually sent
//   fixlane_http_request_duration_seconds{route}          histogram from the first byte to the last
//   fixlane_http_connections                              gauge     open now
//   fixlane_token_exchanges_total{outcome}                counter   "issued" or "refused" signed URLs
//   fixlane_analytics_batches_total{outcome}              counter   "stored" or "refused" batches
//   fixlane_analytics_events_total                        counter   events stored
//   fixlane_mail_queue_length                             gauge     assistance mails being sent
//
// `route` is the path or prefix of the route that answered ("/bucket/", "/healthz"), "unmatched"
// for a path no route serves and "none" for a request refused before its path was read, so the
// label's values stay few whatever clients ask for. Safe from any thread.
class ServiceMetrics {
public:
    // The upper bounds of the duration histogram's buckets, in seconds.
    static const std::vector<double>& DurationBuckets();

    void Observe(const HttpServer::AccessRecord& record);
    void CountTokenExchange(bool issued);
    // A batch answer: `stored` events when it was stored, else a refusal.
    void CountAnalyticsBatch(bool stored, std::int64_t events);

    struct Gauges {
        int connections = 0;
        std::int64_t mailQueue = 0;
    };
    std::string Render(const Gauges& gauges) const;

private:
    // Everything counted for one route label, found with one lookup that allocates nothing once
    // the label has been seen (every request goes through here).
    struct RouteSeries {
        std::vector<std::pair<int, std::uint64_t>> statuses;  // by status, ascending
        std::uint64_t bytes = 0;
        std::vector<std::uint64_t> buckets;  // per bucket, not cumulative
        std::uint64_t count = 0;
        double sum = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::string, RouteSeries, std::less<>> routes_;
    std::uint64_t tokensIssued_ = 0, tokensRefused_ = 0;
    std::uint64_t batchesStored_ = 0, batchesRefused_ = 0, events_ = 0;
};
