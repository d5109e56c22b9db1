/*
 * Checks the token cipher and the key exchange behind it: ciphertext is compared with what the
 * openssl command line gives for the same key, and whole exchanges run against a local content
 * service. The class under test keeps its key material in static members, so the fixtures clear it
 * after each test; the cipher tests set the hash by hand, while the exchange tests let GetHash
 * fill it. An exchange is a coroutine and moves only when the engine is stepped, which the
 * Exchange helper does until the callback has run.
 */
#include "content/MD5Encryption.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "codec/Crypto.h"
#include "content/DataStat.h"
#include "device/Device.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "kit/AppSettings.h"
#include "net/WebClient.h"
#include "storage/FileSystem.h"
#include "storage/Settings.h"
#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Ciphertext from the openssl command line: an implementation independent of ours.
std::string OpensslEncrypt(const std::string& hash, const std::string& input) {
    TempDir dir;
    WriteFile(dir / "in.bin", input);
    std::string output;
    // The key given with -K is the MD5 digest of the hash string, 16 bytes as 32 hex digits, used
    // as the AES-128 key directly with no passphrase derivation. ECB takes no IV, openssl pads
    // with PKCS#7 by default, and -A keeps the base64 on one line.
    int rc = testsupport::Run({"/usr/bin/openssl", "enc", "-aes-128-ecb", "-nosalt", "-base64", "-A", "-K",
                               Crypto::HexEncode(Crypto::Md5(hash)), "-in", (dir / "in.bin").string(), "-out",
                               (dir / "out.txt").string()},
                              &output);
    // A fatal assertion cannot be used in a function that returns a value, so a failed run is
    // recorded with openssl's own output and the function goes on.
    EXPECT_EQ(rc, 0) << output;
    std::string b64 = ReadFile(dir / "out.txt");
    while (!b64.empty() && (b64.back() == '\n' || b64.back() == '\r')) b64.pop_back();
    return b64;
}

class MD5EncryptionCipherTest : public ::testing::Test {
protected:
    // Encrypt takes its key from the static hash, so a value left here would become the key of a
    // later test in the same process.
    void TearDown() override {
        MD5Encryption::hash.clear();
        MD5Encryption::salt.clear();
    }
};

