// The real fixlane-content-service over a root packed from the samples, spoken to over loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "codec/Crypto.h"
#include "service/TokenService.h"
#include "support/ServiceFixture.h"

namespace {

using testsupport::ReadFile;
using testsupport::ServiceFixture;

// Wall-clock milliseconds since the Unix epoch, the unit of the token's time. Signed URLs count in
// seconds, so those tests divide by 1000.
std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The app's cipher step, written out here from the primitives.
std::string Encrypt(const std::string& hash, const std::string& text) {
    // MD5 gives exactly the 16 bytes an AES-128 key needs, whatever the length of the hash text.
    // Base64 then makes the binary result fit for an HTTP header.
    return Crypto::Base64Encode(Crypto::Aes128EcbEncrypt(Crypto::Md5(hash), text));
}

// The ordered JSON type keeps key_name ahead of time. The time goes in as a string on purpose: the
// refusal table below shows that a bare number is answered 400.
std::string TokenJson(const std::string& keyName, std::int64_t timeMs) {
    nlohmann::ordered_json j;
    j["key_name"] = keyName;
    j["time"] = std::to_string(timeMs);
    return j.dump();
}

// One service is shared by all tests of the suite. The helpers follow the two-step exchange:
// DeviceKey asks for the device's key, the key with the salt appended is the hash, Encrypt uses
// that hash for both the device name and the token, AskForUrl trades the two for a signed URL, and
// Fetch follows it. Tests that need a broken step call the pieces themselves instead of Exchange.
class ContentServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service = new ServiceFixture(); }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    // A fatal failure here skips the test body, so a service that did not start is reported with
    // its own error and not as a row of failed requests.
    void SetUp() override { ASSERT_TRUE(service->ok()) << service->error(); }

    // A new client for each call keeps the requests independent of each other; the read timeout
    // bounds how long a stuck service can hold up the suite.
    static httplib::Client Client() {
        httplib::Client c("127.0.0.1", service->port());
        c.set_read_timeout(20);
        return c;
    }
    // A failed lookup gives marker text instead of stopping the test. The caller carries on with
    // it, and the trouble shows in the status of the request that follows.
    static std::string DeviceKey(const std::string& device) {
        auto r = Client().Get("/token/public/publickey/", {{"device_token", device}});
        return r && r->status == 200 ? r->body : std::string("<no key>");
    }
    // Both values are sent as they are given, without encrypting or checking, so that tests can
    // pass malformed ones.
    static httplib::Result AskForUrl(const std::string& deviceId, const std::string& token) {
        return Client().Get("/token/content/contentid/", {{"device_id", deviceId}, {"token", token}});
    }
    // One exchange exactly as the app runs it; the answer of the second request.
    static httplib::Result Exchange(const std::string& device, const std::string& keyName,
                                    std::int64_t timeMs = NowMs(),
                                    const std::string& salt = service->salt()) {
        // The same hash must encrypt both values. The default time and salt are evaluated anew at
        // each call, so a plain Exchange carries the current time.
        std::string hash = DeviceKey(device) + salt;
        return AskForUrl(Encrypt(hash, device), Encrypt(hash, TokenJson(keyName, timeMs)));
    }
    // GET of an absolute URL on the service.
    static httplib::Result Fetch(const std::string& url, const httplib::Headers& headers = {}) {
        // The base has to end in a slash, since the path is rebuilt as a slash plus whatever
        // follows the base: base + "content/a.zip" becomes "/content/a.zip".
        std::string base = service->BaseUrl();
        // A URL that does not begin with the service's own base yields an empty result, so the
        // caller's ASSERT_TRUE fails instead of a request going to some other path.
        if (url.rfind(base, 0) != 0) return httplib::Result(nullptr, httplib::Error::Unknown);
        return Client().Get(("/" + url.substr(base.size())).c_str(), headers);
    }

    static ServiceFixture* service;
};

