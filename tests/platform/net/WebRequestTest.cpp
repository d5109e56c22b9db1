#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetFixture.h"
#include "core/Debug.h"
#include "support/TestSupport.h"

namespace {

using Result = WebRequest::Result;

// A body of `size` bytes whose content depends on the position, so reordering or loss shows.
std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

class WebRequests : public NetTest {};

TEST_F(WebRequests, SuccessCarriesBodyStatusAndFullProgress) {
    server->Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string("hi\0there", 8), "application/octet-stream");
    });
    server.Start();
    auto req = Get("/hello");
    EXPECT_EQ(req->result(), Result::Success);
    EXPECT_EQ(req->responseCode(), 200);
    EXPECT_EQ(req->text(), std::string("hi\0there", 8));
    EXPECT_EQ(req->data(), std::string_view("hi\0there", 8));
    EXPECT_EQ(req->downloadedBytes(), 8u);
    EXPECT_EQ(req->error(), "");
    EXPECT_FLOAT_EQ(req->downloadProgress(), 1.0f);
}

// The transfer runs on the I/O thread, so a busy machine could let the whole body arrive between two
// frames; the server holds back the second half until the client has shown progress part way.
TEST_F(WebRequests, LargeBodyReportsRisingProgressBeforeItEnds) {
    const std::string body = Pattern(1 << 20);
    const std::size_t half = body.size() / 2;
    std::atomic<bool> heldBack{false};
    server->Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     if (offset >= half && !heldBack.exchange(true)) gate.Wait();
                                     std::size_t n = std::min({length, std::size_t{64 * 1024}, half});
                                     if (offset < half) n = std::min(n, half - offset);
                                     return sink.write(body.data() + offset, n);
                                 });
    });
    server.Start();
    auto req = WebRequest::Get(server.Url("/big"));
    req->SendWebRequest();
    EXPECT_FLOAT_EQ(req->downloadProgress(), 0.0f);
    std::vector<float> seen;
    ASSERT_TRUE(RunUntil([&] {
        const float p = req->downloadProgress();
        seen.push_back(p);
        if (p > 0.0f && p < 1.0f) gate.Open();
        return req->isDone();
    })) << "not done; the server holds the second half back until progress shows part way, and the last "
           "progress seen was "
        << seen.back();
    EXPECT_EQ(req->result(), Result::Success);
    EXPECT_TRUE(req->text() == body) << "body differs from what the server sent";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "progress went backwards";
    // Only the first half was out until progress showed, so part-way progress came before the end.
    auto partWay = std::find_if(seen.begin(), seen.end(), [](float p) { return p > 0.0f && p < 1.0f; });
    ASSERT_NE(partWay, seen.end()) << "no intermediate progress was reported";
    EXPECT_LE(*partWay, 0.5f) << "progress ran ahead of the bytes the server had sent";
    EXPECT_FLOAT_EQ(req->downloadProgress(), 1.0f);
}

TEST_F(WebRequests, UnknownLengthKeepsProgressAtZeroUntilDone) {
    server->Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= 3000) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return sink.write(std::string(1000, 'c').data(), 1000);
        });
    });
    server.Start();
    auto req = WebRequest::Get(server.Url("/chunked"));
    req->SendWebRequest();
    bool onlyZero = true;
    ASSERT_TRUE(RunUntil([&] {
        if (!req->isDone() && req->downloadProgress() != 0.0f) onlyZero = false;
        return req->isDone();
    }));
    EXPECT_TRUE(onlyZero);
    EXPECT_EQ(req->text(), std::string(3000, 'c'));
    EXPECT_FLOAT_EQ(req->downloadProgress(), 1.0f);
}

TEST_F(WebRequests, RequestHeadersReachTheServer) {
    std::mutex m;
    httplib::Headers got;
    server->Get("/h", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m);
        got = req.headers;
        res.set_content("ok", "text/plain");
    });
    server.Start();
    auto req = WebRequest::Get(server.Url("/h"));
    req->SetRequestHeader("device_token", "abc-123");
    req->SetRequestHeader("token", "q+/w=");
    req->SetRequestHeader("X-Replaced", "first");
    req->SetRequestHeader("x-replaced", "second");  // names compare case-insensitively
    Send(req);
    ASSERT_EQ(req->result(), Result::Success);
    std::lock_guard lock(m);
    auto value = [&](const std::string& name) {
        auto it = got.find(name);
        return it == got.end() ? std::string("<missing>") : it->second;
    };
    EXPECT_EQ(value("device_token"), "abc-123");
    EXPECT_EQ(value("token"), "q+/w=");
    EXPECT_EQ(got.count("X-Replaced"), 1u);
    EXPECT_EQ(value("X-Replaced"), "second");
    EXPECT_EQ(value("User-Agent").rfind("Fixlane/", 0), 0u);
}

