// The route seam of HttpServer, in process: plain request in, plain response out.
#include "service/HttpServer.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "RawHttpClient.h"
#include "core/Debug.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

// A server on a free loopback port, run on its own thread for the test's life.
class RunningServer {
public:
    // The sink is called while the server runs on another thread, so it takes the mutex. It holds
    // this, so the object must stay where it was built. Tests add their routes between
    // construction and Start.
    explicit RunningServer(HttpServer::Options o = {}) : server(std::move(o)) {
        server.SetLogSink([this](const std::string& line) {
            std::lock_guard lock(mutex);
            log.push_back(testsupport::ReadableAccessLog(line));
        });
    }
    // Run goes on until a stop, so Stop comes before the join. The thread is not joinable when a
    // test never started it or has already joined it; Stop may then be a second call.
    ~RunningServer() {
        server.Stop();
        if (thread.joinable()) thread.join();
    }
    // Bind runs on the caller's thread, so the port is known and connections can queue before Run
    // begins. A failed ASSERT leaves only Start, not the test that called it.
    void Start() {
        std::string error;
        ASSERT_TRUE(server.Bind(&error)) << error;
        thread = std::thread([this] { report = server.Run(); });
    }
    // Opens a new connection for each request. A HEAD answer states a length but brings no body,
    // so Read is told not to expect one.
    std::optional<RawHttpClient::Response> Ask(const std::string& request) {
        RawHttpClient c;
        if (!c.Connect(server.port()) || !c.Send(request)) return std::nullopt;
        return c.Read(10s, request.rfind("HEAD", 0) == 0);
    }

    HttpServer server;
    std::thread thread;
    // Written by the server thread when Run returns; read it only after the join.
    HttpServer::StopReport report;
    std::mutex mutex;
    std::vector<std::string> log;
};

