// Acknowledged analytics batches survive kills at any moment, torn journal writes and retries.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <vector>

#include "RawHttpClient.h"
#include "support/ServiceFixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ServiceFixture;
namespace fs = std::filesystem;

// A content root with nothing but the folders, so a restart costs no copying.
fs::path EmptyRoot(const testsupport::TempDir& dir) {
    fs::path root = dir / "root";
    for (const char* f : {"bucket", "content", "lang", "clips", "welcome", "data"})
        fs::create_directories(root / f);
    return root;
}

std::string Batch(const std::string& id, int events) {
    nlohmann::ordered_json b;
    b["batchId"] = id;
    b["events"] = nlohmann::json::array();
    for (int i = 0; i < events; ++i)
        b["events"].push_back({{"name", "ProcedureSteps"},
                               {"timestamp", 1700000000000 + i},
                               {"parameters", {{"Batch", id}, {"Index", i}}}});
    return b.dump();
}

// Posts one batch on a fresh connection; the stored count from a 200 answer, otherwise none.
std::optional<int> Post(int port, const std::string& body) {
    RawHttpClient c;
    if (!c.Connect(port)) return std::nullopt;
    if (!c.Send("POST /analytics/events HTTP/1.1\r\nHost: x\r\nContent-Type: "
                "application/json\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body))
        return std::nullopt;
    auto r = c.Read(10s);
    if (!r || r->status != 200) return std::nullopt;
    auto j = nlohmann::json::parse(r->body, nullptr, false);
    if (!j.is_object() || !j["stored"].is_number_integer()) return std::nullopt;
    return j["stored"].get<int>();
}

std::string Export(const fs::path& root) {
    testsupport::TempDir out;
    std::string messages;
    int rc =
        testsupport::Run({(testsupport::BinaryDir() / "service" / "fixlane-content-service").string(),
                          "export-analytics", "--root", root.string(), "--out", (out / "e.jsonl").string()},
                         &messages);
    EXPECT_EQ(rc, 0) << messages;
    return testsupport::ReadFile(out / "e.jsonl");
}

// Events per batch id in an export; every line must be a whole JSON object.
std::map<std::string, int> CountByBatch(const std::string& exported, int* badLines) {
    std::map<std::string, int> counts;
    *badLines = 0;
    for (std::size_t at = 0, nl; (nl = exported.find('\n', at)) != std::string::npos; at = nl + 1) {
        auto j = nlohmann::json::parse(exported.substr(at, nl - at), nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j["batchId"].is_string()) {
            ++*badLines;
            continue;
        }
        ++counts[j["batchId"].get<std::string>()];
    }
    return counts;
}

TEST(AnalyticsDurabilityTest, ARetriedBatchIsStoredOnce) {
    testsupport::TempDir dir;
    ServiceFixture::Options o;
    o.root = EmptyRoot(dir);
    ServiceFixture service(o);
    ASSERT_TRUE(service.ok()) << service.error();
    const std::string batch = Batch("retry-1", 3);
    EXPECT_EQ(Post(service.port(), batch), 3);
    EXPECT_EQ(Post(service.port(), batch), 3) << "the retry gets the same answer";
    int bad = 0;
    auto counts = CountByBatch(Export(o.root), &bad);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(counts["retry-1"], 3);
    EXPECT_EQ(counts.size(), 1u);
}

// Eight posters keep sending while the service is killed (SIGKILL) at random moments and started
// again; now and then a torn, never-committed frame is left at the end of the journal as a crash
// mid-write would. Every acknowledged batch must be readable afterwards, whole and once. The count
// of kills is bounded for the test run (FIXLANE_ANALYTICS_KILLS raises it, e.g. to 1000).
TEST(AnalyticsDurabilityTest, AcknowledgedBatchesSurviveRandomKills) {
    int kills = 60;
    if (const char* v = std::getenv("FIXLANE_ANALYTICS_KILLS")) kills = std::max(1, std::atoi(v));
    testsupport::TempDir dir;
    const fs::path root = EmptyRoot(dir);
    ServiceFixture::Options o;
    o.root = root;

    std::atomic<int> port{0};
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::map<std::string, int> acknowledged;
    std::atomic<int> posts{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < 8; ++p) {
        posters.emplace_back([&, p] {
            std::mt19937 rng(static_cast<unsigned>(p));
            int seq = 0;
            std::string id = "p" + std::to_string(p) + "-0";
            int events = 1;
            while (!done) {
                auto stored = Post(port, Batch(id, events));
                if (!stored) {
                    // Lost answer or no service: retry the same batch, as the app's outbox does.
                    std::this_thread::sleep_for(2ms);
                    continue;
                }
                {
                    std::lock_guard lock(mutex);
                    acknowledged[id] = *stored;
                }
                EXPECT_EQ(*stored, events) << id;
                ++posts;
                id = "p" + std::to_string(p) + "-" + std::to_string(++seq);
                events = 1 + static_cast<int>(rng() % 8);
            }
        });
    }
    std::mt19937 rng(42);
    for (int k = 0; k < kills; ++k) {
        ServiceFixture service(o);
        ASSERT_TRUE(service.ok()) << service.error();
        port = service.port();
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 100));
        ::kill(service.pid(), SIGKILL);
        service.Wait(10);
        if (k % 7 == 3 && fs::exists(root / "data" / "service.db-wal")) {
            std::string garbage(100 + rng() % 5000, '\0');
            for (auto& c : garbage) c = static_cast<char>(rng());
            std::FILE* f = std::fopen((root / "data" / "service.db-wal").c_str(), "ab");
            ASSERT_TRUE(f);
            std::fwrite(garbage.data(), 1, garbage.size(), f);
            std::fclose(f);
        }
    }
    {
        // A last run lets the posters finish their retries, then stops cleanly.
        ServiceFixture service(o);
        ASSERT_TRUE(service.ok()) << service.error();
        port = service.port();
        std::this_thread::sleep_for(300ms);
        done = true;
        for (auto& t : posters) t.join();
    }
    int bad = 0;
    auto counts = CountByBatch(Export(root), &bad);
    EXPECT_EQ(bad, 0);
    EXPECT_GT(posts.load(), kills) << "the posters must have got batches through";
    int missing = 0;
    for (const auto& [id, n] : acknowledged) {
        if (counts[id] != n) {
            ++missing;
            ADD_FAILURE() << id << ": acknowledged " << n << ", stored " << counts[id];
        }
    }
    EXPECT_EQ(missing, 0);
    for (const auto& [id, n] : counts) {
        if (acknowledged.count(id)) {
            EXPECT_EQ(n, acknowledged[id]) << id << " stored more than once";
        }
    }
}

}  // namespace

