// Replicas of the real service sharing one real PostgreSQL server started by the test: analytics
// batches stored exactly once whichever replica takes them (and when one dies mid-batch), the mail
// relay's limits and once-only sending held across both, readiness that follows the database, and
// the database's password in no log line.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "RawHttpClient.h"
#include "support/PostgresServer.h"
#include "support/ServiceFixture.h"
#include "support/SmtpServer.h"
#include "support/TestSupport.h"

namespace {

using Json = nlohmann::ordered_json;
using testsupport::PostgresServer;
using testsupport::ServiceFixture;

// A replica over an empty root of its own (these tests need no content) and the shared database.
ServiceFixture::Options ReplicaOn(const PostgresServer& pg, const std::filesystem::path& root,
                                  const std::string& moreSettings = "") {
    ServiceFixture::Options o;
    o.root = root;
    o.extraSettings =
        "\"databaseUrl\": \"" + pg.Url() + "\"" + (moreSettings.empty() ? "" : ", " + moreSettings);
    return o;
}

struct Answer {
    int status = 0;  // 0: no answer (refused, reset, the replica died)
    std::string body;
};

Answer Post(int port, const std::string& path, const std::string& body) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(5);
    c.set_read_timeout(30);
    auto r = c.Post(path, body, "application/json");
    if (!r) return {};
    return {r->status, r->body};
}

Answer Get(int port, const std::string& path) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30);
    auto r = c.Get(path);
    if (!r) return {};
    return {r->status, r->body};
}

// A batch whose texts hold what SQL, COPY and JSON each treat specially.
struct Batch {
    std::string id;
    Json events = Json::array();
    std::string Body() const { return Json{{"batchId", id}, {"events", events}}.dump(); }
};

Batch MakeBatch(int n) {
    Batch b;
    b.id = "batch-" + std::to_string(n);
    // Sizes from a few events to a few hundred, so some commits take a while.
    const int count = 3 + (n * 37) % 240;
    for (int i = 0; i < count; ++i) {
        b.events.push_back(Json{
            {"name", i % 3 == 0 ? "ProcedureSteps" : "Step's \"name\"\t\\N ?$1 ünï\n" + std::to_string(i)},
            {"timestamp", 1'700'000'000'000 + n * 1000 + i},
            {"parameters", Json{{"ModelName", "AT 3500'); DROP TABLE analytics_events; --"},
                                {"Step", i},
                                {"Path", "C:\\x\ty\r"}}}});
    }
    return b;
}

// Every stored batch by id: {event_count, events stored, lowest position, highest position}.
struct StoredBatch {
    long count = 0, events = 0, lowest = -1, highest = -1;
    int rows = 0;  // rows with this id: must be 1
};
std::map<std::string, StoredBatch> StoredBatches(const PostgresServer& pg) {
    std::map<std::string, StoredBatch> out;
    auto rows = pg.Query(
        "SELECT b.batch_id, b.event_count, count(e.id), coalesce(min(e.position), -1), "
        "coalesce(max(e.position), -1) FROM analytics_batches b LEFT JOIN analytics_events e ON e.batch = "
        "b.id "
        "GROUP BY b.id, b.batch_id, b.event_count");
    EXPECT_TRUE(rows) << pg.error();
    std::istringstream lines(rows.value_or(""));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '|');) f.push_back(x);
        if (f.size() != 5) {
            ADD_FAILURE() << "unexpected row " << line;
            continue;
        }
        StoredBatch& s = out[f[0]];
        s = {std::stol(f[1]), std::stol(f[2]), std::stol(f[3]), std::stol(f[4]), s.rows + 1};
    }
    return out;
}