TEST(HttpServerTest, RoutesMatchExactPathsThenTheLongestPrefixAndTheMethod) {
    RunningServer s;
    // The text is captured by value because the handler outlives this call. The newline that ends
    // the expected bodies is added by Text.
    auto answer = [](std::string text) {
        return [text](const HttpRequest& req) { return HttpResponse::Text(200, text + " " + req.path); };
    };
    // The shorter prefix is registered first and the exact path after both, so a server that took
    // the first match would pick the wrong handler.
    s.server.AddPrefixRoute("GET", "/files/", answer("files"));
    s.server.AddPrefixRoute("GET", "/files/deep/", answer("deep"));
    s.server.AddRoute("GET", "/files/exact", answer("exact"));
    s.server.AddRoute("POST", "/submit", answer("posted"));
    s.Start();
    struct Case {
        std::string request;
        int status;
        std::string body;
        std::string allow;
    };
    // A known path asked with the wrong method gives 405 and the methods it allows, an unknown
    // path 404. A GET route also allows HEAD.
    const Case cases[] = {
        {RawHttpClient::Get("/files/a.txt"), 200, "files /files/a.txt\n", ""},
        {RawHttpClient::Get("/files/deep/b.txt"), 200, "deep /files/deep/b.txt\n", ""},
        {RawHttpClient::Get("/files/exact"), 200, "exact /files/exact\n", ""},
        {RawHttpClient::Get("/files/with%20blank"), 200, "files /files/with blank\n", ""},
        {RawHttpClient::Get("/elsewhere"), 404, "not found\n", ""},
        {RawHttpClient::Get("/submit"), 405, "method not allowed\n", "POST"},
        {"DELETE /files/a.txt HTTP/1.1\r\nHost: x\r\n\r\n", 405, "method not allowed\n", "GET, HEAD"},
        {"POST /submit HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nhi", 200, "posted /submit\n", ""},
        {RawHttpClient::Get("/bad%zzescape"), 400, "malformed request target\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        auto r = s.Ask(c.request);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->body, c.body);
        EXPECT_EQ(r->Header("allow"), c.allow);
    }
    // HEAD reaches the GET route and gets its length without the body.
    auto head = s.Ask("HEAD /files/a.txt HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // The length is 19, as for the GET: 18 characters and the newline.
    EXPECT_EQ(head->Header("content-length"), std::to_string(std::string("files /files/a.txt\n").size()));
}

TEST(HttpServerTest, AHandlerSeesThePlainRequest) {
    RunningServer s;
    HttpRequest seen;
    s.server.AddRoute("POST", "/echo", [&seen](const HttpRequest& req) {
        seen = req;
        auto r = HttpResponse::Content(201, req.body, "application/octet-stream");
        r.SetHeader("X-Method", req.method);
        return r;
    });
    s.Start();
    // Two chunks of 3 and 2 bytes, ended by a chunk of length 0, must reach the handler as the one
    // body abcde.
    auto r = s.Ask(
        "POST /echo?a=1&b=two%20words&c=x+y HTTP/1.1\r\nHost: x\r\nX-Custom: Value\r\nx-custom: second\r\n"
        "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 201);
    EXPECT_EQ(r->body, "abcde");
    EXPECT_EQ(r->Header("x-method"), "POST");
    EXPECT_EQ(seen.path, "/echo");
    // The query stays as sent; decoding happens per parameter, where %20 and + both become a
    // blank.
    EXPECT_EQ(seen.query, "a=1&b=two%20words&c=x+y");
    EXPECT_EQ(seen.QueryParameter("b"), "two words");
    EXPECT_EQ(seen.QueryParameter("c"), "x y");
    EXPECT_EQ(seen.QueryParameter("missing"), "");
    // Names match without regard to case, and the first of two equal headers wins.
    EXPECT_EQ(seen.Header("X-CUSTOM"), "Value");
    EXPECT_EQ(seen.peerAddress, "127.0.0.1");
    EXPECT_FALSE(seen.secure);
}

TEST(HttpServerTest, BlockingHandlersLeaveTheIoThreadsFreeAndLimitsArePerRoute) {
    HttpServer::Options o;
    // With a single I/O thread, a slow handler run on it would hold up /fast too.
    o.ioThreads = 1;
    o.maxBodyBytes = 16;
    RunningServer s(o);
    std::atomic<bool> release{false};
    // Waits until the test sets release, so this request cannot finish before /fast has been
    // answered.
    s.server.AddRoute("POST", "/slow",
                      [&release](const HttpRequest& req) {
                          while (!release) std::this_thread::sleep_for(5ms);
                          return HttpResponse::Text(200, "took " + std::to_string(req.body.size()));
                      },
                      {.blocking = true, .maxBodyBytes = 64});
    s.server.AddRoute("GET", "/fast", [](const HttpRequest&) { return HttpResponse::Text(200, "fast"); });
    s.server.AddRoute("POST", "/small", [](const HttpRequest&) { return HttpResponse::Text(200, "ok"); });
    s.Start();
    RawHttpClient slow;
    ASSERT_TRUE(slow.Connect(s.server.port()));
    const std::string body(40, 'b');  // over the server's limit, within the route's
    ASSERT_TRUE(slow.Send("POST /slow HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n\r\n" + body));
    // The one I/O thread still answers while the slow handler runs on a worker.
    auto fast = s.Ask(RawHttpClient::Get("/fast"));
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->body, "fast\n");
    release = true;
    auto r = slow.Read(10s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "took 40\n");
    // The same 40 bytes exceed the 16 that hold for a route without a limit of its own.
    auto tooBig = s.Ask("POST /small HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n\r\n" + body);
    ASSERT_TRUE(tooBig);
    EXPECT_EQ(tooBig->status, 413);
}

// A self-signed certificate for 127.0.0.1, valid from `fromDays` until `untilDays` days from now,
// and its key, as PEM files.
bool WriteCertificate(const std::filesystem::path& certFile, const std::filesystem::path& keyFile,
                      long fromDays, long untilDays) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert) return false;
    // The field counts from zero, so 2 means X.509 version 3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Offsets from now in seconds: -30 days is -2,592,000, a time in the past.
    X509_gmtime_adj(X509_getm_notBefore(cert), fromDays * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(cert), untilDays * 86400L);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // An issuer equal to the subject makes the certificate self-signed. The signature covers the
    // fields set above, so signing has to come after them.
    X509_set_issuer_name(cert, name);
    bool ok = X509_sign(cert, key, EVP_sha256()) > 0;
    if (std::FILE* f = std::fopen(certFile.c_str(), "wb")) {
        // The write stands before "&& ok" so that it runs even after an earlier failure, which the
        // result still keeps.
        ok = PEM_write_X509(f, cert) == 1 && ok;
        std::fclose(f);
    }
    if (std::FILE* f = std::fopen(keyFile.c_str(), "wb")) {
        // No cipher is given, so the key is written unencrypted and can be loaded without a
        // passphrase.
        ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 && ok;
        std::fclose(f);
    }
    X509_free(cert);
    // The certificate took its own reference in X509_set_pubkey; this drops the one made here.
    EVP_PKEY_free(key);
    return ok;
}