ServiceFixture* ContentServiceTest::service = nullptr;

// The expected bodies are read from the root while the test runs, so the table only names files
// and types and does not depend on what the samples contain.
TEST_F(ContentServiceTest, ServesEveryHostKindWithItsContentType) {
    struct Case {
        std::string path;
        std::string file;  // under the root
        const char* type;
    };
    const Case cases[] = {
        {"/bucket/ProductsData_v1.5.4.json", "bucket/ProductsData_v1.5.4.json", "application/json"},
        {"/bucket/ProductImgage/Ardrel_AT3500.png", "bucket/ProductImgage/Ardrel_AT3500.png", "image/png"},
        {"/bucket/PositionImage/Ardrel_AT3500_Position.png",
         "bucket/PositionImage/Ardrel_AT3500_Position.png", "image/png"},
        // Model keys keep the product name's blank; the request carries it percent-encoded.
        {"/bucket/BundleVersion/Ardrel%20Desktop_AT3500.json",
         "bucket/BundleVersion/Ardrel Desktop_AT3500.json", "application/json"},
        {"/lang/VornFixlane_3.json", "lang/VornFixlane_3.json", "application/json"},
        {"/welcome/WelcomeAssistantOverView.mp4", "welcome/WelcomeAssistantOverView.mp4", "video/mp4"},
        // an operator's own page beside the catalogue (the demo's privacy policy)
        {"/bucket/privacy-policy.html", "bucket/privacy-policy.html", "text/html; charset=utf-8"},
    };
    // This page is not taken from the samples but written here, while the service is already
    // running, and it has to exist before the loop reaches its row.
    testsupport::WriteFile(service->root() / "bucket" / "privacy-policy.html", "<!doctype html><title>Privacy</title>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = Client().Get(c.path.c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), c.type);
        std::string expected = ReadFile(service->root() / c.file);
        // Without this check a missing or empty file would make the expectation empty, and an
        // empty answer would pass.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(r->body, expected);
        EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(expected.size()));
    }
    service->AddContentFile("clip-host-test.mp4", "x");
    std::filesystem::create_directories(service->root() / "clips" / "ArdrelDesktop_Tower");
    // The clip appears under a running service and is asked for at once, so new files must be
    // found without a restart.
    testsupport::WriteFile(service->root() / "clips" / "ArdrelDesktop_Tower" / "Step1.mp4", "clip bytes");
    auto clip = Client().Get("/clips/ArdrelDesktop_Tower/Step1.mp4");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->status, 200);
    EXPECT_EQ(clip->body, "clip bytes");
}

// Besides absent files and an unknown first segment, the list holds folders that do exist, with
// and without the closing slash: they get a plain 404, neither a listing nor a redirect.
TEST_F(ContentServiceTest, AnswersNotFoundForAnythingElse) {
    for (const char* path :
         {"/bucket/absent.json", "/bucket/", "/bucket/ProductImgage/", "/bucket/ProductImgage", "/",
          "/nowhere/ProductsData_v1.5.4.json", "/lang/absent.json", "/welcome/x.mp4"}) {
        auto r = Client().Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
    }
}

