/*
 * Checks how web requests fit into the frame loop: frames go on while a response is pending,
 * completion arrives in a later frame before Update, and awaiting tasks resume after it. Server
 * handlers run on their own threads and talk to the tests through atomics and a gate, while the
 * tests step the engine until a condition holds. The remaining tests end requests early, by
 * dropping, aborting or closing the client, and check the result, the active count and whether the
 * server saw the connection go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "NetFixture.h"
#include "core/Debug.h"

namespace {

using Result = WebRequest::Result;
using namespace std::chrono_literals;

class TaskOwner : public Behaviour {
    FX_COMPONENT(TaskOwner)
};

// The request is taken by value, so the suspended frame keeps it alive. The two references must
// outlive the task, and callers start resumedFrame at -1 to tell "not resumed yet" from a real
// frame.
Task FetchText(std::shared_ptr<WebRequest> req, std::string& text, long& resumedFrame) {
    co_await req->SendWebRequest();
    text = req->text();
    resumedFrame = Time::frameCount();
}

class RequestsInTheFrameLoop : public NetTest {
protected:
    void SetUp() override {
        server->Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Set before the wait, so a test can tell that the request has reached the server
            // while the response is still held back.
            arrived = true;
            gate.Wait();
            res.set_content("late", "text/plain");
        });
        server->Get("/fast", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("quick", "text/plain");
        });
        // An endless-looking body that notices when the client goes away.
        server->Get("/stream", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                std::size_t(256) << 20, "application/octet-stream",
                [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                    std::string chunk(16 * 1024, 'x');
                    std::this_thread::sleep_for(2ms);
                    // Once the client has closed its end, a write fails sooner or later. Returning
                    // that failure ends the response, and the callback below is told that it did
                    // not succeed.
                    return sink.write(chunk.data(), chunk.size());
                },
                [this](bool success) {
                    if (!success) clientGone = true;
                });
        });
        server.Start();
    }

    // Runs frames until the stream has started arriving at `req`.
    void StartStream(const std::shared_ptr<WebRequest>& req) {
        req->SendWebRequest();
        // A failed ASSERT in this helper returns from the helper only, and the calling test goes
        // on.
        ASSERT_TRUE(RunUntil([&] { return req->downloadedBytes() > 0; }));
        ASSERT_FALSE(req->isDone());
    }
    // The server notices a closed connection only at a later write, so this polls for it. The
    // limit of 10000 rounds with 1 ms sleeps, about ten seconds at the least, keeps a failure from
    // hanging the test.
    bool WaitForClientGone() {
        for (int i = 0; i < 10000 && !clientGone; ++i) {
            engine.Step();
            std::this_thread::sleep_for(1ms);
        }
        return clientGone;
    }

    // Written by server threads and read by the test thread, hence atomic.
    std::atomic<bool> arrived{false}, clientGone{false};
    TaskOwner* owner = GameObject::Create("Owner", scene)->AddComponent<TaskOwner>();
};

TEST_F(RequestsInTheFrameLoop, FramesKeepRunningWhileTheServerHoldsTheResponse) {
    auto req = WebRequest::Get(server.Url("/slow"));
    req->SendWebRequest();
    ASSERT_TRUE(RunUntil([&] { return arrived.load(); }));
    // The server answers only after the gate opens; a frame that waited on the response would sit
    // until the gate's bound ran out and then find the request done.
    for (int i = 0; i < 100; ++i) {
        engine.Step();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(req->isDone());
    EXPECT_EQ(req->result(), Result::InProgress);
    // The handler cannot answer before this, so the checks above do not depend on timing.
    gate.Open();
    ASSERT_TRUE(RunUntilDone(*req));
    EXPECT_EQ(req->text(), "late");
}

TEST_F(RequestsInTheFrameLoop, AwaitingTaskResumesAfterCompletionWithTheText) {
    auto req = WebRequest::Get(server.Url("/fast"));
    long completedFrame = -1, resumedFrame = -1;
    std::string text;
    req->OnCompleted([&](AsyncOperation&) { completedFrame = Time::frameCount(); });
    long sentFrame = engine.frameCount();
    owner->StartCoroutine(FetchText(req, text, resumedFrame));
    // The coroutine has run as far as its co_await and is suspended there, since the request
    // cannot finish inside the call that sends it.
    EXPECT_EQ(resumedFrame, -1);
    ASSERT_TRUE(RunUntil([&] { return resumedFrame >= 0; }));
    EXPECT_EQ(text, "quick");
    // Completion must fall in a later frame than the sending. The task may resume in the
    // completing frame or after it, but not before.
    EXPECT_GT(completedFrame, sentFrame);
    EXPECT_GE(resumedFrame, completedFrame);
}

TEST_F(RequestsInTheFrameLoop, CompletionHappensInThePollPhase) {
    struct Updater : Behaviour {
        FX_COMPONENT(Updater)
        std::shared_ptr<WebRequest> req;
        std::vector<bool> doneAtUpdate;
        // Keeps one entry per frame. If completion came after Update, the last entry would still
        // be false when RunUntilDone returns.
        void Update() override { doneAtUpdate.push_back(req->isDone()); }
    };
    auto* u = GameObject::Create("U", scene)->AddComponent<Updater>();
    u->req = WebRequest::Get(server.Url("/fast"));
    long completedFrame = -1;
    u->req->OnCompleted([&](AsyncOperation&) { completedFrame = Time::frameCount(); });
    u->req->SendWebRequest();
    ASSERT_TRUE(RunUntilDone(*u->req));
    // Update of the frame that completed it already saw it done: completion came before Update.
    ASSERT_FALSE(u->doneAtUpdate.empty());
    EXPECT_TRUE(u->doneAtUpdate.back());
    EXPECT_EQ(completedFrame, engine.frameCount());
    // The component stays in the scene after the test body ends, so its reference to the request
    // is given up here.
    u->req.reset();
}

TEST_F(RequestsInTheFrameLoop, DroppingTheLastReferenceCancelsTheTransfer) {
    auto req = WebRequest::Get(server.Url("/stream"));
    StartStream(req);
    EXPECT_EQ(client.activeRequests(), 1u);
    req.reset();
    // The client forgets the request during the reset itself, with no Step needed. The wait below
    // shows that the connection was really closed too.
    EXPECT_EQ(client.activeRequests(), 0u);
    EXPECT_TRUE(WaitForClientGone()) << "the server kept sending to a dropped request";
}

TEST_F(RequestsInTheFrameLoop, AbortCompletesAsConnectionErrorAndResumesTheTask) {
    auto req = WebRequest::Get(server.Url("/stream"));
    long resumedFrame = -1;
    std::string text = "unset";
    owner->StartCoroutine(FetchText(req, text, resumedFrame));
    ASSERT_TRUE(RunUntil([&] { return req->downloadedBytes() > 0; }));
    // Dropping the test's reference would not be enough here, because the waiting task holds
    // another. Abort completes the request within the call, and the task resumes in a later Step.
    req->Abort();
    EXPECT_TRUE(req->isDone());
    EXPECT_EQ(req->result(), Result::ConnectionError);
    EXPECT_EQ(req->error(), "Request aborted");
    EXPECT_EQ(client.activeRequests(), 0u);
    ASSERT_TRUE(RunUntil([&] { return resumedFrame >= 0; }));
    // Some of the body had already arrived, but an aborted request gives no partial text. The
    // "unset" start value proves that the task did assign it.
    EXPECT_EQ(text, "");
    req->Abort();  // once done, nothing changes
    EXPECT_EQ(req->error(), "Request aborted");
    EXPECT_TRUE(WaitForClientGone());
}

TEST_F(RequestsInTheFrameLoop, AbortBeforeSendingCompletesItAndSendingDoesNothing) {
    auto req = WebRequest::Get(server.Url("/fast"));
    req->Abort();
    EXPECT_TRUE(req->isDone());
    // The request is already done, so sending it must neither start a transfer nor change its
    // result.
    req->SendWebRequest();
    EXPECT_EQ(client.activeRequests(), 0u);
    EXPECT_EQ(req->result(), Result::ConnectionError);
}

TEST_F(RequestsInTheFrameLoop, SendingTwiceStartsOneTransfer) {
    auto req = WebRequest::Get(server.Url("/fast"));
    req->SendWebRequest();
    req->SendWebRequest();
    // The second send is ignored while the first is in flight: one active transfer, not two.
    EXPECT_EQ(client.activeRequests(), 1u);
    ASSERT_TRUE(RunUntilDone(*req));
    EXPECT_EQ(req->text(), "quick");
}

TEST_F(RequestsInTheFrameLoop, ClosingTheClientFailsWhatIsInFlightAndRestoresThePreviousClient) {
    // A new client becomes the current one as soon as it is built, so the request below goes
    // through it and not through the fixture's client.
    auto inner = std::make_unique<WebClient>(engine);
    EXPECT_EQ(WebClient::Current(), inner.get());
    auto req = WebRequest::Get(server.Url("/slow"));
    req->SendWebRequest();
    ASSERT_TRUE(RunUntil([&] { return arrived.load(); }));
    // Destroying the client completes its pending request with an error, so nobody waits on it for
    // good, and makes the fixture's client current again.
    inner.reset();
    EXPECT_TRUE(req->isDone());
    EXPECT_EQ(req->result(), Result::ConnectionError);
    EXPECT_EQ(req->error(), "Web client closed");
    EXPECT_EQ(WebClient::Current(), &client);
    // The gate is still shut and "/slow" still blocks its server thread, so another thread has to
    // serve this request.
    auto next = Send(WebRequest::Get(server.Url("/fast")));
    EXPECT_EQ(next->text(), "quick");
}

TEST_F(RequestsInTheFrameLoop, CompletionCallbacksMayDropRequestsAndTheClient) {
    auto inner = std::make_unique<WebClient>(engine);
    auto first = WebRequest::Get(server.Url("/fast"));
    auto other = WebRequest::Get(server.Url("/fast"));
    auto held = WebRequest::Get(server.Url("/slow"));
    // Watches without owning, so it can show that the reset in the callback really destroyed the
    // request and that the client kept no reference.
    std::weak_ptr<WebRequest> otherWatch = other;
    // The first to finish drops the other fast one (maybe already finished in the same poll) and
    // then the client itself, from inside the client's poll.
    auto onDone = [&](AsyncOperation&) {
        other.reset();
        // Destroys the client while its own poll is still on the call stack, so the poll must not
        // touch the client once this callback returns. The held request is failed on the way.
        inner.reset();
    };
    first->OnCompleted(onDone);
    first->SendWebRequest();
    other->SendWebRequest();
    held->SendWebRequest();
    ASSERT_TRUE(RunUntil([&] { return first->isDone(); }));
    EXPECT_EQ(inner, nullptr);
    EXPECT_TRUE(otherWatch.expired());
    EXPECT_TRUE(held->isDone());
    EXPECT_EQ(held->error(), "Web client closed");
    // One more frame has to run normally after the client vanished in the middle of the last one.
    engine.Step();
}

// Uses a plain TEST because the fixture would provide a client.
TEST(RequestsWithoutClient, CompleteAtOnceAsConnectionErrorWithAnErrorLine) {
    Engine engine(std::make_unique<ManualClock>());
    ASSERT_EQ(WebClient::Current(), nullptr);
    LogCapture cap;
    auto req = WebRequest::Get("http://127.0.0.1:1/never");
    req->SendWebRequest();
    // No Step has run: without a client the request fails inside SendWebRequest, so a caller that
    // waits for it is not left hanging.
    EXPECT_TRUE(req->isDone());
    EXPECT_EQ(req->result(), Result::ConnectionError);
    EXPECT_FALSE(req->error().empty());
    EXPECT_EQ(cap.Errors().size(), 1u);
}

}  // namespace
