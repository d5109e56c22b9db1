/*
 * Checks when the client accepts a server's TLS certificate, against two loopback https servers
 * with freshly generated self-signed certificates. One certificate names the address the tests
 * connect to, the other names a different host. Each test sets the client's CA file, or leaves it
 * alone, then fetches /secure and expects either the content or a ConnectionError.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NetFixture.h"
#include "support/TestSupport.h"

namespace {

using Result = WebRequest::Result;

// A self-signed certificate (its own CA) for the given subject alternative names.
struct Certificate {
    std::string cert, key;
};
// `name` serves as both the file stem and the subject's common name. A failed openssl run is
// reported with EXPECT, since the fatal ASSERT macros need a function returning void.
Certificate MakeCertificate(const testsupport::TempDir& dir, const std::string& name,
                            const std::string& altNames) {
    Certificate c{(dir / (name + ".crt")).string(), (dir / (name + ".key")).string()};
    std::string output;
    int rc = testsupport::Run({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                               "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", c.key, "-out", c.cert,
                               "-days", "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=" + altNames},
                              &output);
    EXPECT_EQ(rc, 0) << output;
    return c;
}

class Tls : public NetTest {
protected:
    void SetUp() override {
        for (LoopbackServer* s : {&local, &otherHost}) {
            ASSERT_TRUE((*s)->is_valid());
            (*s)->Get("/secure", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("secret content", "text/plain");
            });
            s->Start();
        }
    }

    std::shared_ptr<WebRequest> Fetch(const LoopbackServer& s, const std::string& host = "127.0.0.1") {
        return Send(WebRequest::Get(s.Url("/secure", host)));
    }

    // Member order matters: the directory comes first, then the certificates written into it, then
    // the servers that load those files on construction.
    testsupport::TempDir dir;
    Certificate localCert = MakeCertificate(dir, "localhost", "DNS:localhost,IP:127.0.0.1");
    Certificate otherCert = MakeCertificate(dir, "other", "DNS:other.invalid");
    LoopbackServer local{std::make_unique<httplib::SSLServer>(localCert.cert.c_str(), localCert.key.c_str()),
                         "https"};
    LoopbackServer otherHost{
        std::make_unique<httplib::SSLServer>(otherCert.cert.c_str(), otherCert.key.c_str()), "https"};
};

TEST_F(Tls, UntrustedCertificateIsRefused) {
    auto req = Fetch(local);
    EXPECT_EQ(req->result(), Result::ConnectionError);
    EXPECT_EQ(req->text(), "");
    EXPECT_FALSE(req->error().empty());
}

TEST_F(Tls, CaFileSettingTrustsTheSelfHostedService) {
    client.SetCaFile(localCert.cert);
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        auto req = Fetch(local, host);
        EXPECT_EQ(req->result(), Result::Success) << req->error();
        EXPECT_EQ(req->text(), "secret content");
    }
    // The changed setting has to apply to the next request, even though earlier ones to this
    // server succeeded.
    client.SetCaFile("");
    EXPECT_EQ(Fetch(local)->result(), Result::ConnectionError);
}

TEST_F(Tls, HostNameMustMatchEvenWithATrustedCertificate) {
    // Trust is granted here, so the name is what fails: the certificate covers only other.invalid,
    // while Fetch connects to 127.0.0.1.
    client.SetCaFile(otherCert.cert);
    auto req = Fetch(otherHost);
    EXPECT_EQ(req->result(), Result::ConnectionError);
}

TEST_F(Tls, UnreadableCaFileFailsTheRequest) {
    // Nothing creates this file; the request must fail instead of going ahead without
    // verification.
    client.SetCaFile((dir / "missing.pem").string());
    EXPECT_EQ(Fetch(local)->result(), Result::ConnectionError);
}

}  // namespace