TEST_F(ContentServiceTest, NoRequestPathLeavesTheRoot) {
    // The settings file (with the secret) lies next to the root; the link points at it.
    std::filesystem::create_symlink(service->root().parent_path() / "service.json",
                                    service->root() / "bucket" / "linked.json");
    // From bucket, two steps up lead past the root to the folder with service.json; the
    // ProductImgage row starts one folder deeper and so needs three. The other rows vary the
    // spelling: encoded dots and slashes in either case, backslashes, absolute paths, a link, an
    // embedded NUL, a step across to another host folder, and a climb out of the signed route.
    const char* paths[] = {
        "/bucket/../../service.json",
        "/bucket/%2e%2e/%2e%2e/service.json",
        "/bucket/..%2f..%2fservice.json",
        "/bucket/ProductImgage/..%2F..%2F..%2Fservice.json",
        "/bucket/%2E%2E%5C..%5Cservice.json",
        "/bucket//etc/passwd",
        "/bucket/%2Fetc%2Fpasswd",
        "/bucket/linked.json",
        "/bucket/ProductsData_v1.5.4.json%00.png",
        "/lang/../bucket/ProductsData_v1.5.4.json",
        "/content/..%2Fservice.json?expires=1&signature=x",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        auto r = Client().Get(path);
        ASSERT_TRUE(r);
        // The kind of refusal may differ from path to path, so any error status will do. What
        // counts is that the body holds neither the secret from the settings nor "root:", the
        // usual start of a Unix passwd file.
        EXPECT_GE(r->status, 400);
        EXPECT_EQ(r->body.find(service->secret()), std::string::npos);
        EXPECT_EQ(r->body.find("root:"), std::string::npos);
    }
}

// A content folder copied with its hidden files (a checkout, an editor's, a sync tool's) must not
// hand them out.
TEST_F(ContentServiceTest, FilesAndFoldersWhoseNamesStartWithADotAreNotServed) {
    const auto bucket = service->root() / "bucket";
    testsupport::WriteFile(bucket / ".env", "SECRET=1");
    testsupport::WriteFile(bucket / ".git" / "config", "[remote]");
    testsupport::WriteFile(bucket / "ProductImgage" / ".hidden.png", "png");
    testsupport::WriteFile(service->root() / "lang" / ".VornFixlane_3.json.swp", "swap");
    testsupport::WriteFile(bucket / "ProductImgage" / "visible.png", "png");
    // A dot folder hides what is in it, even a plainly named file such as config. The %2E spelling
    // must be refused as well, so the rule has to apply to the decoded name.
    const char* refused[] = {"/bucket/.env", "/bucket/.git/config", "/bucket/%2Egit/config",
                             "/bucket/ProductImgage/.hidden.png", "/lang/.VornFixlane_3.json.swp"};
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        auto r = Client().Get(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404);
        EXPECT_EQ(r->body.find("SECRET"), std::string::npos);
    }
    // A dot inside a name is fine.
    auto shown = Client().Get("/bucket/ProductImgage/visible.png");
    // This file sits beside .hidden.png, so its 200 shows that only the dotted name was refused
    // and not the folder.
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->status, 200);
}

TEST_F(ContentServiceTest, ServesSingleByteRanges) {
    const std::string file = ReadFile(service->root() / "welcome" / "WelcomeAssistantOverView.mp4");
    const std::size_t n = file.size();
    // The table uses fixed offsets up to 500, so a shorter sample would make its expectations
    // meaningless.
    ASSERT_GT(n, 1000u);
    struct Case {
        std::string range;
        int status;
        std::size_t first, length;
    };
    // first and length describe the slice of the file expected as the body. Both ends of a range
    // are inclusive, so 100-199 is 100 bytes and 0-0 is one.
    const Case cases[] = {
        {"bytes=100-199", 206, 100, 100},
        {"bytes=0-0", 206, 0, 1},
        {"bytes=" + std::to_string(n - 10) + "-", 206, n - 10, 10},
        {"bytes=-25", 206, n - 25, 25},
        {"bytes=500-" + std::to_string(n * 2), 206, 500, n - 500},  // end past the file
        {"bytes=0-1,5-6", 200, 0, n},                               // several ranges: the whole file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        auto r = Client().Get("/welcome/WelcomeAssistantOverView.mp4", {{"Range", c.range}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->body, file.substr(c.first, c.length));
        EXPECT_EQ(r->get_header_value("Accept-Ranges"), "bytes");
        if (c.status == 206) {
            // The header names the range actually sent, not the one asked for: for the row that
            // ends at n * 2 the last position is 500 + (n - 500) - 1 = n - 1.
            EXPECT_EQ(r->get_header_value("Content-Range"), "bytes " + std::to_string(c.first) + "-" +
                                                                std::to_string(c.first + c.length - 1) + "/" +
                                                                std::to_string(n));
        }
    }
    for (std::string range : {"bytes=" + std::to_string(n) + "-", std::string("bytes=-0")}) {
        auto r = Client().Get("/welcome/WelcomeAssistantOverView.mp4", {{"Range", range}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 416) << range;
        EXPECT_EQ(r->get_header_value("Content-Range"), "bytes */" + std::to_string(n));
    }
    // HEAD announces the full length yet sends no body.
    auto head = Client().Head("/welcome/WelcomeAssistantOverView.mp4");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(n));
    EXPECT_TRUE(head->body.empty());
}

