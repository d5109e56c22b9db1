// The analytics outbox and client: events survive restarts, kills and a collector that is down,
// answers 500 or refuses a batch, against the real content service's collector.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "CollectorService.h"
#include "analytics/AnalyticsClient.h"
#include "analytics/AnalyticsOutbox.h"
#include "core/Debug.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using supportui::CollectorService;

namespace {

// Polls every 10 ms. The check after the loop counts a condition that came true during the last
// sleep, and means the condition is tested at least once even with a limit of zero.
bool WaitFor(const std::function<bool()>& condition, double seconds = 20) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// A file that cannot be opened counts as 0 lines, and a last line without a newline still counts.
std::size_t LineCount(const fs::path& p) {
    std::ifstream in(p);
    std::size_t n = 0;
    std::string line;
    while (std::getline(in, line)) ++n;
    return n;
}

// Short waits between attempts let many retries fit into WaitFor's limit, and a linger of 0 keeps
// a batch from being held back for more events.
AnalyticsClient::Options FastOptions(const fs::path& dir, std::string url) {
    AnalyticsClient::Options o;
    o.directory = dir;
    o.collectorUrl = std::move(url);
    o.linger = 0;
    o.minBackoff = 0.05;
    o.maxBackoff = 0.2;
    return o;
}

// StepIndex carries the event's number, which the delivery tests read back to check order. The
// std::int64_t makes it an integer parameter rather than text.
std::vector<AnalyticsParameter> Step(int index) {
    return {{"ProductName", "Aurora"}, {"StepIndex", std::int64_t{index}}, {"StepName", "Screw2"}};
}

// --- the outbox on its own ---

// A folder that cannot be made is reported with the reason; events are still taken, in memory,
// and the outbox ids stay unique per outbox.
TEST(AnalyticsOutboxTest, AFolderThatCannotBeMadeIsReportedAndEventsAreKeptInMemory) {
    testsupport::TempDir dir;
    // A plain file in the middle of the path makes creating the folder fail whatever rights the
    // test runs with.
    testsupport::WriteFile(dir / "blocker", "a file where the folder should be");
    AnalyticsOutbox box(dir / "blocker" / "analytics", 100);
    auto opened = box.Open();
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.ErrorText().find("blocker"), std::string::npos) << opened.ErrorText();
    EXPECT_FALSE(box.isOpen());
    // Appending after a failed Open must still work; the event is counted although there is no
    // file behind it.
    box.Append("ProductOpen", 1000, {{"ProductName", "Aurora Desk"}});
    EXPECT_EQ(box.size(), 1u);

    AnalyticsOutbox fine(dir / "analytics", 100);
    ASSERT_TRUE(fine.Open());
    EXPECT_EQ(fine.outboxId().size(), 32u);
}

// The first outbox is gone before the second opens the same folder, so whatever the second returns
// must have come from disk.
TEST(AnalyticsOutboxTest, EventsSurviveAReopenInOrderWithTheirParameters) {
    testsupport::TempDir dir;
    {
        AnalyticsOutbox box(dir.path(), 100);
        ASSERT_TRUE(box.Open());
        box.Append("ProductOpen", 1000, {{"ProductName", "Aurora Desk"}, {"ProductModel", "AT 3500"}});
        box.Append("ProcedureSteps", 1001, {{"StepIndex", std::int64_t{4}}, {"StepName", "Screw2"}});
    }
    AnalyticsOutbox again(dir.path(), 100);
    ASSERT_TRUE(again.Open());
    ASSERT_EQ(again.size(), 2u);
    // The limit of 10 is above the two stored events, so a single batch holds both.
    auto batch = again.NextBatch(10);
    ASSERT_TRUE(batch);
    auto events = again.EventsOf(*batch);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "ProductOpen");
    EXPECT_EQ(events[0].timestamp, 1000);
    EXPECT_EQ(events[0].parameters,
              (std::vector<AnalyticsParameter>{{"ProductName", "Aurora Desk"}, {"ProductModel", "AT 3500"}}));
    EXPECT_EQ(events[1].parameters,
              (std::vector<AnalyticsParameter>{{"StepIndex", std::int64_t{4}}, {"StepName", "Screw2"}}));
    // Sequence numbers must keep rising in the order of the Append calls, also after being read
    // back.
    EXPECT_LT(events[0].seq, events[1].seq);
}

