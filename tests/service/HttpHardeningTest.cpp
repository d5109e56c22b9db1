// The service driven as hostile clients and heavy loads drive it, over raw sockets so the input
// reaches the server exactly as written.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>
#include <vector>

#include "RawHttpClient.h"
#include "support/ServiceFixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::ServiceFixture;

// Resident memory of a process in KiB.
long RssKiB(int pid) {
    // Gives -1 when the status file can't be opened or has no such line, as when the process has
    // gone. The text after the six characters of "VmRSS:" is blanks, a number and a unit; stol
    // skips the blanks and stops at the unit.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Polls the service log until `pattern` appears, up to a few seconds.
bool LogShows(const ServiceFixture& s, const std::string& pattern, std::string* log = nullptr) {
    std::regex re(pattern);
    // 250 rounds of 20 ms make about 5 s. The whole log is read again each time, because the
    // service writes it on its own schedule, not in step with the client's answer.
    for (int i = 0; i < 250; ++i) {
        std::string text = s.Log();
        if (std::regex_search(text, re)) return true;
        // Only a round without a match stores its text, so after a failure `log` holds the last
        // text searched, ready for the assertion message. After a match it does not hold the
        // matching text.
        if (log) *log = text;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class HttpHardeningTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One service process serves the whole suite, so its log, stored files and memory carry
        // over from test to test. That is why the memory checks compare with a reading taken at
        // the start of their own test.
        ServiceFixture::Options o;
        // Short deadlines keep the slow-client cases quick; the defaults are longer.
        o.extraSettings = R"("requestHeadSeconds": 2, "idleSeconds": 3)";
        service = new ServiceFixture(o);
    }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    // A fatal failure here keeps the test body from running, so a service that did not start is
    // reported with its error instead of as a row of failed connections.
    void SetUp() override { ASSERT_TRUE(service->ok()) << service->error(); }

    static RawHttpClient Connected() {
        // EXPECT and not ASSERT, since a fatal assertion can only be used in a function returning
        // void. A failed connection shows up again at the caller's first Send.
        RawHttpClient c;
        EXPECT_TRUE(c.Connect(service->port()));
        return c;
    }
    // One plain request on a fresh connection; the time to its complete answer.
    static std::optional<Clock::duration> TimedHealthCheck() {
        // The clock starts before Connect, so time spent waiting to be accepted counts as well.
        auto start = Clock::now();
        RawHttpClient c;
        if (!c.Connect(service->port()) || !c.Send(RawHttpClient::Get("/healthz"))) return std::nullopt;
        auto r = c.Read(10s);
        if (!r || r->status != 200) return std::nullopt;
        return Clock::now() - start;
    }
    static std::string StoredAnalytics() {
        // Runs the service's own binary as a second process on the same root and captures what it
        // prints, so the check sees what was really stored and not what the server answered.
        std::string out;
        testsupport::Run({(testsupport::BinaryDir() / "service" / "fixlane-content-service").string(),
                          "export-analytics", "--root", service->root().string()},
                         &out);
        return out;
    }

    static ServiceFixture* service;
};

ServiceFixture* HttpHardeningTest::service = nullptr;

TEST_F(HttpHardeningTest, AChunkedBodyIsHeldToTheBodyLimit) {
    const long before = RssKiB(service->pid());
    auto c = Connected();
    ASSERT_TRUE(
        c.Send("POST /analytics/events HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
               "Content-Type: application/json\r\n\r\n"));
    // A JSON string that never ends, 1 MiB a chunk, up to 256 MiB unless the server stops it.
    const std::string chunk = "100000\r\n" + std::string(1 << 20, 'a') + "\r\n";
    // The first chunk is the 6 bytes {"x":" and opens the string. Each later chunk announces
    // hexadecimal 100000, which is 1,048,576 bytes, the same as 1 << 20.
    ASSERT_TRUE(c.Send("6\r\n{\"x\":\"\r\n"));
    // Counts the chunks the kernel took from us, some of which may still sit in socket buffers
    // when the server stops reading. The bound of 64 further down therefore leaves room above the
    // server's real limit.
    int sent = 0;
    while (sent < 256 && c.Send(chunk)) ++sent;
    auto r = c.Read(10s);
    // The answer is optional: a server that closes with unread input can cause a reset, and that
    // may discard the response before it is read. If one arrives, it has to be 413.
    if (r) {
        EXPECT_EQ(r->status, 413);
    }
    EXPECT_LT(sent, 64) << "the server kept reading a body far past its limit";
    EXPECT_LT(RssKiB(service->pid()) - before, 48 * 1024) << "memory grew with the body";
    // A run of the filler letter in the export would mean that part of the refused body had been
    // kept.
    EXPECT_EQ(StoredAnalytics().find("aaaaaaaa"), std::string::npos);
    EXPECT_TRUE(TimedHealthCheck());
}

TEST_F(HttpHardeningTest, HeaderFloodsAreRefused) {
    const long before = RssKiB(service->pid());
    struct Case {
        const char* what;
        std::string headerLine;
        int lines;
    };
    // The first case is 2000 lines of 8 bytes, only 16,000 bytes in all; the second would come to
    // about 250 MiB. One strains the number of headers, the other their size.
    const Case cases[] = {
        {"many small headers", "X-A: 1\r\n", 2000},
        {"few huge headers", "X-Big: " + std::string(64 * 1024, 'b') + "\r\n", 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto client = Connected();
        ASSERT_TRUE(client.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n"));
        int sent = 0;
        while (sent < c.lines && client.Send(c.headerLine)) ++sent;
        // Ends the head in case the server took every line. The result is ignored because the
        // connection may already be closed.
        client.Send("\r\n");
        auto r = client.Read(10s);
        if (r) {
            EXPECT_EQ(r->status, 431);
        }
        // After a refusal the rest of the flood must not be read as a new request, so the
        // connection has to end too.
        EXPECT_TRUE(client.ClosedWithin(10s));
    }
    EXPECT_LT(RssKiB(service->pid()) - before, 48 * 1024) << "memory grew with the headers";
    EXPECT_TRUE(TimedHealthCheck());
}

TEST_F(HttpHardeningTest, SlowClientsNeitherHoldTheServerNorOutstayTheHeadDeadline) {
    // 200 connections each trickling a request head, a line every half second.
    std::vector<RawHttpClient> slow(200);
    // No blank line is ever sent on these connections, so their heads stay unfinished however many
    // header lines follow.
    for (auto& s : slow) {
        ASSERT_TRUE(s.Connect(service->port()));
        ASSERT_TRUE(s.Send("GET /healthz HTTP/1.1\r\n"));
    }
    std::atomic<bool> done{false};
    // This thread only sends while the main thread only receives on the same sockets. The vector
    // must not change size until the join below.
    std::thread trickle([&] {
        while (!done) {
            // Send's result is dropped on purpose: once the server has ended a connection, sending
            // on it fails, and the others still need their line.
            for (auto& s : slow) s.Send("X-Slow: 1\r\n");
            std::this_thread::sleep_for(500ms);
        }
    });
    // Meanwhile ordinary clients are answered promptly (the bound is generous for loaded machines).
    Clock::duration worst{};
    for (int i = 0; i < 20; ++i) {
        auto t = TimedHealthCheck();
        // Not a fatal assertion, because leaving the function here would destroy a thread that is
        // still joinable, which terminates the whole program.
        if (!t) {
            ADD_FAILURE() << "request " << i << " failed";
            break;
        }
        worst = std::max(worst, *t);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_LT(worst, 1s);
    // The head deadline (2 s here) ends each trickling connection although bytes keep coming.
    int closed = 0;
    // Runs while the trickle goes on, so an idle timer restarted by each line would not pass. The
    // waits are sequential, but the deadlines run side by side, so later connections have mostly
    // ended by their turn.
    for (auto& s : slow) closed += s.ClosedWithin(6s) ? 1 : 0;
    done = true;
    trickle.join();
    EXPECT_EQ(closed, 200);
}

TEST_F(HttpHardeningTest, ReadersThatStallDoNotDelayTheFirstByteOfOthers) {
    // At 16 MiB the file is meant to be far larger than what the socket buffers hold, so the
    // server can't finish sending to a client that stops reading.
    testsupport::WriteFile(service->root() / "bucket" / "stall.bin", std::string(16 << 20, 's'));
    std::vector<RawHttpClient> stalled(200);
    for (auto& s : stalled) {
        ASSERT_TRUE(s.Connect(service->port()));
        // Has to follow Connect, as there is no socket to set it on before. A small buffer makes
        // the transfer stall sooner.
        s.SetReceiveBuffer(4096);
        ASSERT_TRUE(s.Send(RawHttpClient::Get("/bucket/stall.bin")));
    }
    // Every stalled reader got its first byte.
    for (std::size_t i = 0; i < stalled.size(); ++i) ASSERT_TRUE(stalled[i].WaitForData(5s)) << i;
    auto t = TimedHealthCheck();
    ASSERT_TRUE(t);
    EXPECT_LT(*t, 1s);
}

TEST_F(HttpHardeningTest, RangesOfAnotherUnitOrMalformedAreIgnored) {
    const std::string file = testsupport::ReadFile(service->root() / "bucket" / "ProductsData_v1.5.4.json");
    // A foreign unit, no numbers, an end before the start, a doubled dash, no equals sign and one
    // dash too many. For each the answer is the whole file with 200, neither 206 nor 416.
    const char* ranges[] = {"items=0-1", "bytes=abc", "bytes=5-2", "bytes=--3", "bytes", "bytes=1-2-3"};
    for (const char* range : ranges) {
        SCOPED_TRACE(range);
        auto c = Connected();
        ASSERT_TRUE(c.Send(
            RawHttpClient::Get("/bucket/ProductsData_v1.5.4.json", std::string("Range: ") + range + "\r\n")));
        auto r = c.Read();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_TRUE(r->body == file);
        EXPECT_EQ(r->Header("content-range"), "");
    }
}

TEST_F(HttpHardeningTest, PipelinedRequestsAreAnsweredInOrder) {
    auto c = Connected();
    const std::string file = testsupport::ReadFile(service->root() / "lang" / "VornFixlane_3.json");
    // Five requests go out in one write, before any answer is read. The 404 and the HEAD in the
    // middle show that neither an error nor a missing body upsets the order.
    ASSERT_TRUE(c.Send(RawHttpClient::Get("/lang/VornFixlane_3.json") + RawHttpClient::Get("/healthz") +
                       RawHttpClient::Get("/bucket/absent.json") +
                       "HEAD /lang/VornFixlane_3.json HTTP/1.1\r\nHost: x\r\n\r\n" +
                       RawHttpClient::Get("/healthz", "Connection: close\r\n")));
    auto first = c.Read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_TRUE(first->body == file);
    auto second = c.Read();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(second->body, "ok\n");
    auto third = c.Read();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 404);
    // The second argument tells Read that no body follows. Without it Read would wait for the
    // announced length and swallow the fifth answer as body.
    auto fourth = c.Read(20s, true);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->status, 200);
    EXPECT_EQ(fourth->Header("content-length"), std::to_string(file.size()));
    auto fifth = c.Read();
    ASSERT_TRUE(fifth);
    EXPECT_EQ(fifth->body, "ok\n");
    EXPECT_TRUE(c.ClosedWithin(5s));
}

TEST_F(HttpHardeningTest, APostWithoutLengthIsRefusedAtOnce) {
    auto c = Connected();
    auto start = Clock::now();
    ASSERT_TRUE(c.Send("POST /analytics/events HTTP/1.1\r\nHost: x\r\n\r\n"));
    auto r = c.Read(10s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 411);
    // Well under the 2 s head deadline, so the refusal can't be a timeout in disguise.
    EXPECT_LT(Clock::now() - start, 1s);
}

TEST_F(HttpHardeningTest, RequestsRefusedBeforeParsingAreLoggedWithPlaceholders) {
    auto c = Connected();
    ASSERT_TRUE(c.Send("NOT AN HTTP REQUEST\r\n\r\n"));
    auto r = c.Read(10s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    std::string log;
    // The two dashes stand where other log lines have the method and the path, neither of which
    // could be taken from this input.
    EXPECT_TRUE(LogShows(*service, "(^|\n)- - 400 ", &log)) << log;
    EXPECT_EQ(log.find("\n  400"), std::string::npos);
}

TEST_F(HttpHardeningTest, KeepAliveConnectionsEndAfterTheIdleTime) {
    auto c = Connected();
    ASSERT_TRUE(c.Send(RawHttpClient::Get("/healthz")));
    // The answer is read to its end first, so what is measured is the idle time between requests.
    ASSERT_TRUE(c.Read());
    auto start = Clock::now();
    ASSERT_TRUE(c.ClosedWithin(10s));
    EXPECT_GT(Clock::now() - start, 2s);  // idle time 3 s here
}

TEST_F(HttpHardeningTest, TheAccessLogRecordsBytesSentAndTheOutcome) {
    testsupport::WriteFile(service->root() / "bucket" / "cut.bin", std::string(32 << 20, 'c'));
    {
        // The block's end destroys the client and closes its socket while most of the 32 MiB is
        // still unsent.
        auto c = Connected();
        c.SetReceiveBuffer(4096);
        ASSERT_TRUE(c.Send(RawHttpClient::Get("/bucket/cut.bin")));
        ASSERT_TRUE(c.WaitForData(5s));
        c.Drain(1000, 1s);
    }  // the client goes away early
    std::string log;
    ASSERT_TRUE(LogShows(*service, "GET /bucket/cut\\.bin 200 [0-9]+ [0-9.]+ cut", &log)) << log;
    std::smatch m;
    // Read again because `log` holds only text from rounds that did not match.
    std::string text = service->Log();
    ASSERT_TRUE(std::regex_search(text, m, std::regex("GET /bucket/cut\\.bin 200 ([0-9]+) ")));
    EXPECT_LT(std::stoull(m[1]), 32ull << 20);
    ASSERT_TRUE(TimedHealthCheck());
    // The 3 is the length of the body "ok\n"; the last word is the outcome, here ok where the
    // aborted download has cut.
    ASSERT_TRUE(LogShows(*service, "GET /healthz 200 3 [0-9.]+ ok"));
}

}  // namespace