TEST_F(ContentServiceTest, AFileThatShrinksWhileSentCutsOnlyThatResponse) {
    const auto file = service->root() / "bucket" / "shrinking.bin";
    // At 48 MiB the file is meant to be far from fully sent when the first piece reaches the
    // client, so the cut falls in the middle of the transfer.
    testsupport::WriteFile(file, std::string(48 << 20, 'x'));
    std::size_t received = 0;
    bool truncated = false;
    // The first piece received triggers the cut to 4096 bytes; the flag keeps it from happening
    // again with each later piece.
    auto r = Client().Get("/bucket/shrinking.bin", [&](const char*, std::size_t n) {
        received += n;
        if (!truncated) {
            truncated = true;
            std::filesystem::resize_file(file, 4096);
        }
        // The client keeps reading to the end. Returning false would cancel from this side, and a
        // short count would then say nothing about the service.
        return true;
    });
    // The length was announced before the file shrank and cannot be met any more. Either a failed
    // request or a short count is accepted; only a complete 48 MiB answer is wrong.
    EXPECT_FALSE(r && received == (48u << 20)) << "the response cannot be whole";
    auto health = Client().Get("/healthz");
    ASSERT_TRUE(health) << "the service must survive";
    EXPECT_EQ(health->status, 200);
}

