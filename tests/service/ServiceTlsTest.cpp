// The service over TLS (--tls-cert / --tls-key) with a certificate authority made for the test.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>

#include "RawHttpClient.h"
#include "codec/Crypto.h"
#include "support/ServiceFixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ServiceFixture;

// Shares one directory, two certificate authorities and one running service among the tests, so
// openssl and the service are started once for the suite. The service's certificate is signed by
// the authority in certs; otherCa belongs to one that did not sign it.
class ServiceTlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new testsupport::TempDir();
        std::string error;
        auto made = testsupport::MakeTestCertificates(dir->path(), "Fixlane", &error);
        // Both sets go into one directory. The name begins each file name, which keeps them apart.
        auto other = testsupport::MakeTestCertificates(dir->path(), "Other", &error);
        if (!made || !other) {
            // The failure is kept for SetUp to report, and service stays null.
            setupError = new std::string(error);
            return;
        }
        certs = new testsupport::TestCertificates(*made);
        otherCa = new std::filesystem::path(other->caFile);
        ServiceFixture::Options o;
        o.extraArgs = {"--tls-cert", certs->certFile.string(), "--tls-key", certs->keyFile.string()};
        service = new ServiceFixture(o);
    }
    static void TearDownTestSuite() {
        // The service goes before the directory that holds its certificate and key. Deleting a
        // null pointer has no effect, so this also works after a set-up that stopped half way.
        delete service;
        delete certs;
        delete otherCa;
        delete setupError;
        delete dir;
        service = nullptr;
    }
    void SetUp() override {
        // This has to come first: when setupError is set, service is null and the next line would
        // dereference it. A fatal failure in SetUp also keeps the test body from running.
        ASSERT_FALSE(setupError) << *setupError;
        ASSERT_TRUE(service->ok()) << service->error();
    }
    // Makes a client that checks the server's certificate against the given authority. It connects
    // by address, which matches the IP entry among the certificate's alternative names.
    static std::unique_ptr<httplib::SSLClient> Client(const std::filesystem::path& ca) {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", service->port());
        c->set_ca_cert_path(ca.c_str());
        c->enable_server_certificate_verification(true);
        c->set_read_timeout(20);
        return c;
    }

    static inline testsupport::TempDir* dir = nullptr;
    static inline testsupport::TestCertificates* certs = nullptr;
    static inline std::filesystem::path* otherCa = nullptr;
    static inline std::string* setupError = nullptr;
    static inline ServiceFixture* service = nullptr;
};

TEST_F(ServiceTlsTest, AnnouncesHttpsAndServesFilesWhole) {
    EXPECT_EQ(service->scheme(), "https");
    EXPECT_EQ(service->BaseUrl().rfind("https://127.0.0.1:", 0), 0u);
    // Small, middling and large files take different paths through the server.
    for (std::size_t size : {std::size_t(10), std::size_t(200'000), std::size_t(3'000'001)}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // Adding i / 251 shifts the pattern as i grows, so it first repeats after 32128 bytes
        // instead of 256, and blocks swapped or sent twice are likely to show. At i = 251 the sum
        // is 1757 + 1 = 1758, of which the cast keeps the low byte, 222.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
        testsupport::WriteFile(service->root() / "bucket" / "tls.bin", bytes);
        auto r = Client(certs->caFile)->Get("/bucket/tls.bin");
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 200);
        // Compared inside EXPECT_TRUE so that a mismatch does not print bodies of up to three
        // million bytes.
        EXPECT_TRUE(r->body == bytes);
        auto part = Client(certs->caFile)->Get("/bucket/tls.bin", {{"Range", "bytes=3-5"}});
        ASSERT_TRUE(part);
        EXPECT_EQ(part->status, 206);
        // A byte range includes both its ends, so 3-5 means three bytes from offset 3.
        EXPECT_EQ(part->body, bytes.substr(3, 3));
    }
}

TEST_F(ServiceTlsTest, AClientTrustingAnotherAuthorityIsRefused) {
    auto r = Client(*otherCa)->Get("/healthz");
    // The client gives up during the handshake, so there is no response at all rather than one
    // with an error status.
    EXPECT_FALSE(r);
    // Plain HTTP on the TLS port gets no HTTP answer.
    RawHttpClient plain;
    ASSERT_TRUE(plain.Connect(service->port()));
    // The result of sending is left aside, since the service may close the connection at any
    // moment; only the missing answer counts.
    plain.Send(RawHttpClient::Get("/healthz"));
    EXPECT_FALSE(plain.Read(3s));
    // The service is unharmed.
    auto ok = Client(certs->caFile)->Get("/healthz");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->body, "ok\n");
}

// Sends three batches through one client with keep-alive on. Their identifiers differ, from tls-0
// to tls-2, and each carries one event, hence the same count in each answer.
TEST_F(ServiceTlsTest, AnalyticsPostsAndKeepAliveWorkOverTls) {
    auto c = Client(certs->caFile);
    c->set_keep_alive(true);
    for (int i = 0; i < 3; ++i) {
        auto r = c->Post("/analytics/events",
                         R"({"batchId":"tls-)" + std::to_string(i) +
                             R"(","events":[{"name":"ProductOpen","timestamp":1,"parameters":{}}]})",
                         "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, R"({"stored":1})");
    }
}

// Plays the app's part from end to end: fetch the device key, derive the AES key, ask for a
// content URL with encrypted parameters, then download from that URL on the same client.
TEST_F(ServiceTlsTest, SignedUrlsPointAtTheHttpsAddress) {
    service->AddContentFile("tls-module.json", "{\"over\":\"tls\"}");
    auto c = Client(certs->caFile);
    auto key = c->Get("/token/public/publickey/", {{"device_token", "tls-device"}});
    ASSERT_TRUE(key);
    ASSERT_EQ(key->status, 200);
    // The 16-byte MD5 digest of the device key followed by the salt is the AES-128 key, so the
    // salt must be the one the service was started with.
    const std::string aes = Crypto::Md5(key->body + service->salt());
    auto encrypt = [&aes](const std::string& text) {
        return Crypto::Base64Encode(Crypto::Aes128EcbEncrypt(aes, text));
    };
    // The token carries its time in milliseconds since the epoch, written as a string of digits.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    auto url = c->Get(
        "/token/content/contentid/",
        {{"device_id", encrypt("tls-device")},
         {"token", encrypt(R"({"key_name":"tls-module.json","time":")" + std::to_string(now) + "\"}")}});
    ASSERT_TRUE(url);
    ASSERT_EQ(url->status, 200) << url->body;
    ASSERT_EQ(url->body.rfind(service->ContentUrl() + "tls-module.json?", 0), 0u) << url->body;
    auto file = c->Get(url->body.substr(service->BaseUrl().size() - 1));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, "{\"over\":\"tls\"}");
}

}  // namespace
