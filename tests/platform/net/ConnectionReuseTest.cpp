#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "NetFixture.h"

namespace {

using Result = WebRequest::Result;

// Records which connection (client port) carried each request and how many were served at once.
class ConnectionReuse : public NetTest {
protected:
    void SetUp() override {
        // The server would close a connection after five requests; here it keeps them for the test.
        server->set_keep_alive_max_count(1000);
        server->Get(R"(/pic/(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
            const int now = ++inHandler;
            {
                std::lock_guard lock(m);
                ports.insert(req.remote_port);
                peak = std::max(peak, now);
            }
            // Long enough that requests sent together overlap on the server.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            res.set_content("picture " + req.matches[1].str(), "image/png");
            --inHandler;
        });
        server.Start();
    }

    // Sends `count` requests in the same frame and runs frames until all are done.
    std::vector<std::shared_ptr<WebRequest>> SendTogether(int count, const std::string& host = "127.0.0.1") {
        std::vector<std::shared_ptr<WebRequest>> requests;
        for (int i = 0; i < count; ++i) {
            requests.push_back(WebRequest::Get(server.Url("/pic/" + std::to_string(i) + ".png", host)));
            requests.back()->SendWebRequest();
        }
        EXPECT_TRUE(RunUntil([&] {
            return std::all_of(requests.begin(), requests.end(), [](const auto& r) { return r->isDone(); });
        }));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(requests[i]->result(), Result::Success) << i << ": " << requests[i]->error();
            EXPECT_EQ(requests[i]->text(), "picture " + std::to_string(i));
        }
        return requests;
    }

    std::size_t Connections() {
        std::lock_guard lock(m);
        return ports.size();
    }

    std::mutex m;
    std::set<int> ports;
    int peak = 0;
    std::atomic<int> inHandler{0};
};

TEST_F(ConnectionReuse, ManyRequestsAtOnceShareAFewConnectionsPerHost) {
    SendTogether(40);
    EXPECT_LE(Connections(), WebClient::kMaxConnectionsPerHost);
    EXPECT_LE(peak, WebClient::kMaxConnectionsPerHost);
    EXPECT_GE(peak, 2) << "requests sent together were served one after another";
    EXPECT_EQ(client.activeRequests(), 0u);

    // A second wave finds the connections of the first still open.
    const std::size_t before = Connections();
    SendTogether(40);
    EXPECT_EQ(Connections(), before) << "the second wave opened new connections";
}

TEST_F(ConnectionReuse, TheCapIsPerHost) {
    // The same server under two host names: each name gets its own connections.
    SendTogether(20, "127.0.0.1");
    SendTogether(20, "localhost");
    EXPECT_GT(Connections(), WebClient::kMaxConnectionsPerHost);
    EXPECT_LE(Connections(), 2 * WebClient::kMaxConnectionsPerHost);
}

TEST_F(ConnectionReuse, AbortingQueuedRequestsLeavesTheOthersRunning) {
    std::vector<std::shared_ptr<WebRequest>> requests;
    for (int i = 0; i < 30; ++i) {
        requests.push_back(WebRequest::Get(server.Url("/pic/" + std::to_string(i) + ".png")));
        requests.back()->SendWebRequest();
    }
    // The last ones wait for a free connection; dropping or aborting them must not disturb the rest.
    requests[29]->Abort();
    requests[28].reset();
    ASSERT_TRUE(RunUntil([&] {
        for (int i = 0; i < 28; ++i)
            if (!requests[i]->isDone()) return false;
        return true;
    }));
    for (int i = 0; i < 28; ++i) EXPECT_EQ(requests[i]->result(), Result::Success) << i;
    EXPECT_EQ(requests[29]->result(), Result::ConnectionError);
    EXPECT_EQ(requests[29]->error(), "Request aborted");
    EXPECT_EQ(client.activeRequests(), 0u);
}

}  // namespace
