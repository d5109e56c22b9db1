// Liveness, readiness and the Prometheus metrics of the real service, as a load balancer and a
// monitoring system see them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ServiceFixture;

// Each test starts a service of its own and talks to it over loopback HTTP, with a new client for
// every request. The readiness tests break what the service depends on, before it starts or while
// it runs, and read the outcome of each check from the JSON answer. The counter test scrapes the
// metrics before and after a fixed series of requests and compares the differences, so nothing
// else may send requests to that service in between.
httplib::Client ClientOf(const ServiceFixture& s) {
    httplib::Client c("127.0.0.1", s.port());
    c.set_read_timeout(20);
    return c;
}

// Every sample of a Prometheus text body: "name{labels}" -> value.
std::map<std::string, double> Samples(const std::string& body) {
    std::map<std::string, double> out;
    // Names may hold only lower-case letters and underscores. For x{le="+Inf"} 4 the key is
    // x{le="+Inf"} and the value 4, so a lookup must spell the labels exactly, in the printed
    // order.
    std::regex line(R"(^([a-z_]+(\{[^}]*\})?) ([0-9.eE+-]+)$)");
    for (std::size_t at = 0, nl; (nl = body.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string l = body.substr(at, nl - at);
        if (l.empty() || l[0] == '#') continue;
        std::smatch m;
        if (std::regex_match(l, m, line))
            out[m[1]] = std::stod(m[3]);
        else
            ADD_FAILURE() << "not a sample line: " << l;
    }
    return out;
}

TEST(Readiness, ReadyWhenRootAndDatabaseWorkAndSaysWhichCheckFailed) {
    ServiceFixture service;
    ASSERT_TRUE(service.ok()) << service.error();
    auto live = ClientOf(service).Get("/healthz");
    ASSERT_TRUE(live);
    EXPECT_EQ(live->status, 200);
    auto ready = ClientOf(service).Get("/readyz");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->status, 200) << ready->body;
    auto j = nlohmann::json::parse(ready->body, nullptr, false);
    EXPECT_EQ(j["ready"], true);
    EXPECT_EQ(j["checks"]["root"], "ok");
    EXPECT_EQ(j["checks"]["database"], "ok");
    EXPECT_FALSE(j["checks"].contains("relay")) << "no relay configured";
    EXPECT_EQ(ready->get_header_value("Cache-Control"), "no-store");

    // The content root loses a folder (a shared volume gone): not ready, and it says why.
    std::filesystem::remove_all(service.root() / "lang");
    // The same process is asked again, so the check has to look at the folder at request time and
    // not rely on what was there at the start.
    auto broken = ClientOf(service).Get("/readyz");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, 503);
    j = nlohmann::json::parse(broken->body, nullptr, false);
    EXPECT_EQ(j["ready"], false);
    EXPECT_NE(j["checks"]["root"].get<std::string>().find("lang"), std::string::npos) << broken->body;
    // Putting the empty folder back is enough for the service to be ready again, without a
    // restart.
    std::filesystem::create_directories(service.root() / "lang");
    auto back = ClientOf(service).Get("/readyz");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, 200) << back->body;
}

TEST(Readiness, AConfiguredRelayThatCannotBeReachedAndADatabaseThatCannotOpen) {
    // Declared before the service, so it is removed only after the service is gone.
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "file", "not a folder");
    ServiceFixture::Options o;
    // Nothing listens on the relay's port; the database would lie under a regular file.
    o.extraSettings =
        R"("assistanceMailbox": "help@example.com", "smtpServer": "127.0.0.1", "smtpSecurity": "none", )"
        R"("smtpPort": )" +
        std::to_string(testsupport::FreePort()) + R"(, "database": ")" + (dir / "file" / "x.db").string() +
        R"(")";
    // Neither fault may keep the service from starting; they show in the readiness answer.
    ServiceFixture service(o);
    ASSERT_TRUE(service.ok()) << service.error();
    auto r = ClientOf(service).Get("/readyz");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    auto j = nlohmann::json::parse(r->body, nullptr, false);
    EXPECT_EQ(j["checks"]["root"], "ok");
    EXPECT_NE(j["checks"]["database"], "ok") << r->body;
    // The port differs from run to run, so only the address and the colon are matched.
    EXPECT_NE(j["checks"]["relay"].get<std::string>().find("127.0.0.1:"), std::string::npos) << r->body;
}

