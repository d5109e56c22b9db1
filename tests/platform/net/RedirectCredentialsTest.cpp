/*
 * Checks which request headers survive an HTTP redirect, using loopback servers as both the
 * redirecting and the landing side. A request first goes to a /to route, whose query string
 * dictates the status and Location of the answer, and the client then follows that to a /seen
 * route, which records what arrived. Tests note the record count before sending and read the entry
 * at that index afterwards, so one fixture can serve several cases. The first fixture uses two
 * plain servers that differ by port; the second redirects from an https server to a plain one.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "support/TestSupport.h"

namespace {

using Result = WebRequest::Result;

// What one server saw of the requests that reached its /seen route.
struct Seen {
    // Handlers run on the server's threads while the test body reads, so both vectors are touched
    // only under this lock.
    std::mutex mutex;
    std::vector<httplib::Headers> requests;
    std::vector<std::string> bodies;

    // Headers and body are appended under one lock, so the same index in both vectors describes
    // the same request.
    void Record(const httplib::Request& req) {
        std::lock_guard lock(mutex);
        requests.push_back(req.headers);
        bodies.push_back(req.body);
    }
    // Returns a marker instead of failing: "<no request>" when nothing was recorded at that index,
    // "<missing>" when the request came without the header. A header sent with an empty value
    // therefore stays distinguishable from one that was dropped.
    std::string Header(std::size_t index, const std::string& name) {
        std::lock_guard lock(mutex);
        if (index >= requests.size()) return "<no request>";
        auto it = requests[index].find(name);
        return it == requests[index].end() ? "<missing>" : it->second;
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return requests.size();
    }
};

// Routes on `s`: /seen records and answers; /to?url=U answers with `status` and Location U.
void AddRoutes(LoopbackServer& s, Seen& seen) {
    auto seenRoute = [&seen](const httplib::Request& req, httplib::Response& res) {
        seen.Record(req);
        res.set_content("landed", "text/plain");
    };
    // Both methods land here, since a redirected POST may arrive as a POST or as a GET.
    s->Get("/seen", seenRoute);
    s->Post("/seen", seenRoute);
    auto redirect = [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.get_param_value("status"));
        res.set_header("Location", req.get_param_value("url"));
    };
    s->Get("/to", redirect);
    s->Post("/to", redirect);
}

// Percent-encodes everything but letters and digits, so a whole URL fits in one query parameter.
// For example "/" (0x2F) becomes "%2F". The unsigned char matters: it keeps isalnum defined and
// both kHex indexes within 0 to 15 for bytes above 0x7F.
std::string QueryValue(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    return out;
}

// Calls can be nested to build a chain: the inner URL is encoded once more, its "%" turning into
// "%25", and each /to hop decodes one layer. `to` may be a relative path or an absolute URL, as it
// is sent unchanged as the Location.
std::string Redirect(const LoopbackServer& from, int status, const std::string& to,
                     const std::string& host = "127.0.0.1") {
    return from.Url("/to?status=" + std::to_string(status) + "&url=" + QueryValue(to), host);
}

class RedirectCredentials : public NetTest {
protected:
    void SetUp() override {
        AddRoutes(server, seenHere);
        AddRoutes(other, seenThere);
        server.Start();
        other.Start();
    }

    // device_id and token are the headers expected to vanish on leaving the origin; Accept is the
    // control that should arrive regardless.
    std::shared_ptr<WebRequest> SendWithCredentials(std::shared_ptr<WebRequest> req) {
        req->SetRequestHeader("device_id", "device-42");
        req->SetRequestHeader("token", "secret-token");
        req->SetRequestHeader("Accept", "application/json");
        return Send(req);
    }

    // Declared before `other`, whose routes hold a reference to seenThere, so the record outlives
    // that server.
    Seen seenHere, seenThere;
    LoopbackServer other;
};

TEST_F(RedirectCredentials, GoOnlyToTheOriginTheyWereSetFor) {
    struct Case {
        std::string name;
        std::string url;
        Seen* landsAt;
        bool credentialsKept;
    };
    const std::string here = server.Url("/seen"), there = other.Url("/seen");
    const Case cases[] = {
        {"same origin", Redirect(server, 302, "/seen"), &seenHere, true},
        {"same origin, absolute", Redirect(server, 301, here), &seenHere, true},
        {"another port", Redirect(server, 307, there), &seenThere, false},
        {"another host name", Redirect(server, 302, server.Url("/seen", "localhost")), &seenHere, false},
        {"away and back to the origin", Redirect(server, 302, Redirect(other, 302, here)), &seenHere, false},
        {"same origin, then away", Redirect(server, 302, Redirect(server, 308, there)), &seenThere, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The records grow across the cases, so the old count is the index of the request about to
        // land.
        std::size_t before = c.landsAt->Count();
        auto req = SendWithCredentials(WebRequest::Get(c.url));
        ASSERT_EQ(req->result(), Result::Success) << req->error();
        EXPECT_EQ(req->text(), "landed");
        ASSERT_EQ(c.landsAt->Count(), before + 1);
        EXPECT_EQ(c.landsAt->Header(before, "device_id"), c.credentialsKept ? "device-42" : "<missing>");
        EXPECT_EQ(c.landsAt->Header(before, "token"), c.credentialsKept ? "secret-token" : "<missing>");
        // What the request asks for is not a credential and travels on.
        EXPECT_EQ(c.landsAt->Header(before, "Accept"), "application/json");
    }
}

TEST_F(RedirectCredentials, PostsKeepTheirBodyOnlyWhereTheRedirectSaysSo) {
    struct Case {
        int status;
        std::string method;  // as it reaches the other host
        std::string body;
    };
    // 307 and 308 repeat the POST with its payload, while after 303 and 302 the request arrives
    // with an empty body.
    const Case cases[] = {
        {307, "POST", "payload"}, {308, "POST", "payload"}, {303, "GET", ""}, {302, "GET", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::size_t before = seenThere.Count();
        auto req = SendWithCredentials(
            WebRequest::Post(Redirect(server, c.status, other.Url("/seen")), "payload", "text/plain"));
        ASSERT_EQ(req->result(), Result::Success) << req->error();
        ASSERT_EQ(seenThere.Count(), before + 1);
        EXPECT_EQ(seenThere.Header(before, "token"), "<missing>");
        EXPECT_EQ(seenThere.Header(before, "device_id"), "<missing>");
        // Taken only after the Header calls, which lock the same non-recursive mutex themselves;
        // taking it earlier would deadlock.
        std::lock_guard lock(seenThere.mutex);
        EXPECT_EQ(seenThere.bodies[before], c.body);
    }
}

// A self-signed certificate for 127.0.0.1, trusted through the client's CA file.
class HttpsRedirectCredentials : public NetTest {
protected:
    void SetUp() override {
        std::string output;
        ASSERT_EQ(testsupport::Run(
                      {"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                       "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                       "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"},
                      &output),
                  0)
            << output;
        // The certificate and key files must exist by now, because the SSLServer constructor loads
        // them.
        secure = std::make_unique<LoopbackServer>(
            std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()), "https");
        AddRoutes(*secure, seenSecure);
        AddRoutes(server, seenPlain);
        secure->Start();
        server.Start();
        client.SetCaFile(cert);
    }
    void TearDown() override {
        NetTest::TearDown();
        secure->Stop();
    }

    testsupport::TempDir dir;
    // Both paths are built from `dir`, so they have to stay declared after it.
    std::string cert = (dir / "local.crt").string(), key = (dir / "local.key").string();
    Seen seenSecure, seenPlain;
    std::unique_ptr<LoopbackServer> secure;
};

TEST_F(HttpsRedirectCredentials, AreNeverSentOverPlainHttpAfterARedirect) {
    // Same host name and the same path on the plain server: only the scheme (and port) differ.
    for (int status : {301, 302, 307}) {
        SCOPED_TRACE(status);
        std::size_t before = seenPlain.Count();
        auto req = WebRequest::Get(Redirect(*secure, status, server.Url("/seen")));
        req->SetRequestHeader("device_id", "device-42");
        req->SetRequestHeader("token", "secret-token");
        Send(req);
        ASSERT_EQ(req->result(), Result::Success) << req->error();
        ASSERT_EQ(seenPlain.Count(), before + 1);
        EXPECT_EQ(seenPlain.Header(before, "token"), "<missing>");
        EXPECT_EQ(seenPlain.Header(before, "device_id"), "<missing>");
    }
    // Within https on its own origin they stay.
    auto same = WebRequest::Get(Redirect(*secure, 302, "/seen"));
    same->SetRequestHeader("token", "secret-token");
    Send(same);
    ASSERT_EQ(same->result(), Result::Success) << same->error();
    // Index 0 is this request: the redirects in the loop touched only /to on the secure server,
    // which records nothing.
    EXPECT_EQ(seenSecure.Header(0, "token"), "secret-token");
}

}  // namespace
