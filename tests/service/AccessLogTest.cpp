// The access log as an operator's tools read it: one JSON object per request, the client as a
// trusted proxy reports it and nobody else can.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "RawHttpClient.h"
#include "service/AddressList.h"
#include "service/HttpServer.h"

namespace {

using namespace std::chrono_literals;

// Checks address-list matching, then sends raw requests to a live server and checks the JSON line
// logged for each. LoggedServer runs the server on its own thread and collects log lines under a
// mutex; its Record method sends one request, waits for the line and returns it parsed. The
// access-log tests build a LoggedServer with a list of trusted proxies and compare fields of that
// record.
TEST(AddressList, AddressesAndNetworksOfBothFamilies) {
    std::string error;
    auto list =
        AddressList::Parse({"127.0.0.1", "10.0.0.0/8", "fd00::/8", "::1", "192.168.1.128/25"}, &error);
    ASSERT_TRUE(list) << error;
    struct Case {
        const char* address;
        bool in;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.2", false},
        {"10.200.3.4", true},
        {"11.0.0.1", false},
        {"fd12::1", true},
        {"fe80::1", false},
        {"::1", true},
        {"::ffff:10.1.2.3", true},
        {"192.168.1.200", true},
        {"192.168.1.100", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(list->Contains(c.address), c.in);
    }
    for (const char* bad : {"10.0.0.0/33", "10.0.0.0/", "::1/129", "localhost", "10.0.0.0/8x", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(AddressList::Parse({bad}, &error));
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
}

// A server whose access-log lines are kept, parsed.
struct LoggedServer {
    explicit LoggedServer(std::vector<std::string> trusted) : server(Options(std::move(trusted))) {
        // The sink can run while the test thread is polling in Record, so both sides take the
        // mutex.
        server.SetLogSink([this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        });
        server.AddPrefixRoute("GET", "/files/",
                              [](const HttpRequest&) { return HttpResponse::Text(200, "hello"); });
        std::string error;
        // Binding before the thread starts lets Record use port() as soon as the constructor
        // returns. ASSERT_TRUE cannot be used in a constructor.
        EXPECT_TRUE(server.Bind(&error)) << error;
        thread = std::thread([this] { server.Run(); });
    }
    // The join must come first: lines and mutex are destroyed before server, and the sink uses
    // both. Destroying a joinable std::thread would also end the process.
    ~LoggedServer() {
        server.Stop();
        thread.join();
    }
    // Static, because it is called in the initializer list before any member exists.
    static HttpServer::Options Options(std::vector<std::string> trusted) {
        HttpServer::Options o;
        o.trustedProxies = std::move(trusted);
        return o;
    }
    // The record of the one request `raw`.
    nlohmann::json Record(const std::string& raw) {
        {
            // Drops the lines of earlier requests, so that lines[0] belongs to this one.
            std::lock_guard lock(mutex);
            lines.clear();
        }
        RawHttpClient c;
        EXPECT_TRUE(c.Connect(server.port()) && c.Send(raw));
        EXPECT_TRUE(c.Read(10s));
        // The line may arrive after the response, so poll up to 200 times at 10 ms, about two
        // seconds. The sleep is outside the lock so the sink can append.
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard lock(mutex);
                if (!lines.empty()) {
                    EXPECT_EQ(lines.size(), 1u);
                    EXPECT_EQ(lines[0].find('\n'), std::string::npos) << "one line per record";
                    // With exceptions off, bad JSON gives a discarded value, which fails the
                    // caller's is_object check.
                    return nlohmann::json::parse(lines[0], nullptr, false);
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "no access record";
        return {};
    }
    HttpServer server;
    std::thread thread;
    std::mutex mutex;
    std::vector<std::string> lines;
};

TEST(AccessLog, OneJsonObjectPerRequestWithoutTheQuery) {
    LoggedServer s({});
    const auto r = s.Record(RawHttpClient::Get("/files/p%20q.zip?expires=1&signature=SECRETSIG"));
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r["method"], "GET");
    EXPECT_EQ(r["path"], "/files/p q.zip");
    EXPECT_EQ(r["route"], "/files/");
    EXPECT_EQ(r["status"], 200);
    EXPECT_EQ(r["bytes"], 6);
    EXPECT_EQ(r["outcome"], "ok");
    EXPECT_EQ(r["client"], "127.0.0.1");
    EXPECT_TRUE(r["ms"].is_number());
    const std::string time = r["time"];
    // Ten characters of date, the T, twelve of time with milliseconds and the Z make 24.
    EXPECT_EQ(time.size(), 24u) << time;  // 2027-01-04T20:55:01.123Z
    EXPECT_EQ(time.back(), 'Z');
    // Searches the whole record, so the signature may not turn up in any field.
    EXPECT_EQ(r.dump().find("SECRETSIG"), std::string::npos);
    // Bytes that are not UTF-8 in a path still make a valid line.
    const auto odd = s.Record(RawHttpClient::Get("/files/%FF%FE"));
    EXPECT_TRUE(odd.is_object());
    const auto refused = s.Record("NOT HTTP\r\n\r\n");
    ASSERT_TRUE(refused.is_object());
    EXPECT_EQ(refused["method"], "-");
    EXPECT_EQ(refused["outcome"], "refused");
}

TEST(AccessLog, ForwardedForIsBelievedOnlyFromATrustedProxy) {
    struct Case {
        const char* what;
        std::vector<std::string> trusted;
        std::string forwardedFor;
        std::string client;
        bool logged;  // whether the header appears in the record
    } cases[] = {
        {"no proxy trusted", {}, "203.0.113.7", "127.0.0.1", false},
        {"another proxy trusted", {"10.0.0.1"}, "203.0.113.7", "127.0.0.1", false},
        {"the peer is trusted", {"127.0.0.1"}, "203.0.113.7", "203.0.113.7", true},
        {"two trusted hops", {"127.0.0.0/8", "10.0.0.0/8"}, "203.0.113.7, 10.1.1.1", "203.0.113.7", true},
        // The client may write anything on the left; the last untrusted hop is what our proxy saw.
        {"a forged hop on the left", {"127.0.0.1"}, "198.51.100.1, 203.0.113.7", "203.0.113.7", true},
        {"every hop trusted", {"127.0.0.1", "10.0.0.0/8"}, "10.0.0.5, 10.0.0.6", "10.0.0.5", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoggedServer s(c.trusted);
        const auto r =
            s.Record(RawHttpClient::Get("/files/a", "X-Forwarded-For: " + c.forwardedFor + "\r\n"));
        ASSERT_TRUE(r.is_object());
        EXPECT_EQ(r["client"], c.client);
        EXPECT_EQ(r.contains("forwardedFor"), c.logged);
        if (c.logged) {
            // The header is kept whole, forged hops included, while client holds only the chosen
            // address.
            EXPECT_EQ(r["forwardedFor"], c.forwardedFor);
        }
    }
}

}  // namespace