TEST(Metrics, CountersMoveByWhatTheClientDid) {
    ServiceFixture service;
    ASSERT_TRUE(service.ok()) << service.error();
    testsupport::WriteFile(service.root() / "bucket" / "m.json", "0123456789");
    // ASSERT macros return void and so cannot be used in a lambda that returns the samples; EXPECT
    // records the failure instead.
    auto scrape = [&] {
        auto r = ClientOf(service).Get("/metrics");
        EXPECT_TRUE(r && r->status == 200);
        EXPECT_NE(r->get_header_value("Content-Type").find("text/plain; version=0.0.4"), std::string::npos);
        return Samples(r ? r->body : "");
    };
    const auto before = scrape();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ClientOf(service).Get("/bucket/m.json")->status, 200);
    ASSERT_EQ(ClientOf(service).Get("/bucket/none.json")->status, 404);
    ASSERT_EQ(ClientOf(service).Get("/nowhere")->status, 404);
    ASSERT_EQ(
        ClientOf(service).Get("/token/content/contentid/", {{"device_id", "x"}, {"token", "y"}})->status,
        400);
    const std::string batch =
        R"({"batchId":"m-1","events":[{"name":"A","timestamp":1,"parameters":{}},{"name":"B","timestamp":2,"parameters":{}}]})";
    ASSERT_EQ(ClientOf(service).Post("/analytics/events", batch, "application/json")->status, 200);
    ASSERT_EQ(ClientOf(service).Post("/analytics/events", "{not json", "application/json")->status, 400);
    const auto after = scrape();
    // A sample absent from a scrape counts as 0, so one that first appears after the requests
    // still gives its full value: absent before and 3 after is a move of 3.
    auto delta = [&](const std::string& sample) {
        auto a = after.find(sample);
        auto b = before.find(sample);
        return (a == after.end() ? 0 : a->second) - (b == before.end() ? 0 : b->second);
    };
    // Three hits of 10 bytes and one miss of 10 make 40 bytes and 4 timed requests. The +Inf
    // bucket takes in every duration and so equals the count.
    struct Case {
        const char* sample;
        double moved;
    } cases[] = {
        {R"(fixlane_http_requests_total{route="/bucket/",status="200"})", 3},
        {R"(fixlane_http_requests_total{route="/bucket/",status="404"})", 1},
        {R"(fixlane_http_requests_total{route="unmatched",status="404"})", 1},
        {R"(fixlane_http_requests_total{route="/metrics",status="200"})", 1},  // the first scrape
        {R"(fixlane_http_response_bytes_total{route="/bucket/"})", 30 + 10},   // "not found\n" too
        {R"(fixlane_http_request_duration_seconds_count{route="/bucket/"})", 4},
        {R"(fixlane_http_request_duration_seconds_bucket{route="/bucket/",le="+Inf"})", 4},
        {R"(fixlane_token_exchanges_total{outcome="refused"})", 1},
        {R"(fixlane_token_exchanges_total{outcome="issued"})", 0},
        {R"(fixlane_analytics_batches_total{outcome="stored"})", 1},
        {R"(fixlane_analytics_batches_total{outcome="refused"})", 1},
        {R"(fixlane_analytics_events_total)", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        EXPECT_EQ(delta(c.sample), c.moved);
    }
    // Gauges are read as they stand, not as differences. The scrape itself needs a connection, so
    // at least one is open.
    EXPECT_GE(after.at("fixlane_http_connections"), 1);
    EXPECT_EQ(after.at("fixlane_mail_queue_length"), 0);
}

TEST(Metrics, OnlyAllowedPeersMayReadThem) {
    ServiceFixture::Options o;
    o.extraSettings = R"("metricsAllowFrom": ["10.0.0.0/8"])";
    ServiceFixture service(o);
    ASSERT_TRUE(service.ok()) << service.error();
    auto r = ClientOf(service).Get("/metrics");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    EXPECT_EQ(r->body.find("fixlane_"), std::string::npos);
}

}  // namespace
