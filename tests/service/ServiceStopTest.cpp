// Graceful stop, the connection cap and the download rate, each on a service of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <regex>
#include <thread>
#include <vector>

#include "RawHttpClient.h"
#include "service/TokenService.h"
#include "support/ServiceFixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::ServiceFixture;

// Takes extra members for the settings file as JSON text without outer braces; the fixture appends
// them after a comma. Naming "drainSeconds" in that text also keeps the fixture from adding its
// own value of 5.
ServiceFixture::Options WithSettings(std::string settings) {
    ServiceFixture::Options o;
    o.extraSettings = std::move(settings);
    return o;
}

// Reads a whole response body off a connection that has sent its request.
struct Download {
    RawHttpClient client;
    // Stays empty until a reader thread stores its result. The main thread looks at it only after
    // the join, so no lock is needed.
    std::optional<RawHttpClient::Response> response;
};

// Checks a full drain from both ends: the clients must each receive the whole body, and the
// service must exit with 0 and log each download as finished.
TEST(ServiceStopTest, SigtermFinishesEveryDownloadInFlight) {
    // Each download takes about two seconds at this rate, so SIGTERM lands in the middle of all.
    ServiceFixture service(WithSettings(R"("staticBytesPerSecond": 100000, "drainSeconds": 30)"));
    ASSERT_TRUE(service.ok()) << service.error();
    const std::string bytes(200'000, 'd');
    testsupport::WriteFile(service.root() / "bucket" / "drain.bin", bytes);

    std::vector<Download> downloads(100);
    for (auto& d : downloads) {
        ASSERT_TRUE(d.client.Connect(service.port()));
        ASSERT_TRUE(d.client.Send(RawHttpClient::Get("/bucket/drain.bin")));
    }
    // Waiting for the first byte on each connection makes sure that all requests are being served
    // before the signal is sent; one still on its way could be turned down without the drain being
    // at fault.
    for (auto& d : downloads) ASSERT_TRUE(d.client.WaitForData(10s));
    // An idle keep-alive connection is closed by the drain rather than waited for.
    RawHttpClient idle;
    ASSERT_TRUE(idle.Connect(service.port()));
    ASSERT_TRUE(idle.Send(RawHttpClient::Get("/healthz")));
    ASSERT_TRUE(idle.Read());

    ASSERT_EQ(::kill(service.pid(), SIGTERM), 0);
    std::vector<std::thread> readers;
    // The connections are read in parallel, so that none waits for another to finish. The threads
    // hold references to elements of a vector that no longer changes size, which keeps them valid
    // until the join.
    for (auto& d : downloads) readers.emplace_back([&d] { d.response = d.client.Read(30s); });
    EXPECT_TRUE(idle.ClosedWithin(5s));
    for (auto& t : readers) t.join();
    int whole = 0;
    // Each comparison adds 0 or 1. The test for a response comes first, so an absent one counts as
    // 0 and is not dereferenced.
    for (auto& d : downloads) whole += d.response && d.response->status == 200 && d.response->body == bytes;
    EXPECT_EQ(whole, 100);
    // Each connection ends after its response, and nothing new is accepted.
    for (auto& d : downloads) EXPECT_TRUE(d.client.ClosedWithin(5s));
    auto status = service.Wait(20);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    RawHttpClient late;
    // The process has ended by now, so nothing listens on the port and the connection is refused.
    EXPECT_FALSE(late.Connect(service.port()));
    const std::string log = service.Log();
    EXPECT_NE(log.find("every request finished"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n') > 100, true);
    // The status, the full 200000 bytes and the outcome "ok" must stand in one log line, so a
    // download that was cut cannot match. The distance between the iterators is the number of
    // matches.
    std::regex done("GET /bucket/drain\\.bin 200 200000 [0-9.]+ ok");
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), done), std::sregex_iterator()), 100);
}

// At 10000 bytes per second a file of 1000000 bytes needs about 100 seconds, so none of the three
// transfers can end within the one second of drain. The cut must show in the exit status, in the
// logged total and in one line for each request.
TEST(ServiceStopTest, TheDrainDeadlineCutsWhatIsLeftAndSaysSo) {
    ServiceFixture service(WithSettings(R"("staticBytesPerSecond": 10000, "drainSeconds": 1)"));
    ASSERT_TRUE(service.ok()) << service.error();
    testsupport::WriteFile(service.root() / "bucket" / "long.bin", std::string(1'000'000, 'l'));
    std::vector<RawHttpClient> slow(3);
    for (auto& c : slow) {
        ASSERT_TRUE(c.Connect(service.port()));
        ASSERT_TRUE(c.Send(RawHttpClient::Get("/bucket/long.bin")));
        ASSERT_TRUE(c.WaitForData(10s));
    }
    const auto start = Clock::now();
    ASSERT_EQ(::kill(service.pid(), SIGTERM), 0);
    auto status = service.Wait(20);
    ASSERT_TRUE(status);
    // One second of drain plus slack for a busy machine, still far below the 100 seconds that the
    // transfers would need.
    EXPECT_LT(Clock::now() - start, 6s);
    EXPECT_EQ(*status, 3) << "a stop that cut transfers is no clean exit";
    const std::string log = service.Log();
    EXPECT_NE(log.find("cut 3 responses"), std::string::npos) << log;
    // The byte count is left open, since it depends on how far each transfer had got. The status
    // is still 200 because it goes out ahead of the body.
    std::regex cut("GET /bucket/long\\.bin 200 ([0-9]+) [0-9.]+ drain");
    auto found = std::distance(std::sregex_iterator(log.begin(), log.end(), cut), std::sregex_iterator());
    EXPECT_EQ(found, 3) << log;
    for (auto& c : slow) EXPECT_TRUE(c.ClosedWithin(5s));
}

