// Each route's body limit is the one the server holds a request to, whether the client announces
// the length or sends the body in chunks: under it the route answers, over it 413.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "RawHttpClient.h"
#include "support/ServiceFixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ServiceFixture;

// A valid analytics batch padded with trailing blanks (still valid JSON) to exactly `size` bytes.
std::string BatchOfSize(std::size_t size) {
    std::string batch =
        R"({"events":[{"name":"ServiceTag","timestamp":1700000000000,"parameters":{"Tag":"ABC1234"}}]})";
    batch.resize(size, ' ');
    return batch;
}

// An assistance request of at least `size` bytes.
std::string AssistanceOfSize(std::size_t size) {
    std::string text(size, 'a');
    return R"({"requestId":"limit-test-0001","deviceId":"dev1","subject":"Help","body":")" + text + R"("})";
}

std::string Chunked(const std::string& body) {
    std::string out;
    constexpr std::size_t kChunk = 64 * 1024;
    for (std::size_t at = 0; at < body.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, body.size() - at);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        out += size;
        out.append(body, at, n);
        out += "\r\n";
    }
    return out + "0\r\n\r\n";
}

enum class Framing { Length, Chunked, LengthOnly };

// The status the service answers to a POST of `body` framed as told (LengthOnly: the head alone,
// announcing `announced` bytes); 0 when no answer came.
int Post(int port, const std::string& path, const std::string& body, Framing framing, std::size_t announced) {
    RawHttpClient c;
    if (!c.Connect(port)) return 0;
    std::string head = "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    if (framing == Framing::Chunked) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        c.Send(head + Chunked(body));
    } else {
        head += "Content-Length: " + std::to_string(framing == Framing::Length ? body.size() : announced) +
                "\r\n\r\n";
        c.Send(framing == Framing::Length ? head + body : head);
    }
    auto r = c.Read(20s);
    return r ? r->status : 0;
}

const char* Name(Framing f) {
    return f == Framing::Length ? "Content-Length" : f == Framing::Chunked ? "chunked" : "head only";
}

struct Case {
    const char* what;
    std::string path;
    std::string body;
    Framing framing;
    int status;
    std::size_t announced = 0;  // LengthOnly: the length the head announces
};

void RunCases(const ServiceFixture& service, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + Name(c.framing) + ", " +
                     std::to_string(std::max(c.body.size(), c.announced)) + " bytes");
        EXPECT_EQ(Post(service.port(), c.path, c.body, c.framing, c.announced), c.status);
    }
}

TEST(BodyLimitTest, DefaultLimitsHoldForEitherFraming) {
    ServiceFixture service;
    ASSERT_TRUE(service.ok()) << service.error();
    constexpr std::size_t kMiB = 1 << 20;
    std::vector<Case> cases;
    for (Framing f : {Framing::Length, Framing::Chunked}) {
        cases.push_back({"analytics at its limit", "/analytics/events", BatchOfSize(kMiB), f, 200});
        cases.push_back({"analytics one byte over", "/analytics/events", BatchOfSize(kMiB + 1), f, 413});
        // The relay has its own, larger limit; it answers (here: not configured) past the server's.
        cases.push_back({"assistance past the server's limit", "/support/assistance",
                         AssistanceOfSize(kMiB + kMiB / 10), f, 503});
    }
    // A length over the relay's own limit is refused from the head alone.
    cases.push_back({"assistance over its own limit", "/support/assistance", "", Framing::LengthOnly, 413,
                     (8u << 20) * 6 + 64 * 1024 + 1});
    RunCases(service, cases);
}

TEST(BodyLimitTest, ARaisedAnalyticsLimitHoldsForEitherFraming) {
    ServiceFixture::Options o;
    o.extraSettings = R"("analyticsMaxBytes": 4194304)";
    ServiceFixture service(o);
    ASSERT_TRUE(service.ok()) << service.error();
    std::vector<Case> cases;
    for (Framing f : {Framing::Length, Framing::Chunked}) {
        cases.push_back({"a 1.1 MB batch", "/analytics/events", BatchOfSize(1100 * 1000), f, 200});
        cases.push_back({"one byte over 4 MiB", "/analytics/events", BatchOfSize((4 << 20) + 1), f, 413});
    }
    RunCases(service, cases);
}

}  // namespace