TEST(AnalyticsOutboxTest, ATornLastLineIsSkippedAndDoesNotSwallowTheNextEvent) {
    testsupport::TempDir dir;
    {
        AnalyticsOutbox box(dir.path(), 100);
        ASSERT_TRUE(box.Open());
        box.Append("First", 1, {});
    }
    // A crash in the middle of writing a second line.
    {
        // Opened for appending, so the good first line stays. The fragment has no closing quote
        // and no newline, as a write cut short would leave it.
        std::ofstream out(dir.path() / "outbox.jsonl", std::ios::app);
        out << "{\"seq\":2,\"name\":\"Sec";
    }
    // The capture has to exist before Open, which is where the torn line is noticed and logged.
    LogCapture log;
    AnalyticsOutbox box(dir.path(), 100);
    ASSERT_TRUE(box.Open());
    EXPECT_TRUE(log.Contains("unreadable line"));
    // This event must start on a line of its own. Glued to the fragment it would be part of an
    // unreadable line and be lost on the next read.
    box.Append("Third", 3, {});
    // Opened while the outbox above is still alive, so the appended event has to be in the file
    // without waiting for a destructor.
    AnalyticsOutbox reread(dir.path(), 100);
    ASSERT_TRUE(reread.Open());
    auto events = reread.EventsOf(*reread.NextBatch(10));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "First");
    EXPECT_EQ(events[1].name, "Third");
}

TEST(AnalyticsOutboxTest, BeyondItsCapacityTheOldestAreDroppedAndTheFileStaysBounded) {
    testsupport::TempDir dir;
    LogCapture log;
    AnalyticsOutbox box(dir.path(), 5);
    ASSERT_TRUE(box.Open());
    // Forty events into room for five: E0 to E34 are dropped, which is 35, and E35 to E39 remain.
    for (int i = 0; i < 40; ++i) box.Append("E" + std::to_string(i), i, {});
    EXPECT_EQ(box.size(), 5u);
    EXPECT_EQ(box.dropped(), 35u);
    EXPECT_TRUE(log.Contains("dropped the oldest event \"E0\""));
    // The file may hold up to twice the capacity, so dropped events need not leave it at once, but
    // it must not grow with all 40 appends.
    EXPECT_LE(LineCount(dir.path() / "outbox.jsonl"), 10u);
    // The second outbox reads the folder while this one is still open, so its state is brought to
    // disk first.
    box.Sync();

    AnalyticsOutbox reread(dir.path(), 5);
    ASSERT_TRUE(reread.Open());
    auto events = reread.EventsOf(*reread.NextBatch(10));
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events.front().name, "E35");
    EXPECT_EQ(events.back().name, "E39");
}

