#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetFixture.h"
#include "support/TestSupport.h"

namespace {

using Result = WebRequest::Result;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::size_t kBigBody = std::size_t(16) << 20;

class TransfersOffTheFrame : public NetTest {
protected:
    void SetUp() override {
        server->Get("/big", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(big, "application/octet-stream");
        });
        server->Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            ++held;
            gate.Wait();
            res.set_content("held", "text/plain");
        });
        server->Get("/small", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("n=" + req.get_param_value("n"), "text/plain");
        });
        server.Start();
    }

    std::string big = std::string(kBigBody, 'b');
    std::atomic<int> held{0};
    testsupport::TempDir dir;
};

// Frames drive nothing: with the main thread asleep for a second and no frame run, a body far
// larger than a frame could ever move arrives whole, and the next single frame completes it.
TEST_F(TransfersOffTheFrame, ABigTransferFinishesWhileTheMainThreadIsBlocked) {
    struct Case {
        std::string name;
        bool toFile;
    };
    for (const Case& c : {Case{"in memory", false}, Case{"to a file", true}}) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir / "big.bin";
        auto req = WebRequest::Get(server.Url("/big"));
        if (c.toFile) req->DownloadToFile(target);
        std::thread::id completedOn;
        req->OnCompleted([&](AsyncOperation&) { completedOn = std::this_thread::get_id(); });
        req->SendWebRequest();
        std::this_thread::sleep_for(1s);
        // Nothing reaches the request between frames: the frame that comes next delivers it.
        EXPECT_FALSE(req->isDone());
        EXPECT_EQ(req->downloadedBytes(), 0u);
        engine.Step();
        ASSERT_TRUE(req->isDone()) << "the transfer waited for frames";
        EXPECT_EQ(req->result(), Result::Success) << req->error();
        EXPECT_EQ(req->downloadedBytes(), kBigBody);
        EXPECT_EQ(completedOn, std::this_thread::get_id());
        if (c.toFile) {
            EXPECT_EQ(fs::file_size(target), kBigBody);
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
                << "a temporary file was left";
        } else {
            EXPECT_EQ(req->text().size(), kBigBody);
        }
    }
}

TEST_F(TransfersOffTheFrame, ManyCompletionsAllArriveOnTheMainThreadInThePollPhase) {
    std::vector<std::shared_ptr<WebRequest>> requests;
    std::vector<std::thread::id> threads;
    std::vector<bool> doneInCallback;
    for (int i = 0; i < 40; ++i) {
        auto req = WebRequest::Get(server.Url("/small?n=" + std::to_string(i)));
        req->OnCompleted([&, raw = req.get()](AsyncOperation&) {
            threads.push_back(std::this_thread::get_id());
            doneInCallback.push_back(raw->isDone());
        });
        req->SendWebRequest();
        requests.push_back(req);
    }
    ASSERT_TRUE(RunUntil([&] { return threads.size() == requests.size(); }));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(threads[i], std::this_thread::get_id());
        EXPECT_TRUE(doneInCallback[i]);
        EXPECT_EQ(requests[i]->text(), "n=" + std::to_string(i));
    }
    EXPECT_EQ(client.activeRequests(), 0u);
}

TEST_F(TransfersOffTheFrame, TheWakeHandlerTellsASleepingLoopThatACompletionWaits) {
    std::mutex m;
    std::condition_variable cv;
    bool woken = false;
    std::thread::id wokenOn;
    client.SetWakeHandler([&] {
        std::lock_guard lock(m);
        woken = true;
        wokenOn = std::this_thread::get_id();
        cv.notify_all();
    });
    auto req = WebRequest::Get(server.Url("/small?n=7"));
    req->SendWebRequest();
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return woken; }));
        EXPECT_NE(wokenOn, std::this_thread::get_id());
    }
    engine.Step();
    ASSERT_TRUE(req->isDone());
    EXPECT_EQ(req->text(), "n=7");
    client.SetWakeHandler(nullptr);
}

// A panel that hides thousands of tiles drops their requests at once: the main thread does not wait
// on the I/O thread for each, and the dropped ones that were still queued never reach the server.
TEST_F(TransfersOffTheFrame, DroppedRequestsStillQueuedAreNeverSent) {
    std::vector<std::shared_ptr<WebRequest>> requests;
    for (int i = 0; i < 3000; ++i) {
        requests.push_back(WebRequest::Get(server.Url("/held")));
        requests.back()->SendWebRequest();
    }
    ASSERT_TRUE(RunUntil([&] { return held.load() > 0; }));
    // The queued ones go first, so no place frees up for one still wanted.
    while (!requests.empty()) requests.pop_back();
    EXPECT_EQ(client.activeRequests(), 0u);
    gate.Open();
    auto after = Get("/small?n=1");
    EXPECT_EQ(after->text(), "n=1");
    EXPECT_LE(held.load(), static_cast<int>(WebClient::kMaxConnectionsPerHost));
}

}  // namespace
