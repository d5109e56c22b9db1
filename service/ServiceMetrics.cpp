#include "service/ServiceMetrics.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string_view RouteLabel(const HttpServer::AccessRecord& r) {
    if (!r.route.empty()) return r.route;
    return r.method == "-" ? "none" : "unmatched";
}

// Label values are our own route paths; escaped all the same, as the format asks.
std::string Escaped(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == '"') out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(c);
    }
    return out;
}

std::string Number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

const std::vector<double>& ServiceMetrics::DurationBuckets() {
    static const std::vector<double> buckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                0.1,    0.25,  0.5,    1,     2.5,  5,     10};
    return buckets;
}

void ServiceMetrics::Observe(const HttpServer::AccessRecord& r) {
    const std::string_view route = RouteLabel(r);
    const auto& buckets = DurationBuckets();
    std::size_t bucket = 0;
    while (bucket < buckets.size() && r.seconds > buckets[bucket]) ++bucket;
    std::lock_guard lock(mutex_);
    auto it = routes_.find(route);
    if (it == routes_.end()) {
        it = routes_.emplace(std::string(route), RouteSeries{}).first;
        it->second.buckets.assign(buckets.size(), 0);
    }
    RouteSeries& series = it->second;
    auto status = std::lower_bound(series.statuses.begin(), series.statuses.end(), r.status,
                                   [](const auto& entry, int s) { return entry.first < s; });
    if (status == series.statuses.end() || status->first != r.status)
        status = series.statuses.insert(status, {r.status, 0});
    ++status->second;
    series.bytes += r.bytes;
    if (bucket < buckets.size()) ++series.buckets[bucket];
    ++series.count;
    series.sum += r.seconds;
}

void ServiceMetrics::CountTokenExchange(bool issued) {
    std::lock_guard lock(mutex_);
    ++(issued ? tokensIssued_ : tokensRefused_);
}

void ServiceMetrics::CountAnalyticsBatch(bool stored, std::int64_t events) {
    std::lock_guard lock(mutex_);
    if (!stored) {
        ++batchesRefused_;
        return;
    }
    ++batchesStored_;
    if (events > 0) events_ += static_cast<std::uint64_t>(events);
}

std::string ServiceMetrics::Render(const Gauges& gauges) const {
    std::lock_guard lock(mutex_);
    std::string out;
    out += "# HELP fixlane_http_requests_total HTTP answers by route and status.\n";
    out += "# TYPE fixlane_http_requests_total counter\n";
    for (const auto& [route, series] : routes_)
        for (const auto& [status, n] : series.statuses)
            out += "fixlane_http_requests_total{route=\"" + Escaped(route) + "\",status=\"" +
                   std::to_string(status) + "\"} " + std::to_string(n) + "\n";
    out += "# HELP fixlane_http_response_bytes_total Body bytes sent, by route.\n";
    out += "# TYPE fixlane_http_response_bytes_total counter\n";
    for (const auto& [route, series] : routes_)
        out += "fixlane_http_response_bytes_total{route=\"" + Escaped(route) + "\"} " +
               std::to_string(series.bytes) + "\n";
    out +=
        "# HELP fixlane_http_request_duration_seconds Time from a request's first byte to its answer's "
        "last.\n";
    out += "# TYPE fixlane_http_request_duration_seconds histogram\n";
    const auto& buckets = DurationBuckets();
    for (const auto& [route, h] : routes_) {
        const std::string label = "route=\"" + Escaped(route) + "\"";
        std::uint64_t cumulative = 0;
        for (std::size_t i = 0; i < buckets.size(); ++i) {
            cumulative += h.buckets[i];
            out += "fixlane_http_request_duration_seconds_bucket{" + label + ",le=\"" + Number(buckets[i]) +
                   "\"} " + std::to_string(cumulative) + "\n";
        }
        out += "fixlane_http_request_duration_seconds_bucket{" + label + ",le=\"+Inf\"} " +
               std::to_string(h.count) + "\n";
        out += "fixlane_http_request_duration_seconds_sum{" + label + "} " + Number(h.sum) + "\n";
        out += "fixlane_http_request_duration_seconds_count{" + label + "} " + std::to_string(h.count) + "\n";
    }
    out += "# HELP fixlane_http_connections Connections open now.\n";
    out += "# TYPE fixlane_http_connections gauge\n";
    out += "fixlane_http_connections " + std::to_string(gauges.connections) + "\n";
    out += "# HELP fixlane_token_exchanges_total Signed content URLs asked for, by outcome.\n";
    out += "# TYPE fixlane_token_exchanges_total counter\n";
    out += "fixlane_token_exchanges_total{outcome=\"issued\"} " + std::to_string(tokensIssued_) + "\n";
    out += "fixlane_token_exchanges_total{outcome=\"refused\"} " + std::to_string(tokensRefused_) + "\n";
    out += "# HELP fixlane_analytics_batches_total Analytics batches received, by outcome.\n";
    out += "# TYPE fixlane_analytics_batches_total counter\n";
    out += "fixlane_analytics_batches_total{outcome=\"stored\"} " + std::to_string(batchesStored_) + "\n";
    out += "fixlane_analytics_batches_total{outcome=\"refused\"} " + std::to_string(batchesRefused_) + "\n";
    out += "# HELP fixlane_analytics_events_total Analytics events stored.\n";
    out += "# TYPE fixlane_analytics_events_total counter\n";
    out += "fixlane_analytics_events_total " + std::to_string(events_) + "\n";
    out += "# HELP fixlane_mail_queue_length Assistance mails being handed to the mail server now.\n";
    out += "# TYPE fixlane_mail_queue_length gauge\n";
    out += "fixlane_mail_queue_length " + std::to_string(gauges.mailQueue) + "\n";
    return out;
}