// The whole way of a package: exchange, signed URL, full download, a range of the same URL, and
// the digest that ties the two downloads together.
TEST_F(ContentServiceTest, AnExchangeYieldsAUrlForTheFilesExactBytes) {
    // Random bytes include NULs and line ends, so any treatment of the body as text would show.
    std::string bytes = Crypto::RandomBytes(300'000);
    service->AddContentFile("Ardrel Desktop_AT3500_2.zip", bytes);
    auto answer = Exchange("device-4711", "Ardrel Desktop_AT3500_2.zip");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    const std::string url = answer->body;
    // The blank in the file name must come back as %20, and the expiry must be the first query
    // parameter. The rfind from position 0 is a test for a prefix.
    EXPECT_EQ(url.rfind(service->ContentUrl() + "Ardrel%20Desktop_AT3500_2.zip?expires=", 0), 0u) << url;
    auto file = Fetch(url);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->get_header_value("Content-Type"), "application/zip");
    // Comparing inside EXPECT_TRUE keeps 300,000 random bytes out of the failure message.
    EXPECT_TRUE(file->body == bytes);
    // Signed URLs stream like any other file.
    auto part = Fetch(url, {{"Range", "bytes=1000-1999"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_TRUE(part->body == bytes.substr(1000, 1000));
    // Both name the whole package's digest, so joined ranges can be checked.
    EXPECT_EQ(file->get_header_value("Repr-Digest"),
              "sha-256=:" + Crypto::Base64Encode(Crypto::Sha256(bytes)) + ":");
    // The part names the digest of the whole package, not that of its own 1000 bytes.
    EXPECT_EQ(part->get_header_value("Repr-Digest"), file->get_header_value("Repr-Digest"));
}

// The file asked for does exist, so the 403 is about the empty device name and not about a missing
// file.
TEST_F(ContentServiceTest, AnEmptyDeviceIdentifierIsNoDevice) {
    service->AddContentFile("empty-device.json", "{}");
    auto answer = Exchange("", "empty-device.json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 403);
}

// Each case alters one thing in an exchange that is otherwise accepted. As the table has it, 400
// is for input that is malformed or names a path, 403 for a key, device or time that does not hold
// up, and 404 for a file that does not exist.
TEST_F(ContentServiceTest, RefusesExchangesThatDoNotHoldUp) {
    service->AddContentFile("A-BelkomLaptop_BR13_2.corvex", "bundle");
    const std::string name = "A-BelkomLaptop_BR13_2.corvex";
    const std::string deviceA = "device-A";
    // A second device with a different key (keys are shared only within a slot).
    std::string deviceB = "device-B";
    // Should device-B land in the same slot as device-A, device-B0, device-B1 and so on are tried
    // until the keys differ. With equal keys, the case of a token from another device would not
    // test what it says.
    for (int i = 0; DeviceKey(deviceB) == DeviceKey(deviceA); ++i) deviceB = "device-B" + std::to_string(i);
    const std::string hashA = DeviceKey(deviceA) + service->salt();
    const std::string hashB = DeviceKey(deviceB) + service->salt();
    // The control: the same ingredients, unaltered, are accepted. Without it, every refusal below
    // could have some common cause.
    ASSERT_EQ(AskForUrl(Encrypt(hashA, deviceA), Encrypt(hashA, TokenJson(name, NowMs())))->status, 200);

    // The change is made to the ciphertext itself, between decoding and encoding, so the token
    // stays valid Base64. In ECB mode a flipped bit garbles its own 16-byte block and leaves the
    // others intact.
    std::string tampered = Crypto::Base64Decode(Encrypt(hashA, TokenJson(name, NowMs()))).Value();
    tampered[3] = static_cast<char>(tampered[3] ^ 0x40);
    std::string wrongSalt = service->salt();
    // The first character is swapped for one that surely differs, so the salt keeps its length but
    // never equals the real one.
    wrongSalt[0] = wrongSalt[0] == 'x' ? 'y' : 'x';
    const std::string hashWrongSalt = DeviceKey(deviceA) + wrongSalt;

    struct Case {
        const char* what;
        std::string deviceId, token;
        int status;
    };
    // The clock may be off in either direction only within limits: 360'000 ms, six minutes, is too
    // much both behind and ahead. In the two cases about the name the token itself is sound, so
    // the 400 comes from the slash in the file name.
    const Case cases[] = {
        {"tampered token", Encrypt(hashA, deviceA), Crypto::Base64Encode(tampered), 403},
        {"wrong salt", Encrypt(hashWrongSalt, deviceA), Encrypt(hashWrongSalt, TokenJson(name, NowMs())),
         403},
        {"token of another device", Encrypt(hashB, deviceB), Encrypt(hashA, TokenJson(name, NowMs())), 403},
        {"device named under another device's key", Encrypt(hashA, deviceB),
         Encrypt(hashA, TokenJson(name, NowMs())), 403},
        {"time six minutes ago", Encrypt(hashA, deviceA), Encrypt(hashA, TokenJson(name, NowMs() - 360'000)),
         403},
        {"time six minutes ahead", Encrypt(hashA, deviceA),
         Encrypt(hashA, TokenJson(name, NowMs() + 360'000)), 403},
        {"unknown file", Encrypt(hashA, deviceA), Encrypt(hashA, TokenJson("A-Nothing_1.corvex", NowMs())),
         404},
        {"traversing name", Encrypt(hashA, deviceA),
         Encrypt(hashA, TokenJson("../bucket/ProductsData_v1.5.4.json", NowMs())), 400},
        {"name with a folder", Encrypt(hashA, deviceA),
         Encrypt(hashA, TokenJson("ProductImgage/Ardrel_AT3500.png", NowMs())), 400},
        {"token text that is not JSON", Encrypt(hashA, deviceA), Encrypt(hashA, "key_name=" + name), 400},
        {"time as a number", Encrypt(hashA, deviceA),
         Encrypt(hashA, R"({"key_name":")" + name + R"(","time":)" + std::to_string(NowMs()) + "}"), 400},
        {"not Base64", "not base64!", Encrypt(hashA, TokenJson(name, NowMs())), 400},
        {"missing token", Encrypt(hashA, deviceA), "", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = AskForUrl(c.deviceId, c.token);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        EXPECT_EQ(r->body.find("http"), std::string::npos) << "no URL may be handed out: " << r->body;
    }
    // Here the headers are missing altogether, whereas the "missing token" case above sends one
    // that is empty; both are answered 400.
    auto noHeaders = Client().Get("/token/content/contentid/");
    ASSERT_TRUE(noHeaders);
    EXPECT_EQ(noHeaders->status, 400);
    auto noDeviceToken = Client().Get("/token/public/publickey/");
    ASSERT_TRUE(noDeviceToken);
    EXPECT_EQ(noDeviceToken->status, 400);
}

// The URL from one real exchange is altered in one place per case, and URLs signed by the test
// itself cover the times an exchange cannot produce.
TEST_F(ContentServiceTest, ServesContentOnlyBehindAValidUnexpiredSignature) {
    service->AddContentFile("CimratServer_CS220_1.json", "{\"module\":1}");
    const std::string name = "CimratServer_CS220_1.json";
    auto answer = Exchange("device-sig", name);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    const std::string url = answer->body;
    // 11 is the length of "&signature=", so this is the position of the signature's first
    // character.
    const auto sigAt = url.find("&signature=") + 11;
    std::string tamperedSig = url;
    // The replacement is another ordinary letter, so the signature remains well formed and is
    // merely wrong.
    tamperedSig[sigAt] = tamperedSig[sigAt] == 'A' ? 'B' : 'A';
    std::string longerLife = url;
    const auto expAt = url.find("expires=") + 8;
    // A Unix time in seconds has ten digits, so offset 9 is the last one. Changing it moves the
    // expiry by at most nine seconds: the URL is still within its lifetime, and only the signature
    // can give the change away.
    longerLife[expAt + 9] = longerLife[expAt + 9] == '9' ? '8' : '9';
    // A replica (here: this test) that knows the secret signs URLs the service accepts, expired
    // ones included.
    TokenService replica({service->salt(), service->secret(), 300, 900, service->ContentUrl()}, nullptr);
    const std::int64_t now = NowMs() / 1000;

    struct Case {
        const char* what;
        std::string url;
        int status;
    };
    // With a lifetime of 900 seconds, a URL issued 1000 seconds ago ran out 100 seconds ago. The
    // last case puts a good signature on a name this test never stores and expects 403, not 404,
    // so the answer does not tell whether such a file exists.
    const Case cases[] = {
        {"as issued", url, 200},
        {"signed by a replica", replica.SignedUrl(name, now), 200},
        {"expired", replica.SignedUrl(name, now - 1000), 403},
        {"tampered signature", tamperedSig, 403},
        {"changed expiry", longerLife, 403},
        {"no signature", service->ContentUrl() + name, 403},
        {"another file", service->ContentUrl() + "Other.json" + url.substr(url.find('?')), 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Fetch(c.url);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(r->body, "{\"module\":1}");
        }
    }
}

// A cache keys a signed URL by the whole URL; it may keep the package's bytes, which never change
// under a versioned name, but never past the moment the URL stops being valid.
TEST_F(ContentServiceTest, SignedContentIsCacheableOnlyUntilItsUrlExpires) {
    const std::string name = "CimratServer_CS220_2.json";
    service->AddContentFile(name, "{\"module\":2}");
    // Signing here instead of through an exchange lets the test choose the moment of issue and so
    // how much of the lifetime is left.
    TokenService replica({service->salt(), service->secret(), 300, 900, service->ContentUrl()}, nullptr);
    const std::int64_t now = NowMs() / 1000;
    // Issued ten minutes ago with a lifetime of fifteen: five minutes left.
    const std::string url = replica.SignedUrl(name, now - 600);
    auto r = Fetch(url);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    const std::string cache = r->get_header_value("Cache-Control");
    const auto at = cache.find("max-age=");
    ASSERT_NE(at, std::string::npos) << cache;
    const int maxAge = std::stoi(cache.substr(at + 8));
    // Issued at now - 600 with 900 seconds to live, the URL expires at now + 300, so max-age may
    // not exceed 300. The lower bound of 240 leaves a slow run a minute.
    EXPECT_LE(maxAge, 300) << cache;
    EXPECT_GE(maxAge, 240) << cache;
    EXPECT_NE(cache.find("immutable"), std::string::npos) << cache;
    // A cache revalidating its copy still needs a valid signature.
    const std::string etag = r->get_header_value("ETag");
    auto again = Fetch(url, {{"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    // The tag is the right one, but the URL has expired: the signature is judged first, so a 304
    // cannot prolong access.
    auto expired = Fetch(replica.SignedUrl(name, now - 1000), {{"If-None-Match", etag}});
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->status, 403);
    // Token answers are per device: no cache keeps them.
    auto key = Client().Get("/token/public/publickey/", {{"device_token", "d"}});
    ASSERT_TRUE(key);
    // The key depends on a request header and not on the URL, so a shared cache could otherwise
    // hand one device's key to another.
    EXPECT_EQ(key->get_header_value("Cache-Control"), "private, no-store");
    EXPECT_EQ(key->get_header_value("Vary"), "device_token");
}

// One full exchange and download are run, then the log is searched for each value that took part
// in them.
TEST_F(ContentServiceTest, TheAccessLogCarriesNoSecrets) {
    service->AddContentFile("log-check.zip", "zip");
    const std::string device = "device-log-check";
    const std::string key = DeviceKey(device);
    const std::string hash = key + service->salt();
    // The two header values are kept in variables because the log has to be searched for exactly
    // the text that was sent.
    const std::string deviceId = Encrypt(hash, device),
                      token = Encrypt(hash, TokenJson("log-check.zip", NowMs()));
    auto answer = AskForUrl(deviceId, token);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    ASSERT_TRUE(Fetch(answer->body));
    const std::string signature = answer->body.substr(answer->body.find("signature=") + 10);
    // Lines are flushed per request; give the last one a moment.
    std::string log;
    // Polls for at most 100 times 20 ms, two seconds, and stops as soon as the download's line is
    // there. That line belongs to the last request, so the search below covers the whole exchange.
    for (int i = 0; i < 100 && log.find("GET /content/log-check.zip 200") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log = service->Log();
    }
    EXPECT_NE(log.find("GET /token/content/contentid/ 200"), std::string::npos) << log;
    // The status follows the path directly, which leaves no room for the query string with its
    // signature. The 3 is the size of the body "zip".
    EXPECT_NE(log.find("GET /content/log-check.zip 200 3 "), std::string::npos) << log;
    for (const std::string& secret :
         {key, service->salt(), service->secret(), deviceId, token, signature, device})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// The store is shared by the suite and this test expects exactly two lines in it, so another test
// of this suite that stored events would upset the count.
TEST_F(ContentServiceTest, StoresAnalyticsBatchesAndRefusesMalformedOnes) {
    const std::string batch = R"({"batchId":"b-1","events":[
        {"name":"ProductDownload","timestamp":1700000000000,"parameters":{"ModelName":"AT 3500","Count":1}},
        {"name":"ProcedureSteps","timestamp":1700000001000,"parameters":{}}]})";
    auto ok = Client().Post("/analytics/events", batch, "application/json");
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->status, 200) << ok->body;
    EXPECT_EQ(ok->body, R"({"stored":2})");
    std::string stored = service->StoredAnalytics();
    std::vector<nlohmann::json> lines;
    // Splits the store into lines, one JSON object for each event. Only text that ends in a line
    // break counts, so an unfinished last line would be missing from the count below.
    for (std::size_t at = 0, nl; (nl = stored.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(nlohmann::json::parse(stored.substr(at, nl - at)));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["name"], "ProductDownload");
    EXPECT_EQ(lines[0]["timestamp"], 1700000000000);
    EXPECT_EQ(lines[0]["parameters"]["ModelName"], "AT 3500");
    EXPECT_EQ(lines[0]["parameters"]["Count"], 1);
    // batchId belongs to the batch in the request but is stored with the event; receivedAt was not
    // sent at all, so the service adds it.
    EXPECT_EQ(lines[0]["batchId"], "b-1");
    EXPECT_TRUE(lines[1]["receivedAt"].is_number_integer());

    // Taken together the rows fix the accepted form: a non-empty array of events, each with a
    // non-empty name, an integer timestamp not below zero and a parameters object. Fractions and
    // arrays are refused as parameter values.
    const char* malformed[] = {
        "not json",
        "[]",
        R"({"events":[]})",
        R"({"events":{}})",
        R"({"events":[{"timestamp":1,"parameters":{}}]})",
        R"({"events":[{"name":"","timestamp":1,"parameters":{}}]})",
        R"({"events":[{"name":"A","timestamp":"1","parameters":{}}]})",
        R"({"events":[{"name":"A","timestamp":-1,"parameters":{}}]})",
        R"({"events":[{"name":"A","timestamp":1}]})",
        R"({"events":[{"name":"A","timestamp":1,"parameters":{"x":1.5}}]})",
        R"({"events":[{"name":"A","timestamp":1,"parameters":{"x":[1]}}]})",
        // A NUL byte no shared database's text can hold: refused, not a batch failing for good.
        R"({"events":[{"name":"A\u0000B","timestamp":1,"parameters":{}}]})",
        R"({"batchId":"b\u0000","events":[{"name":"A","timestamp":1,"parameters":{}}]})",
        // One bad event spoils the batch: nothing of it is stored.
        R"({"events":[{"name":"A","timestamp":1,"parameters":{}},{"name":"B"}]})",
    };
    for (const char* body : malformed) {
        SCOPED_TRACE(body);
        auto r = Client().Post("/analytics/events", body, "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400);
    }
    // Comparing the whole text with the earlier snapshot shows that no refused batch left even a
    // partial line behind.
    EXPECT_EQ(service->StoredAnalytics(), stored);
}

// Stopping ends the service, so this test starts one of its own instead of using the suite's. The
// exit code must be 0, and the log is read after the stop because the word "stopped" is written on
// the way out.
TEST(ContentServiceLifecycleTest, StopsCleanlyOnSigterm) {
    ServiceFixture service;
    ASSERT_TRUE(service.ok()) << service.error();
    httplib::Client c("127.0.0.1", service.port());
    auto r = c.Get("/healthz");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(service.Stop(), 0);
    EXPECT_NE(service.Log().find("stopped"), std::string::npos);
}

// The program is run directly, since the fixture would supply the settings. The root exists and
// port 0 lets the system choose a free one, which leaves the absent secrets as the reason for exit
// code 2; the message has to name the setting.
TEST(ContentServiceLifecycleTest, RefusesToStartWithoutItsSecrets) {
    testsupport::TempDir dir;
    std::string output;
    int rc = testsupport::Run({(testsupport::BinaryDir() / "service" / "fixlane-content-service").string(),
                               "--root", dir.str(), "--port", "0"},
                              &output);
    EXPECT_EQ(rc, 2);
    EXPECT_NE(output.find("tokenSalt"), std::string::npos) << output;
}

}  // namespace