// With 60 seconds of drain allowed and about 100 needed, only the second signal can explain an
// exit within 5 seconds. The result is the same as for a deadline that ran out: status 3 and a
// logged cut.
TEST(ServiceStopTest, ASecondSigtermCutsTheDrainShort) {
    ServiceFixture service(WithSettings(R"("staticBytesPerSecond": 10000, "drainSeconds": 60)"));
    ASSERT_TRUE(service.ok()) << service.error();
    testsupport::WriteFile(service.root() / "bucket" / "long.bin", std::string(1'000'000, 'l'));
    RawHttpClient c;
    ASSERT_TRUE(c.Connect(service.port()));
    ASSERT_TRUE(c.Send(RawHttpClient::Get("/bucket/long.bin")));
    ASSERT_TRUE(c.WaitForData(10s));
    ASSERT_EQ(::kill(service.pid(), SIGTERM), 0);
    // An empty result means that the process is still running after this second.
    EXPECT_FALSE(service.Wait(1)) << "the first signal waits for the download";
    const auto start = Clock::now();
    ASSERT_EQ(::kill(service.pid(), SIGTERM), 0);
    auto status = service.Wait(20);
    ASSERT_TRUE(status);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(*status, 3);
    EXPECT_NE(service.Log().find("cut 1 responses"), std::string::npos) << service.Log();
}

TEST(ServiceStopTest, ConnectionsPastTheCapAreRefusedClearly) {
    ServiceFixture service(WithSettings(R"("maxConnections": 20)"));
    ASSERT_TRUE(service.ok()) << service.error();
    std::vector<RawHttpClient> held(20);
    // A complete answer on each connection proves that the service has taken it up and counts it,
    // so the cap of 20 is reached for certain before the next one arrives.
    for (auto& c : held) {
        ASSERT_TRUE(c.Connect(service.port()));
        ASSERT_TRUE(c.Send(RawHttpClient::Get("/healthz")));
        ASSERT_TRUE(c.Read());
    }
    RawHttpClient extra;
    ASSERT_TRUE(extra.Connect(service.port()));  // the kernel accepts; the service answers
    // No request was sent on this connection: the refusal comes unasked.
    auto r = extra.Read(5s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(r->body, "too many connections\n");
    EXPECT_TRUE(extra.ClosedWithin(5s));
    // Room again once one goes.
    held.pop_back();
    bool served = false;
    // The service may need a moment to notice that a connection has gone, so a refusal at first is
    // no failure. Each try opens a new connection, because a refused one is closed by the service.
    for (int i = 0; i < 100 && !served; ++i) {
        RawHttpClient again;
        ASSERT_TRUE(again.Connect(service.port()));
        ASSERT_TRUE(again.Send(RawHttpClient::Get("/healthz")));
        auto a = again.Read(5s);
        served = a && a->status == 200;
        if (!served) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(served);
    // A refused connection never sent a request, so dashes stand where the method and the path
    // would be.
    EXPECT_NE(service.Log().find("- - 503 0 "), std::string::npos);
}

// The limit under test covers content files, reached through a signed URL. Files in the bucket
// follow "staticBytesPerSecond", which is left at its default here, and so serve as the
// comparison.
TEST(ServiceStopTest, DownloadsCanBeSlowedToWatchProgress) {
    ServiceFixture service(WithSettings(R"("downloadBytesPerSecond": 200000)"));
    ASSERT_TRUE(service.ok()) << service.error();
    service.AddContentFile("slow.bin", std::string(400'000, 's'));
    testsupport::WriteFile(service.root() / "bucket" / "fast.bin", std::string(400'000, 'f'));
    // The signed URL comes from a replica of the token service (it knows the secret).
    TokenService replica({service.salt(), service.secret(), 300, 900, service.ContentUrl()}, nullptr);
    const std::string url = replica.SignedUrl("slow.bin", std::time(nullptr));
    // BaseUrl() ends in a slash, so cutting off its length also takes the slash that the path must
    // begin with; it is put back here.
    const std::string path = "/" + url.substr(service.BaseUrl().size());

    RawHttpClient c;
    ASSERT_TRUE(c.Connect(service.port()));
    const auto start = Clock::now();
    ASSERT_TRUE(c.Send(RawHttpClient::Get(path)));
    // Progress: a part arrives well before the whole.
    ASSERT_TRUE(c.WaitForData(5s));
    auto r = c.Read(20s);
    const auto took = Clock::now() - start;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body.size(), 400'000u);
    // 400000 bytes at 200000 per second take about two seconds; the bound leaves half a second of
    // slack.
    EXPECT_GT(took, 1500ms) << "400 kB at 200 kB/s";
    // Other hosts are not slowed by this setting.
    RawHttpClient f;
    ASSERT_TRUE(f.Connect(service.port()));
    const auto fastStart = Clock::now();
    ASSERT_TRUE(f.Send(RawHttpClient::Get("/bucket/fast.bin")));
    auto fr = f.Read(20s);
    ASSERT_TRUE(fr);
    EXPECT_EQ(fr->body.size(), 400'000u);
    // Under the download limit this file would also take about two seconds, so finishing within
    // one shows that the limit did not apply.
    EXPECT_LT(Clock::now() - fastStart, 1s);
}

}  // namespace