namespace {

TEST(AnalyticsDurabilityTest, EventsOfTheOldJsonLinesFileMoveIntoTheDatabaseOnce) {
    testsupport::TempDir dir;
    ServiceFixture::Options o;
    o.root = EmptyRoot(dir);
    auto line = [](const std::string& batch, std::int64_t received, int index) {
        nlohmann::ordered_json j;
        j["receivedAt"] = received;
        if (!batch.empty()) j["batchId"] = batch;
        j["name"] = "ProductOpen";
        j["timestamp"] = 1700000000000 + index;
        j["parameters"] = {{"Index", index}};
        return j.dump() + "\n";
    };
    // Batch "a" of two events, stored a second time by a retry; two events without an id that
    // arrived together and one that came later; a torn last line.
    testsupport::WriteFile(o.root / "data" / "analytics.jsonl",
                           line("a", 1, 0) + line("a", 1, 1) + line("a", 2, 0) + line("a", 2, 1) +
                               line("", 3, 2) + line("", 3, 3) + line("", 4, 4) +
                               line("b", 5, 5).substr(0, 30));
    {
        ServiceFixture service(o);
        ASSERT_TRUE(service.ok()) << service.error();
        EXPECT_NE(service.Log().find("moved 5 events"), std::string::npos) << service.Log();
        EXPECT_EQ(Post(service.port(), Batch("a", 2)), 2) << "batch a is known: a retry, not stored again";
    }
    EXPECT_FALSE(fs::exists(o.root / "data" / "analytics.jsonl"));
    EXPECT_TRUE(fs::exists(o.root / "data" / "analytics.jsonl.imported"));
    {
        // A second start takes nothing again, even with the old file put back.
        fs::copy_file(o.root / "data" / "analytics.jsonl.imported", o.root / "data" / "analytics.jsonl");
        ServiceFixture service(o);
        ASSERT_TRUE(service.ok()) << service.error();
    }
    const std::string exported = Export(o.root);
    std::vector<nlohmann::json> events;
    for (std::size_t at = 0, nl; (nl = exported.find('\n', at)) != std::string::npos; at = nl + 1)
        events.push_back(nlohmann::json::parse(exported.substr(at, nl - at)));
    ASSERT_EQ(events.size(), 5u) << exported;
    EXPECT_EQ(events[0]["batchId"], "a");
    EXPECT_EQ(events[1]["parameters"]["Index"], 1);
    EXPECT_FALSE(events[2].contains("batchId"));
    EXPECT_EQ(events[2]["receivedAt"], 3);
    EXPECT_EQ(events[4]["receivedAt"], 4);
}

}  // namespace