// An operator who starts the service with a certificate every client will refuse is told so, with
// the dates, and the service still starts (the certificate may be about to be replaced).
TEST(HttpServerTest, ACertificateOutsideItsValidityIsReportedWithItsDates) {
    testsupport::TempDir dir;
    struct Case {
        const char* what;
        long fromDays, untilDays;
        const char* warning;  // null: none
    };
    const Case cases[] = {
        {"expired", -30, -1, "has expired"},
        {"not yet valid", 2, 30, "is not valid yet"},
        {"valid", -1, 30, nullptr},
    };
    const std::regex dates(
        "valid from \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC until \\d{4}-\\d\\d-\\d\\d");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto cert = dir / (std::string(c.what) + ".crt"), key = dir / (std::string(c.what) + ".key");
        ASSERT_TRUE(WriteCertificate(cert, key, c.fromDays, c.untilDays));
        HttpServer::Options o;
        o.tlsCertFile = cert.string();
        o.tlsKeyFile = key.string();
        HttpServer server(o);
        // Capture starts after construction, so the messages checked below come from Bind; this
        // server is not run at all.
        LogCapture log;
        std::string error;
        ASSERT_TRUE(server.Bind(&error)) << error;
        EXPECT_TRUE(server.secure());
        const auto errors = log.Errors();
        if (!c.warning) {
            EXPECT_TRUE(errors.empty()) << errors.front();
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("warning: the TLS certificate " + cert.string() + " " + c.warning),
                  std::string::npos)
            << errors[0];
        EXPECT_TRUE(std::regex_search(errors[0], dates)) << errors[0];
    }
}

TEST(HttpServerTest, AHandlerThatThrowsGets500AndTheServerGoesOn) {
    RunningServer s;
    // The return type is spelled out because a lambda that only throws would be taken to return
    // void.
    s.server.AddRoute("GET", "/throws",
                      [](const HttpRequest&) -> HttpResponse { throw std::runtime_error("x"); });
    s.server.AddRoute("GET", "/ok", [](const HttpRequest&) { return HttpResponse::Text(200, "ok"); });
    s.Start();
    auto r = s.Ask(RawHttpClient::Get("/throws"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
    auto ok = s.Ask(RawHttpClient::Get("/ok"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    // Stopped and joined by hand, because the report is set only when Run returns and is read just
    // below.
    s.server.Stop();
    s.thread.join();
    EXPECT_TRUE(s.report.clean());
    std::lock_guard lock(s.mutex);
    ASSERT_EQ(s.log.size(), 2u);
    EXPECT_EQ(s.log[0].rfind("GET /throws 500 15 ", 0), 0u) << s.log[0];
}

}  // namespace

namespace {

TEST(HttpServerTest, AStopStillAnswersConnectionsWaitingInTheListenQueue) {
    RunningServer s;
    s.server.AddRoute("GET", "/queued", [](const HttpRequest&) { return HttpResponse::Text(200, "served"); });
    std::string error;
    ASSERT_TRUE(s.server.Bind(&error)) << error;
    // Nothing accepts yet: these connections wait in the kernel's queue with their requests sent.
    std::vector<RawHttpClient> waiting(5);
    // The kernel completes the handshake for a listening socket, so Connect and Send succeed
    // though nothing has accepted.
    for (auto& c : waiting) {
        ASSERT_TRUE(c.Connect(s.server.port()));
        ASSERT_TRUE(c.Send(RawHttpClient::Get("/queued")));
    }
    s.server.Stop();  // before Run: the stop is the first thing the server does
    // Run has to answer the five queued requests and then return by itself; otherwise the join
    // below would hang.
    s.thread = std::thread([&s] { s.report = s.server.Run(); });
    for (auto& c : waiting) {
        auto r = c.Read(10s);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, "served\n");
        EXPECT_EQ(r->Header("connection"), "close");
    }
    s.thread.join();
    EXPECT_TRUE(s.report.clean());
    RawHttpClient late;
    // Once Run has returned the port no longer listens, so connecting fails instead of queueing.
    EXPECT_FALSE(late.Connect(s.server.port()));
}

}  // namespace