// A batch, once handed out, keeps its id and its events until Complete is called, even across a
// restart. Sending the same id again is what allows a receiver to recognise a repeat.
TEST(AnalyticsOutboxTest, ABatchWhoseAnswerWasLostGoesAgainUnderTheSameIdAfterARestart) {
    testsupport::TempDir dir;
    std::string firstId;
    {
        AnalyticsOutbox box(dir.path(), 100);
        ASSERT_TRUE(box.Open());
        for (int i = 0; i < 3; ++i) box.Append("E", i, {});
        // Takes two of the three events; the third stays outside this batch.
        auto batch = box.NextBatch(2);
        ASSERT_TRUE(batch);
        firstId = batch->id;
        EXPECT_EQ(box.EventsOf(*batch).size(), 2u);
        // The app ends before the collector's answer arrives.
    }
    AnalyticsOutbox box(dir.path(), 100);
    ASSERT_TRUE(box.Open());
    box.Append("Later", 9, {});
    // Although 50 are allowed and four events are waiting, the unfinished batch of two comes back
    // first. Filling it up with newer events would change what its id stands for.
    auto batch = box.NextBatch(50);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->id, firstId);
    EXPECT_EQ(box.EventsOf(*batch).size(), 2u);
    // Completing the batch removes its events and frees the outbox to form a new one with a new
    // id.
    box.Complete(*batch);
    auto next = box.NextBatch(50);
    ASSERT_TRUE(next);
    EXPECT_NE(next->id, firstId);
    EXPECT_EQ(box.EventsOf(*next).size(), 2u);  // the third and the later one
    box.Complete(*next);
    EXPECT_EQ(box.size(), 0u);
    // With everything delivered the file has no lines left, so it does not pile up finished
    // events.
    EXPECT_EQ(LineCount(dir.path() / "outbox.jsonl"), 0u);

    // Nothing delivered comes back after another restart.
    AnalyticsOutbox reread(dir.path(), 100);
    ASSERT_TRUE(reread.Open());
    EXPECT_EQ(reread.size(), 0u);
}

// --- the client against the real collector ---

TEST(AnalyticsClientTest, DeliversEveryEventWithItsParametersInOrder) {
    CollectorService collector;
    ASSERT_TRUE(collector.Start());
    testsupport::TempDir dir;
    // Declared after the collector and the folder, so the client is destroyed first, while both
    // still exist.
    AnalyticsClient client(FastOptions(dir.path(), collector.AnalyticsUrl()));
    client.LogEvent("ProcedureSteps", {{"ProductName", "Aurora Desk"},
                                       {"ProductModel", "AT3500"},
                                       {"StepIndex", std::int64_t{2}},
                                       {"NestedIndex", std::int64_t{0}},
                                       {"StepName", "Screw2"}});
    client.LogEvent("Rating", {{"RatingCount", "4"}, {"Comments", "Très bien — 很好"}});
    // Waits for both sides: the client has nothing pending and the collector's store shows the two
    // events.
    ASSERT_TRUE(WaitFor([&] { return client.PendingEvents() == 0 && collector.StoredEvents().size() == 2; }))
        << collector.Log();

    auto stored = collector.StoredEvents();
    EXPECT_EQ(stored[0]["name"], "ProcedureSteps");
    // Keys are compared in the order they were logged. ProductName before ProductModel is not
    // alphabetical, so a container that sorts its keys anywhere on the way would fail here.
    std::vector<std::string> keys;
    for (const auto& [k, v] : stored[0]["parameters"].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"ProductName", "ProductModel", "StepIndex", "NestedIndex",
                                              "StepName"}));
    // An integer parameter must arrive as a JSON number, not as text.
    EXPECT_TRUE(stored[0]["parameters"]["StepIndex"].is_number_integer());
    EXPECT_EQ(stored[1]["parameters"]["Comments"], "Très bien — 很好");
    EXPECT_TRUE(stored[0].contains("batchId"));
    EXPECT_GT(stored[0]["timestamp"].get<std::int64_t>(), 1600000000000);
}