TEST(PostgresReplicas, EveryAcknowledgedBatchIsStoredExactlyOnceThoughAReplicaDiesMidBatch) {
    PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.error();
    ASSERT_TRUE(pg.ok()) << pg.error();
    testsupport::TempDir rootA, rootB;

    // Both start at once on an empty database: one migrates while the other waits, neither fails.
    std::unique_ptr<ServiceFixture> a, b;
    std::thread startA([&] { a = std::make_unique<ServiceFixture>(ReplicaOn(pg, rootA.path())); });
    std::thread startB([&] { b = std::make_unique<ServiceFixture>(ReplicaOn(pg, rootB.path())); });
    startA.join();
    startB.join();
    ASSERT_TRUE(a->ok()) << a->error();
    ASSERT_TRUE(b->ok()) << b->error();
    EXPECT_EQ(pg.Query("SELECT component, version FROM schema_versions ORDER BY component").value_or(""),
              "analytics|1\nassistance_mail|1\nreadiness|1\n");

    // A batch half sent to A when it dies: never acknowledged, so it must not be stored.
    RawHttpClient halfSent;
    ASSERT_TRUE(halfSent.Connect(a->port()));
    const std::string halfBody = MakeBatch(9999).Body();
    ASSERT_TRUE(halfSent.Send(
        "POST /analytics/events HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(halfBody.size()) + "\r\n\r\n" + halfBody.substr(0, halfBody.size() / 2)));

    constexpr int kBatches = 160;
    std::vector<Batch> batches;
    for (int n = 0; n < kBatches; ++n) batches.push_back(MakeBatch(n));
    std::mutex mutex;
    std::map<std::string, std::vector<std::string>> answers;  // every 200 body per batch id
    std::atomic<int> acknowledged{0}, cut{0};
    const int portA = a->port(), portB = b->port();
    // Each batch goes to A or B, and every fifth one again to the other; what gets no answer (A
    // died under it) or a 5xx goes to B until it is acknowledged, as a client's outbox does.
    auto client = [&](int first) {
        for (int n = first; n < kBatches; n += 4) {
            const std::string body = batches[static_cast<std::size_t>(n)].Body();
            std::vector<int> targets = {n % 2 ? portA : portB};
            if (n % 5 == 0) targets.push_back(n % 2 ? portB : portA);
            for (int port : targets) {
                Answer r = Post(port, "/analytics/events", body);
                for (int tries = 0; r.status != 200 && tries < 50; ++tries) {
                    if (r.status != 0 && r.status < 500) break;
                    cut += port == portA;
                    port = portB;
                    r = Post(port, "/analytics/events", body);
                }
                ASSERT_EQ(r.status, 200) << batches[static_cast<std::size_t>(n)].id << ": " << r.body;
                std::lock_guard lock(mutex);
                answers[batches[static_cast<std::size_t>(n)].id].push_back(r.body);
                ++acknowledged;
            }
        }
    };
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t) clients.emplace_back(client, t);
    while (acknowledged < 40) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(kill(a->pid(), SIGKILL), 0);
    for (auto& t : clients) t.join();
    EXPECT_TRUE(a->Wait(10).has_value());

    const auto stored = StoredBatches(pg);
    EXPECT_EQ(stored.count("batch-9999"), 0u) << "a batch whose body never arrived whole was stored";
    for (const auto& batch : batches) {
        SCOPED_TRACE(batch.id);
        const auto n = static_cast<long>(batch.events.size());
        auto it = stored.find(batch.id);
        ASSERT_NE(it, stored.end()) << "acknowledged but not stored";
        EXPECT_EQ(it->second.rows, 1);
        EXPECT_EQ(it->second.count, n);
        EXPECT_EQ(it->second.events, n);
        EXPECT_EQ(it->second.lowest, 0);
        EXPECT_EQ(it->second.highest, n - 1);
        for (const auto& body : answers[batch.id]) EXPECT_EQ(body, "{\"stored\":" + std::to_string(n) + "}");
    }
    EXPECT_EQ(stored.size(), batches.size());
    std::cerr << cut.load() << " posts to the killed replica got no answer and went to the other\n";

    // The survivor's export gives back every text exactly as it was posted.
    std::istringstream exported(b->StoredAnalytics());
    std::map<std::string, Json> byBatch;
    long lines = 0;
    for (std::string line; std::getline(exported, line); ++lines) {
        auto e = Json::parse(line);
        byBatch[e["batchId"].get<std::string>()].push_back(
            Json{{"name", e["name"]}, {"timestamp", e["timestamp"]}, {"parameters", e["parameters"]}});
    }
    long total = 0;
    for (const auto& batch : batches) total += static_cast<long>(batch.events.size());
    EXPECT_EQ(lines, total);
    for (int n : {0, 7, 101}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(byBatch[batches[n].id], batches[n].events);
    }

    for (const auto* replica : {a.get(), b.get()})
        EXPECT_EQ(replica->RawLog().find(pg.password()), std::string::npos)
            << "the database password was logged";
}

std::string MailRequest(const std::string& requestId, const std::string& deviceId) {
    return Json{{"requestId", requestId},
                {"deviceId", deviceId},
                {"subject", "Need Assistance"},
                {"body", "Message :The fan rattles."}}
        .dump();
}

TEST(PostgresReplicas, MailLimitsAndOnceOnlySendingHoldAcrossReplicas) {
    PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.error();
    ASSERT_TRUE(pg.ok()) << pg.error();
    testsupport::SmtpServer smtp;
    ASSERT_TRUE(smtp.Start()) << smtp.Log();
    const std::string mail =
        R"("assistanceMailbox": "assist@fixlane.example", "smtpServer": "127.0.0.1", )"
        R"("smtpSecurity": "none", "mailPerDevicePerHour": 3, "mailPerHour": 5, "smtpPort": )" +
        std::to_string(smtp.port());
    testsupport::TempDir rootA, rootB;
    ServiceFixture a(ReplicaOn(pg, rootA.path(), mail));
    ASSERT_TRUE(a.ok()) << a.error();
    ServiceFixture b(ReplicaOn(pg, rootB.path(), mail));
    ASSERT_TRUE(b.ok()) << b.error();
    const int ports[] = {a.port(), b.port()};

    // Posts each request from its own thread, all at once, request i to replica i % 2.
    auto postAll = [&](const std::vector<std::string>& bodies) {
        std::vector<Answer> out(bodies.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < bodies.size(); ++i)
            threads.emplace_back([&, i] { out[i] = Post(ports[i % 2], "/support/assistance", bodies[i]); });
        for (auto& t : threads) t.join();
        return out;
    };
    auto statuses = [](const std::vector<Answer>& answers) {
        std::multiset<int> s;
        for (const auto& r : answers) s.insert(r.status);
        return s;
    };

    // One request sent to both replicas at once: one e-mail; the other answer says it is being
    // sent (or, if it came after, that it was sent), and asking again says it was sent.
    auto same =
        postAll({MailRequest("same-request-1", "device-7"), MailRequest("same-request-1", "device-7")});
    for (const auto& r : same) EXPECT_TRUE(r.status == 200 || r.status == 409) << r.status << " " << r.body;
    EXPECT_GE(statuses(same).count(200), 1u);
    EXPECT_EQ(Post(b.port(), "/support/assistance", MailRequest("same-request-1", "device-7")).status, 200);
    EXPECT_EQ(smtp.Messages().size(), 1u);

    // Eight requests of one device spread over both: its hourly limit of three holds in total.
    std::vector<std::string> device1;
    for (int i = 0; i < 8; ++i)
        device1.push_back(MailRequest("device1-req-" + std::to_string(i), "device-1"));
    auto first = statuses(postAll(device1));
    EXPECT_EQ(first.count(200), 3u);
    EXPECT_EQ(first.count(429), 5u);

    // Five other devices: the relay's limit of five an hour leaves room for one more in all.
    std::vector<std::string> others;
    for (int d = 2; d <= 6; ++d)
        others.push_back(MailRequest("other-req-" + std::to_string(d), "device-" + std::to_string(d)));
    auto second = statuses(postAll(others));
    EXPECT_EQ(second.count(200), 1u);
    EXPECT_EQ(second.count(429), 4u);

    EXPECT_EQ(smtp.Messages().size(), 5u);
    EXPECT_EQ(pg.Query("SELECT count(*) FROM assistance_mail WHERE state = 'sent'").value_or(""), "5\n");
}

TEST(PostgresReplicas, ReadinessFollowsTheDatabaseAndNothingIsLostAcrossAnOutage) {
    PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.error();
    ASSERT_TRUE(pg.ok()) << pg.error();
    // The replica starts while the database is down: it serves, but is not ready.
    ASSERT_TRUE(pg.Stop()) << pg.error();
    testsupport::TempDir root;
    ServiceFixture replica(ReplicaOn(pg, root.path()));
    ASSERT_TRUE(replica.ok()) << replica.error();
    const std::string batch = R"({"batchId": "outage-1", "events": [{"name": "ProductOpen", "timestamp": 1, )"
                              R"("parameters": {"ModelName": "AT 3500"}}]})";

    auto expectReady = [&](bool ready, const char* when) {
        SCOPED_TRACE(when);
        Answer r = Get(replica.port(), "/readyz");
        EXPECT_EQ(r.status, ready ? 200 : 503) << r.body;
        auto j = Json::parse(r.body, nullptr, false);
        ASSERT_TRUE(j.is_object()) << r.body;
        if (ready) {
            EXPECT_EQ(j["checks"]["database"], "ok");
        } else {
            const std::string why = j["checks"]["database"].get<std::string>();
            EXPECT_NE(why.find("postgresql://fixlane:***@127.0.0.1:" + std::to_string(pg.port())),
                      std::string::npos)
                << why;
            EXPECT_EQ(why.find(pg.password()), std::string::npos) << why;
        }
        EXPECT_EQ(Get(replica.port(), "/healthz").status, 200) << "alive whatever the database does";
    };

    expectReady(false, "started with the database down");
    EXPECT_EQ(Post(replica.port(), "/analytics/events", batch).status, 500);

    ASSERT_TRUE(pg.Start()) << pg.error();
    expectReady(true, "the database came up: the tables are made now");
    EXPECT_EQ(Post(replica.port(), "/analytics/events", batch).body, "{\"stored\":1}");

    ASSERT_TRUE(pg.Stop()) << pg.error();
    expectReady(false, "the database stopped");
    EXPECT_EQ(Post(replica.port(), "/analytics/events", batch).status, 500);

    ASSERT_TRUE(pg.Start()) << pg.error();
    expectReady(true, "the database is back: broken connections were replaced");
    EXPECT_EQ(Post(replica.port(), "/analytics/events", batch).body, "{\"stored\":1}")
        << "a retry, stored once";
    EXPECT_EQ(pg.Query("SELECT count(*) FROM analytics_events").value_or(""), "1\n");

    EXPECT_EQ(replica.RawLog().find(pg.password()), std::string::npos) << "the database password was logged";
}

TEST(PostgresReplicas, AWrongPasswordIsReportedWithoutEitherPassword) {
    PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.error();
    ASSERT_TRUE(pg.ok()) << pg.error();
    testsupport::TempDir root;
    const std::string wrong = "not-" + pg.password();
    ServiceFixture::Options o;
    o.root = root.path();
    o.extraSettings = "\"databaseUrl\": \"postgresql://fixlane:" + wrong +
                      "@127.0.0.1:" + std::to_string(pg.port()) + "/fixlane\"";
    ServiceFixture replica(o);
    ASSERT_TRUE(replica.ok()) << replica.error();
    Answer r = Get(replica.port(), "/readyz");
    EXPECT_EQ(r.status, 503);
    EXPECT_NE(r.body.find("password authentication failed"), std::string::npos) << r.body;
    for (const std::string& text : {r.body, replica.RawLog()}) {
        EXPECT_EQ(text.find(wrong), std::string::npos) << text;
        EXPECT_NE(text.find("fixlane:***@"), std::string::npos) << text;
    }
}

}  // namespace