// cpp-httplib drops headers with empty values, so this one reads the request off a bare socket.
TEST_F(WebRequests, EmptyHeaderValueIsSentAsAnEmptyHeader) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::string wire;
    std::thread peer([&] {
        int c = ::accept(listener, nullptr, nullptr);
        if (c < 0) return;
        char buf[4096];
        while (wire.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) break;
            wire.append(buf, static_cast<std::size_t>(n));
        }
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        (void)!::write(c, reply, sizeof reply - 1);
        ::close(c);
    });
    auto req = WebRequest::Get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/e");
    req->SetRequestHeader("X-Empty", "");
    Send(req);
    peer.join();
    ::close(listener);
    EXPECT_EQ(req->text(), "ok");
    EXPECT_NE(wire.find("\r\nX-Empty:\r\n"), std::string::npos) << wire;
}

TEST_F(WebRequests, ErrorStatusesAreProtocolErrorsWithTheirCodeAndBody) {
    for (int status : {400, 401, 404, 500, 503}) {
        server->Get("/status/" + std::to_string(status),
                    [status](const httplib::Request&, httplib::Response& res) {
                        res.status = status;
                        res.set_content("error page " + std::to_string(status), "text/plain");
                    });
    }
    server.Start();
    for (int status : {400, 401, 404, 500, 503}) {
        SCOPED_TRACE(status);
        auto req = Get("/status/" + std::to_string(status));
        EXPECT_EQ(req->result(), Result::ProtocolError);
        EXPECT_EQ(req->responseCode(), status);
        EXPECT_EQ(req->text(), "error page " + std::to_string(status));
        EXPECT_NE(req->error().find(std::to_string(status)), std::string::npos) << req->error();
    }
}

TEST_F(WebRequests, RefusedConnectionIsAConnectionError) {
    int closedPort = testsupport::FreePort();
    auto req = Send(WebRequest::Get("http://127.0.0.1:" + std::to_string(closedPort) + "/x"));
    EXPECT_EQ(req->result(), Result::ConnectionError);
    EXPECT_EQ(req->responseCode(), 0);
    EXPECT_EQ(req->text(), "");
    EXPECT_FALSE(req->error().empty());
}

TEST_F(WebRequests, FollowsRedirectsAndKeepsOnlyTheFinalBody) {
    server->Get("/old", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/new");
        res.set_content("redirect page", "text/plain");
    });
    server->Get("/new", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("moved", "text/plain");
    });
    server->Get("/loop", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/loop");
    });
    server.Start();
    auto moved = Get("/old");
    EXPECT_EQ(moved->result(), Result::Success);
    EXPECT_EQ(moved->text(), "moved");
    auto loop = Get("/loop");
    EXPECT_EQ(loop->result(), Result::ConnectionError);
}

TEST_F(WebRequests, SpeaksOnlyHttpAndHttps) {
    server->Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "file:///etc/passwd");
    });
    server.Start();
    const std::string port = std::to_string(server.port());
    for (const std::string& url : {std::string("file:///etc/passwd"), "ftp://127.0.0.1:" + port + "/",
                                   "gopher://127.0.0.1:" + port + "/", "dict://127.0.0.1:" + port + "/",
                                   server.Url("/to-file"), std::string("not a url"), std::string()}) {
        SCOPED_TRACE(url);
        auto req = Send(WebRequest::Get(url));
        EXPECT_EQ(req->result(), Result::ConnectionError);
        EXPECT_EQ(req->text(), "");
    }
}

TEST_F(WebRequests, PostSendsBodyAndContentType) {
    std::mutex m;
    std::string gotBody, gotType;
    bool gotExpect = true;
    server->Post("/upload", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m);
        gotBody = req.body;
        gotType = req.get_header_value("Content-Type");
        gotExpect = req.has_header("Expect");
        res.status = 201;
        res.set_content("stored " + std::to_string(req.body.size()), "text/plain");
    });
    server.Start();
    // Large enough that curl would otherwise ask "Expect: 100-continue" first.
    const std::string body = std::string("{\"a\":\"\0\"}", 9) + Pattern(2 << 20);
    auto req = Send(WebRequest::Post(server.Url("/upload"), body, "application/json"));
    EXPECT_EQ(req->result(), Result::Success);
    EXPECT_EQ(req->responseCode(), 201);
    EXPECT_EQ(req->text(), "stored " + std::to_string(body.size()));
    std::lock_guard lock(m);
    EXPECT_TRUE(gotBody == body);
    EXPECT_EQ(gotType, "application/json");
    EXPECT_FALSE(gotExpect);
}