TEST(AnalyticsClientTest, ACollectorThatIsDownAndComesBackGetsEveryEventOnce) {
    CollectorService collector;  // not started yet
    testsupport::TempDir dir;
    // The collector's address is usable before Start, so the client can already be trying it while
    // nothing answers.
    AnalyticsClient client(FastOptions(dir.path(), collector.AnalyticsUrl()));
    for (int i = 0; i < 5; ++i) client.LogEvent("ProcedureSteps", Step(i));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // several failed attempts
    // Failed attempts must leave all five events pending.
    EXPECT_EQ(client.PendingEvents(), 5u);

    ASSERT_TRUE(collector.Start());
    ASSERT_TRUE(WaitFor([&] { return client.PendingEvents() == 0; })) << collector.Log();
    auto stored = collector.StoredEvents();
    // The exact count also catches an event stored twice by a retry.
    ASSERT_EQ(stored.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(stored[i]["parameters"]["StepIndex"], i);
}

TEST(AnalyticsClientTest, A500IsRetriedUntilTheCollectorCanStoreTheBatch) {
    CollectorService collector;
    // A folder where the database belongs: every store fails and the collector answers 500.
    fs::create_directories(collector.root() / "data" / "service.db");
    ASSERT_TRUE(collector.Start());
    testsupport::TempDir dir;
    AnalyticsClient client(FastOptions(dir.path(), collector.AnalyticsUrl()));
    client.LogEvent("ProductOpen", {{"ProductName", "Aurora"}});
    // Waiting for a logged 500 proves that a store was refused before the obstacle is removed.
    // Without it the first attempt might come later and simply succeed, testing nothing.
    ASSERT_TRUE(
        WaitFor([&] { return collector.Log().find("POST /analytics/events 500") != std::string::npos; }));
    EXPECT_EQ(client.PendingEvents(), 1u);

    // The collector keeps running, so the delivery that follows comes from the client's own retry.
    fs::remove_all(collector.root() / "data" / "service.db");
    ASSERT_TRUE(WaitFor([&] { return client.PendingEvents() == 0; })) << collector.Log();
    ASSERT_EQ(collector.StoredEvents().size(), 1u);
}

TEST(AnalyticsClientTest, ABatchTheCollectorCallsMalformedIsDroppedAndLoggedAndLaterOnesStillGo) {
    CollectorService collector;
    ASSERT_TRUE(collector.Start());
    testsupport::TempDir dir;
    LogCapture log;
    {
        auto options = FastOptions(dir.path(), collector.AnalyticsUrl());
        // One event per batch, so refusing the long name costs that event alone. In a shared
        // batch, Before or After could be refused along with it.
        options.batchSize = 1;
        AnalyticsClient client(options);
        client.LogEvent("Before", {});
        client.LogEvent(std::string(300, 'x'), {});  // longer than the collector accepts
        client.LogEvent("After", {});
        // Reaching zero shows that the refused event was given up rather than retried without end,
        // which would also have held back After.
        ASSERT_TRUE(WaitFor([&] { return client.PendingEvents() == 0; })) << collector.Log();
    }
    auto stored = collector.StoredEvents();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["name"], "Before");
    EXPECT_EQ(stored[1]["name"], "After");
    bool logged = false;
    for (const auto& e : log.Errors()) logged = logged || e.find("malformed (HTTP 400") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(AnalyticsClientTest, ABatchLargerThanTheCollectorTakesIsSplitAndNothingIsLost) {
    // The collector takes two events at a time while the client sends up to seven, so delivery
    // needs at least four requests, for instance 2, 2, 2 and 1.
    CollectorService collector("\"analyticsMaxEvents\": 2");
    ASSERT_TRUE(collector.Start());
    testsupport::TempDir dir;
    auto options = FastOptions(dir.path(), collector.AnalyticsUrl());
    options.batchSize = 7;
    options.linger = 0.3;  // all seven wait together
    AnalyticsClient client(options);
    for (int i = 0; i < 7; ++i) client.LogEvent("ProcedureSteps", Step(i));
    ASSERT_TRUE(WaitFor([&] { return client.PendingEvents() == 0; })) << collector.Log();
    auto stored = collector.StoredEvents();
    ASSERT_EQ(stored.size(), 7u);
    // Splitting must also keep the order: the stored events still run from 0 to 6.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(stored[i]["parameters"]["StepIndex"], i);
}

TEST(AnalyticsClientTest, EventsLoggedJustBeforeTheAppIsKilledAreDeliveredByTheNextRun) {
    // Made before the fork so that both processes use the same address, but started later, so the
    // child cannot deliver anything.
    CollectorService collector;
    testsupport::TempDir dir;
    // Each process makes its own client after the fork, because a forked child has just the
    // calling thread and would inherit a client without its worker.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The app: logs three events and is killed before any could be sent.
        AnalyticsClient client(FastOptions(dir.path(), collector.AnalyticsUrl()));
        // SIGKILL follows at once and runs no destructors. The events must therefore be in the
        // file when LogEvent returns, and the child's copy of dir does not delete the folder the
        // parent needs.
        for (int i = 0; i < 3; ++i) client.LogEvent("ProcedureSteps", Step(i));
        ::kill(::getpid(), SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    // The child has to be gone before the parent's client opens the same outbox.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells the intended kill from the _exit(3) fallback, which is a normal exit.
    ASSERT_TRUE(WIFSIGNALED(status));

    ASSERT_TRUE(collector.Start());
    AnalyticsClient client(FastOptions(dir.path(), collector.AnalyticsUrl()));
    ASSERT_TRUE(WaitFor([&] { return client.PendingEvents() == 0; })) << collector.Log();
    auto stored = collector.StoredEvents();
    ASSERT_EQ(stored.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(stored[i]["parameters"]["StepIndex"], i);
}

TEST(AnalyticsClientTest, WithoutACollectorEventsWaitOnDiskForARunThatHasOne) {
    testsupport::TempDir dir;
    {
        AnalyticsClient client(FastOptions(dir.path(), ""));
        client.LogEvent("ServiceTag", {{"ServiceTag", "ABC123"}});
        // Gives the client time to act, so the check below would notice an event discarded for
        // want of an address.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(client.PendingEvents(), 1u);
    }
    CollectorService collector;
    ASSERT_TRUE(collector.Start());
    AnalyticsClient client(FastOptions(dir.path(), collector.AnalyticsUrl()));
    ASSERT_TRUE(WaitFor([&] { return client.PendingEvents() == 0; }));
    ASSERT_EQ(collector.StoredEvents().size(), 1u);
    EXPECT_EQ(collector.StoredEvents()[0]["parameters"]["ServiceTag"], "ABC123");
}

TEST(AnalyticsClientTest, TheDependencyCheckNamesWhatIsMissing) {
    // No case starts a collector, so Available says the address is usable, not that a server
    // answers. The upper-case HTTPS case requires the scheme to be matched without regard to case.
    struct Case {
        std::string url;
        AnalyticsClient::DependencyStatus expected;
    } cases[] = {
        {"", AnalyticsClient::DependencyStatus::UnavailableDisabled},
        {"ftp://127.0.0.1/analytics/events", AnalyticsClient::DependencyStatus::UnavailableInvalid},
        {"http://127.0.0.1:9/analytics/events", AnalyticsClient::DependencyStatus::Available},
        {"HTTPS://collector.example/analytics/events", AnalyticsClient::DependencyStatus::Available},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        testsupport::TempDir dir;
        // Atomic because the callback may run on another thread; -1 means no answer yet. It is
        // declared outside the block so that it outlives the client holding the callback.
        std::atomic<int> got{-1};
        {
            AnalyticsClient client(FastOptions(dir.path(), c.url));
            client.CheckAndFixDependenciesAsync(
                [&](AnalyticsClient::DependencyStatus s) { got = static_cast<int>(s); });
            ASSERT_TRUE(WaitFor([&] { return got.load() >= 0; }));
        }
        EXPECT_EQ(got.load(), static_cast<int>(c.expected));
    }
}

TEST(AnalyticsClientTest, AnOutboxThatCannotBeWrittenIsReported) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.path() / "blocked", "a file where the folder should be");
    std::atomic<int> got{-1};
    LogCapture log;
    {
        // The address is well formed, which leaves the unusable folder as the reason for the
        // reported status.
        AnalyticsClient client(FastOptions(dir.path() / "blocked" / "analytics", "http://127.0.0.1:9/"));
        client.LogEvent("Kept", {});  // held in memory
        EXPECT_EQ(client.PendingEvents(), 1u);
        client.CheckAndFixDependenciesAsync(
            [&](AnalyticsClient::DependencyStatus s) { got = static_cast<int>(s); });
        ASSERT_TRUE(WaitFor([&] { return got.load() >= 0; }));
    }
    EXPECT_EQ(got.load(), static_cast<int>(AnalyticsClient::DependencyStatus::UnavailableOther));
}

}  // namespace