TEST_F(MD5EncryptionCipherTest, MatchesTheOpensslCommandLine) {
    const std::string salt = "s4lt-0f-14-ch!";
    struct Case {
        const char* what;
        // The hash is the complete key string with the salt already appended; Encrypt is given
        // only the input.
        std::string hash, input;
    };
    const Case cases[] = {
        {"device id", "Zm9vYmFyYmF6cXV4cXV1eA==" + salt, "0123456789abcdef0123456789abcdef"},
        {"token JSON", "k3y" + salt,
         R"({"key_name":"A-Ardrel Desktop_AT3500_3.corvex","time":"1700000000000"})"},
        {"non-ASCII", "k3y" + salt,
         "Gr\xc3\xb6\xc3\x9f"
         "e \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x94\xa7"},
        {"empty device key: MD5 of the salt alone", salt, "device"},
        {"empty input: one block of padding", "k3y" + salt, ""},
        {"one whole block: a second block of padding", "k3y" + salt, "0123456789ABCDEF"},
        {"quotes and backslashes", "k3y" + salt, "a\"b\\c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MD5Encryption::hash = c.hash;
        const std::string ours = MD5Encryption::Encrypt(c.input);
        EXPECT_EQ(ours, OpensslEncrypt(c.hash, c.input));
        EXPECT_EQ(ours.size() % 4, 0u);
        // Padding adds 1 to 16 bytes, so a whole block gains another one: 16 input bytes give (16
        // / 16 + 1) * 16 = 32, and an empty input gives 16.
        const std::size_t cipherBytes = (c.input.size() / 16 + 1) * 16;
        // Base64 writes 4 characters for each started group of 3 bytes: 16 cipher bytes give (16 +
        // 2) / 3 * 4 = 24 characters, and 32 give 44.
        EXPECT_EQ(ours.size(), (cipherBytes + 2) / 3 * 4);
    }
}

// Compares characters instead of parsing the JSON, so that key order, spacing, escapes and the
// quotes around the time are checked as well.
TEST(DataStatTest, WritesKeyNameThenTimeAsADigitString) {
    struct Case {
        std::string name, json;
    };
    const Case cases[] = {
        {"A-Model_3.corvex", R"("A-Model_3.corvex")"},
        {"say \"hi\".zip", R"("say \"hi\".zip")"},
        {"back\\slash.json", R"("back\\slash.json")"},
        {"tab\there", R"("tab\there")"},
        {"Gr\xc3\xb6\xc3\x9f"
         "e.zip",
         "\"Gr\xc3\xb6\xc3\x9f"
         "e.zip\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The time stamp is taken inside SaveToString, so clock readings on either side bound it
        // without a fixed clock.
        const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        const std::string text = DataStat::SaveToString(c.name);
        const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        const std::string prefix = "{\"key_name\":" + c.json + ",\"time\":\"";
        ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
        ASSERT_EQ(text.substr(text.size() - 2), "\"}") << text;
        // The 2 is the length of the closing quote and brace, which leaves the time value alone.
        const std::string digits = text.substr(prefix.size(), text.size() - prefix.size() - 2);
        ASSERT_FALSE(digits.empty());
        // Checked before stoll, which would accept a sign or leading blanks and stop quietly at a
        // trailing letter.
        ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
        const long long time = std::stoll(digits);
        EXPECT_GE(time, before);
        EXPECT_LE(time, after);
    }
}

// GetHash against the real content service: the engine, the web client, the settings and the
// device identifier are the app's own.
class MD5EncryptionExchangeTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test body but not TearDown, which therefore touches only
    // static state and never the component pointer.
    void SetUp() override {
        ASSERT_TRUE(service.ok()) << service.error();
        FileSystem::SetPersistentDataPath(data.path());
        Settings::Clear();
        Settings::Set(AppSettings::kTokenServiceUrl, service.TokenUrl());
        Settings::Set(AppSettings::kTokenSalt, service.salt());
        MD5Encryption::ResetForTests();
        GameObject* go = GameObject::Create("MD5Encryption", scene);
        encryption = go->AddComponent<MD5Encryption>();
    }
    void TearDown() override {
        Settings::Clear();
        MD5Encryption::hash.clear();
        MD5Encryption::salt.clear();
        MD5Encryption::presignedURL.clear();
    }

    // Runs one exchange to its end; the URL handed to the callback, or none when it never came.
    std::optional<std::string> Exchange(const std::string& keyName) {
        // An engaged but empty string means the callback ran with nothing to hand on; the
        // unreachable-service test depends on telling that from no callback at all.
        std::optional<std::string> url;
        auto done = [&url](std::string u) { url = std::move(u); };
        encryption->StartCoroutine(encryption->GetHash(keyName, done));
        // Gives up after 5000 steps, about 83 seconds of engine time but at least 5 real seconds.
        // The sleep leaves the service time to answer between steps.
        for (int i = 0; i < 5000 && !url; ++i) {
            engine.Step(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return url;
    }
    std::string Download(const std::string& url) {
        std::string base = service.BaseUrl();
        if (url.rfind(base, 0) != 0) return "<not on the service: " + url + ">";
        httplib::Client c("127.0.0.1", service.port());
        auto r = c.Get(("/" + url.substr(base.size())).c_str());
        // A status of -1 means there was no response at all, so the failure text tells a lost
        // connection from an HTTP error.
        return r && r->status == 200 ? r->body : "<status " + std::to_string(r ? r->status : -1) + ">";
    }

    testsupport::ServiceFixture service;
    TempDir data;
    // The scene and the web client are made from the engine, so it has to be declared before them;
    // members are destroyed in reverse order.
    Engine engine{std::make_unique<ManualClock>()};
    Scene& scene = engine.CreateScene("Test");
    WebClient web{engine};
    MD5Encryption* encryption = nullptr;
};

TEST_F(MD5EncryptionExchangeTest, YieldsASignedUrlThatDownloadsTheFile) {
    const std::string bytes = Crypto::RandomBytes(64 * 1024);
    service.AddContentFile("A-Ardrel Desktop_AT3500_3.corvex", bytes);
    auto url = Exchange("A-Ardrel Desktop_AT3500_3.corvex");
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, MD5Encryption::presignedURL);
    // Compared inside EXPECT_TRUE so that a failure prints the URL and not 64 KiB of random bytes.
    EXPECT_TRUE(Download(*url) == bytes) << *url;
    // The class-wide key material is this device's key followed by the salt.
    httplib::Client c("127.0.0.1", service.port());
    // Asks for the key a second time with the same identifier, so the comparison relies on the
    // service giving a device the same key again.
    auto key = c.Get("/token/public/publickey/", {{"device_token", SystemInfo::deviceUniqueIdentifier()}});
    ASSERT_TRUE(key);
    EXPECT_EQ(MD5Encryption::hash, key->body + service.salt());
}

TEST_F(MD5EncryptionExchangeTest, ExchangesInSequenceEachAskForAFreshKey) {
    service.AddContentFile("m_1.json", "{}");
    service.AddContentFile("m_1.zip", "zip");
    ASSERT_TRUE(Exchange("m_1.json"));
    auto second = Exchange("m_1.zip");
    ASSERT_TRUE(second);
    EXPECT_EQ(Download(*second), "zip");
    std::string log = service.Log();
    std::size_t keys = 0;
    // The search starts again one past each match; without the increment it would find the same
    // entry forever.
    for (std::size_t at = 0; (at = log.find("GET /token/public/publickey/ 200", at)) != std::string::npos;
         ++at)
        ++keys;
    EXPECT_EQ(keys, 2u);
}

TEST_F(MD5EncryptionExchangeTest, AFailedExchangeHandsOnTheServicesAnswer) {
    // The service refuses an unknown file; the callback still runs, with the refusal's text, which is
    // no usable URL.
    auto url = Exchange("A-Unknown_1.corvex");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->rfind("http", 0), std::string::npos) << *url;
}

TEST_F(MD5EncryptionExchangeTest, AnUnreachableServiceGivesAnEmptyUrl) {
    // Replaces the address from SetUp with a port where no service is expected, so the key request
    // itself fails.
    Settings::Set(AppSettings::kTokenServiceUrl,
                  "http://127.0.0.1:" + std::to_string(testsupport::FreePort()) + "/token/");
    auto url = Exchange("anything.zip");
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, "");
    // No device key came back, so the key material is the salt alone.
    EXPECT_EQ(MD5Encryption::hash, service.salt());
}

}  // namespace