TEST_F(WebRequests, EmptyPostAndHeaderOverridingTheContentType) {
    std::mutex m;
    std::string gotType;
    std::size_t gotSize = 99;
    server->Post("/p", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m);
        gotType = req.get_header_value("Content-Type");
        gotSize = req.body.size();
        res.set_content("ok", "text/plain");
    });
    server.Start();
    auto req = WebRequest::Post(server.Url("/p"), "", "text/plain");
    req->SetRequestHeader("content-type", "application/x-ndjson");
    Send(req);
    EXPECT_EQ(req->result(), Result::Success);
    std::lock_guard lock(m);
    EXPECT_EQ(gotSize, 0u);
    EXPECT_EQ(gotType, "application/x-ndjson");
}

TEST_F(WebRequests, HeadersThatCouldInjectLinesAreRefusedBeforeSending) {
    std::atomic<int> hits{0};
    server->Get("/h", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("ok", "text/plain");
    });
    server.Start();
    struct Case {
        std::string name, value;
    };
    for (const Case& c :
         {Case{"token", "x\r\nX-Evil: 1"}, Case{"token", "x\ny"}, Case{"token", std::string("a\0b", 3)},
          Case{"Bad Name", "v"}, Case{"Bad:Name", "v"}, Case{"", "v"}, Case{"a\r\nb", "v"}}) {
        SCOPED_TRACE(c.name);
        LogCapture cap;
        auto req = WebRequest::Get(server.Url("/h"));
        req->SetRequestHeader(c.name, c.value);
        req->SendWebRequest();
        EXPECT_TRUE(req->isDone());
        EXPECT_EQ(req->result(), Result::ConnectionError);
        EXPECT_FALSE(cap.Errors().empty());
    }
    engine.Step();
    EXPECT_EQ(hits.load(), 0);
}

TEST_F(WebRequests, LogsNeverCarryHeaderValuesQueriesOrUserInfo) {
    server->Get("/path",
                [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    server.Start();
    LogCapture cap;
    const std::string port = std::to_string(server.port());
    auto req = WebRequest::Get("http://user:pa55word@127.0.0.1:" + port + "/path?sig=SECRETSIG&exp=1#frag");
    req->SetRequestHeader("token", "SECRETTOKEN");
    Send(req);
    auto bad = Send(
        WebRequest::Get("http://127.0.0.1:" + std::to_string(testsupport::FreePort()) + "/p?k=SECRETKEY"));
    ASSERT_EQ(req->result(), Result::Success);
    EXPECT_TRUE(cap.Contains("GET http://127.0.0.1:" + port + "/path -> 200"));
    for (const auto& line : cap.Lines()) {
        SCOPED_TRACE(line.text);
        for (const char* secret : {"SECRET", "pa55word", "user", "frag", "sig="})
            EXPECT_EQ(line.text.find(secret), std::string::npos);
    }
}

TEST(WebRequestLoggableUrl, KeepsSchemeHostPortAndPathOnly) {
    struct Case {
        const char* url;
        const char* logged;
    };
    for (const Case& c : {
             Case{"https://cdn.example.com/a/b.json", "https://cdn.example.com/a/b.json"},
             Case{"https://cdn.example.com/a?X-Signature=abc&exp=2", "https://cdn.example.com/a"},
             Case{"http://u:p@host:8080/x#y", "http://host:8080/x"},
             Case{"http://[::1]:9/v", "http://[::1]:9/v"},
             Case{"https://host", "https://host/"},
             Case{"::not a url::", "(invalid URL)"},
         }) {
        EXPECT_EQ(WebRequest::LoggableUrl(c.url), c.logged) << c.url;
    }
}

TEST_F(WebRequests, ConnectionsAreReusedAcrossRequests) {
    std::mutex m;
    std::vector<int> ports;
    server->Get("/r", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m);
        ports.push_back(req.remote_port);
        res.set_content("ok", "text/plain");
    });
    server.Start();
    Get("/r");
    Get("/r");
    std::lock_guard lock(m);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0], ports[1]) << "the second request opened a new connection";
}

}  // namespace

TEST_F(WebRequests, BlanksAndNonAsciiInNamesAreEncodedOnTheWire) {
    std::string seenPath;
    server->Get(R"(/bucket/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
        seenPath = req.path;  // httplib decodes the path
        res.set_content("ok", "text/plain");
    });
    server.Start();
    auto req = Get("/bucket/BundleVersion/Ardrel Desktop_AT3500 é.json");
    EXPECT_EQ(req->result(), Result::Success) << req->error();
    EXPECT_EQ(seenPath, "/bucket/BundleVersion/Ardrel Desktop_AT3500 é.json");
    EXPECT_EQ(WebRequest::TransportUrl("http://h/a b%20c?x=1&y=\"q\""), "http://h/a%20b%20c?x=1&y=%22q%22");
}
