// The connection cap against the open-file limit: the service raises a low soft limit to what its
// cap needs, and where the hard limit stops it, a connection it has no descriptor for is refused at
// once while the connections it has are served on.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "RawHttpClient.h"
#include "support/ServiceFixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::ServiceFixture;

constexpr int kIdle = 1000;

class FileLimitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This process holds a socket for each idle connection too.
        rlimit own{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
        hard = own.rlim_max;
        if (own.rlim_cur < kIdle + 200) {
            own.rlim_cur = std::min<rlim_t>(own.rlim_max, 4096);
            setrlimit(RLIMIT_NOFILE, &own);
        }
        getrlimit(RLIMIT_NOFILE, &own);
        if (own.rlim_cur < kIdle + 200)
            GTEST_SKIP() << "this process may hold only " << own.rlim_cur << " files";
    }

    // The service started with the open-file limit soft:hard, a cap of 1,200 connections and a head
    // deadline long enough for idle connections to stay while the test runs.
    static std::unique_ptr<ServiceFixture> Service(rlim_t soft, rlim_t hardLimit) {
        ServiceFixture::Options o;
        o.launcher = {"/usr/bin/prlimit",
                      "--nofile=" + std::to_string(soft) + ":" + std::to_string(hardLimit), "--"};
        o.extraSettings = R"("maxConnections": 1200, "requestHeadSeconds": 60)";
        return std::make_unique<ServiceFixture>(o);
    }

    static std::vector<RawHttpClient> OpenIdle(int port) {
        std::vector<RawHttpClient> idle(kIdle);
        for (auto& c : idle) EXPECT_TRUE(c.Connect(port));
        return idle;
    }

    // The connections that had an answer (or an end) within a moment: the ones the service refused.
    static std::vector<bool> Answered(std::vector<RawHttpClient>& idle) {
        std::vector<bool> answered(idle.size());
        std::size_t count = 0, last = ~std::size_t{0};
        for (auto until = Clock::now() + 10s; Clock::now() < until && count != last;) {
            last = count;
            std::this_thread::sleep_for(500ms);
            count = 0;
            for (std::size_t i = 0; i < idle.size(); ++i) {
                pollfd p{idle[i].fd(), POLLIN, 0};
                answered[i] = ::poll(&p, 1, 0) == 1;
                count += answered[i];
            }
        }
        return answered;
    }

    static bool HealthyWithin(int port, std::chrono::milliseconds bound, int* status = nullptr) {
        RawHttpClient c;
        const auto start = Clock::now();
        if (!c.Connect(port) || !c.Send(RawHttpClient::Get("/healthz"))) return false;
        auto r = c.Read(bound);
        if (status) *status = r ? r->status : 0;
        return r && r->status == 200 && Clock::now() - start < bound;
    }

    rlim_t hard = 0;
};

TEST_F(FileLimitTest, ALowSoftLimitIsRaisedToWhatTheCapNeeds) {
    if (hard != RLIM_INFINITY && hard < 2 * 1200 + 64) GTEST_SKIP() << "hard limit " << hard;
    auto service = Service(256, hard);
    ASSERT_TRUE(service->ok()) << service->error();
    EXPECT_NE(service->Log().find("open files: limit raised from 256 to 2464 for 1200 connections"),
              std::string::npos)
        << service->Log();
    auto idle = OpenIdle(service->port());
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(HealthyWithin(service->port(), 2s)) << "not answered with " << kIdle << " idle connections";
}

TEST_F(FileLimitTest, PastTheHardLimitNewConnectionsAreRefusedAtOnceAndTheOthersServed) {
    auto service = Service(256, 256);
    ASSERT_TRUE(service->ok()) << service->error();
    EXPECT_NE(service->Log().find("warning: open files: limit 256 (hard limit 256) is below the 2464"),
              std::string::npos)
        << service->Log();
    // One request before descriptors run out: the test build's type checks need a descriptor of
    // their own the first time they meet a type, and would stop the service there.
    ASSERT_TRUE(HealthyWithin(service->port(), 5s));
    auto idle = OpenIdle(service->port());
    const std::vector<bool> answered = Answered(idle);
    std::size_t refused = 0;
    RawHttpClient* kept = nullptr;
    for (std::size_t i = 0; i < idle.size(); ++i) {
        if (!answered[i]) {
            if (!kept) kept = &idle[i];
            continue;
        }
        ++refused;
        auto r = idle[i].Read(1s);
        if (r) {
            EXPECT_EQ(r->status, 503) << "connection " << i;
        }
    }
    EXPECT_GT(refused, 600u);
    EXPECT_LT(refused, 1000u);
    // A newcomer is told at once, not left waiting.
    int status = 0;
    EXPECT_FALSE(HealthyWithin(service->port(), 2s, &status));
    EXPECT_EQ(status, 503);
    // A connection the service took is served as ever.
    ASSERT_TRUE(kept);
    ASSERT_TRUE(kept->Send(RawHttpClient::Get("/healthz")));
    auto r = kept->Read(5s);
    ASSERT_TRUE(r) << service->Log().substr(0, 3000);
    EXPECT_EQ(r->status, 200);
    // Once connections end, new ones are taken again; the shortage was said once, and its end.
    idle.clear();
    bool healthy = false;
    for (auto until = Clock::now() + 10s; !healthy && Clock::now() < until;) {
        healthy = HealthyWithin(service->port(), 2s);
        if (!healthy) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(healthy);
    const std::string log = service->Log();
    auto count = [&log](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = log.find(what, at)) != std::string::npos; at += what.size()) ++n;
        return n;
    };
    EXPECT_EQ(count("out of file descriptors"), 1u) << log.substr(0, 4000);
    EXPECT_EQ(count("accepting connections again"), 1u);
}

}  // namespace
