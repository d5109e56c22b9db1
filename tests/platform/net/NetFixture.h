#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/Engine.h"
#include "net/WebClient.h"
#include "net/WebRequest.h"

// A real HTTP (or HTTPS) server on 127.0.0.1, on its own thread. Register routes, then Start().
class LoopbackServer {
public:
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>(),
                            std::string scheme = "http")
        : server_(std::move(server)), scheme_(std::move(scheme)) {}
    ~LoopbackServer() { Stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server* operator->() { return server_.get(); }

    void Start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        for (int i = 0; i < 5000 && !server_->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(server_->is_running());
    }
    void Stop() {
        if (!thread_.joinable()) return;
        server_->stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return scheme_ + "://" + host + ":" + std::to_string(port_) + path;
    }

private:
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
};

// A latch server handlers wait on while the test runs frames. The wait is bounded so a broken test
// fails instead of hanging the server.
class Gate {
public:
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    bool Wait(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, bound, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// An engine on a manual clock, the run's web client, and a loopback server.
class NetTest : public ::testing::Test {
protected:
    // Held handlers are let go and the client's idle keep-alive connections closed first, so no
    // server waits out its keep-alive time when it stops.
    void TearDown() override {
        gate.Open();
        clientOwner.reset();
    }
    ~NetTest() override {
        gate.Open();
        server.Stop();
    }

    // Runs frames with a short real pause each (the server answers in real time), up to a bound.
    bool RunUntil(const std::function<bool()>& condition, int maxFrames = 5000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (condition()) return true;
            engine.Step(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }
    bool RunUntilDone(const WebRequest& request) {
        return RunUntil([&] { return request.isDone(); });
    }
    // Sends `request` and runs frames until it completes.
    std::shared_ptr<WebRequest> Send(std::shared_ptr<WebRequest> request) {
        request->SendWebRequest();
        EXPECT_TRUE(RunUntilDone(*request)) << "request did not complete";
        return request;
    }
    std::shared_ptr<WebRequest> Get(const std::string& path) {
        return Send(WebRequest::Get(server.Url(path)));
    }

    Engine engine{std::make_unique<ManualClock>()};
    Scene& scene = engine.CreateScene("Test");
    std::unique_ptr<WebClient> clientOwner = std::make_unique<WebClient>(engine);
    WebClient& client = *clientOwner;
    Gate gate;
    // Last, so it stops before anything its handlers use goes away.
    LoopbackServer server;
};
