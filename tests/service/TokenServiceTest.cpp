/*
 * Tests the token service by direct calls, without a network. The exchange runs from a device's
 * key, through an AES key derived from it and the salt, to an encrypted device identifier and
 * token, which are answered with a signed URL; the signature check closes the circle. The current
 * time is an argument of the calls that depend on it, so limits are tested to the exact unit
 * without waiting. Signing and checking URLs count in seconds, while the token exchange counts in
 * milliseconds.
 */
#include "service/TokenService.h"

#include <gtest/gtest.h>

#include <set>

#include "codec/Crypto.h"

namespace {

// The settings are, in order, the salt, the secret, a token window of 300 seconds, a URL lifetime
// of 900 seconds and the address that goes before file names. The function given second tells
// which content files exist.
TokenService MakeService() {
    return TokenService(
        {"abcdefghijklmn", "0123456789abcdef0123", 300, 900, "http://cdn.example/c/"},
        [](const std::string& n) { return n == "A-Model_1.corvex" || n == "with space.json"; });
}

// Encrypts as a client does. The hash argument is the device key followed by the salt, not yet a
// digest: MD5 turns it into the 16 bytes that AES-128 needs.
std::string Encrypt(const std::string& hash, const std::string& text) {
    return Crypto::Base64Encode(Crypto::Aes128EcbEncrypt(Crypto::Md5(hash), text));
}

// Accepted names may hold spaces and UTF-8 text. Refused are separators of both kinds, a leading
// dot, two dots in a row and control characters.
TEST(TokenServiceTest, ContentFileNamesArePlainNames) {
    for (const char* good : {"A-Model_1.corvex", "Ardrel Desktop_AT3500_2.zip", "x.json", "caf\xc3\xa9.zip"})
        EXPECT_TRUE(TokenService::IsContentFileName(good)) << good;
    for (const char* bad :
         {"", ".", "..", "../x.zip", "a/b.zip", "a\\b.zip", ".hidden", "a..b", "x\n.zip", "/etc/passwd"})
        EXPECT_FALSE(TokenService::IsContentFileName(bad)) << bad;
    // The explicit length keeps the zero byte in the string, where a plain literal would end. The
    // next name is made of allowed letters and fails by its length of 256 alone.
    EXPECT_FALSE(TokenService::IsContentFileName(std::string("a\0b", 3)));
    EXPECT_FALSE(TokenService::IsContentFileName(std::string(256, 'a')));
}

// Equal settings must give equal keys, so that one instance can answer for another. Devices share
// a limited number of slots, so some of the 64 may have the same key; asking for more than 40
// different ones checks the spread without forbidding collisions.
TEST(TokenServiceTest, DeviceKeysAreStableAcrossInstancesAndSpreadOverSlots) {
    auto a = MakeService(), b = MakeService();
    EXPECT_EQ(a.DeviceKey("device-1"), b.DeviceKey("device-1"));
    std::set<std::string> keys;
    for (int i = 0; i < 64; ++i) keys.insert(a.DeviceKey("device-" + std::to_string(i)));
    EXPECT_GT(keys.size(), 40u);
    // Another secret gives other keys.
    TokenService other({"abcdefghijklmn", "another-secret-456789", 300, 900, "http://x/"}, nullptr);
    EXPECT_NE(other.DeviceKey("device-1"), a.DeviceKey("device-1"));
}

TEST(TokenServiceTest, SignedUrlsCarryTheEncodedNameAndCheckOut) {
    auto s = MakeService();
    const std::int64_t now = 1'700'000'000;
    std::string url = s.SignedUrl("with space.json", now);
    // The expiry is 1700000000 + 900 = 1700000900. The space is encoded in the URL only: the
    // signature is checked against the plain name.
    const std::string prefix = "http://cdn.example/c/with%20space.json?expires=1700000900&signature=";
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    std::string sig = url.substr(prefix.size());
    EXPECT_EQ(s.CheckSignature("with space.json", "1700000900", sig, now), TokenService::UrlCheck::Valid);
    EXPECT_EQ(s.CheckSignature("with space.json", "1700000900", sig, now + 900),
              TokenService::UrlCheck::Valid);
    // The expiry second itself still counts as valid. One second later the answer is Expired, not
    // Invalid, because the signature still fits.
    EXPECT_EQ(s.CheckSignature("with space.json", "1700000900", sig, now + 901),
              TokenService::UrlCheck::Expired);
    // The signature covers both the name and the expiry, so changing either one, or leaving a part
    // empty, makes it invalid.
    EXPECT_EQ(s.CheckSignature("other.json", "1700000900", sig, now), TokenService::UrlCheck::Invalid);
    EXPECT_EQ(s.CheckSignature("with space.json", "1700009999", sig, now), TokenService::UrlCheck::Invalid);
    EXPECT_EQ(s.CheckSignature("with space.json", "", sig, now), TokenService::UrlCheck::Invalid);
    EXPECT_EQ(s.CheckSignature("with space.json", "1700000900", "", now), TokenService::UrlCheck::Invalid);
}

TEST(TokenServiceTest, AcceptsTheAppsTokenAndOnlyThat) {
    auto s = MakeService();
    const std::int64_t now = 1'700'000'000'000;
    const std::string device = "device-under-test";
    // The text added here must equal the salt in MakeService, or the service derives another AES
    // key and cannot read the request.
    const std::string hash = s.DeviceKey(device) + "abcdefghijklmn";
    auto answer =
        s.ContentUrl(Encrypt(hash, device),
                     Encrypt(hash, R"({"key_name":"A-Model_1.corvex","time":"1700000000000"})"), now);
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.body.rfind("http://cdn.example/c/A-Model_1.corvex?expires=1700000900&signature=", 0),
              0u);

    struct Case {
        const char* what;
        std::string token;
        int status;
    };
    // Malformed tokens give 400, a time outside the window 403 and a file that does not exist 404.
    // The window reaches 300000 milliseconds to either side: 1700000000000 - 300000 =
    // 1699999700000, so 1699999699999 is one too old, and 1700000300001 is one too new. A name
    // with a path in it counts as malformed and is not treated as an unknown file.
    const Case cases[] = {
        {"time as a number", R"({"key_name":"A-Model_1.corvex","time":1700000000000})", 400},
        {"time not digits", R"({"key_name":"A-Model_1.corvex","time":"17e11"})", 400},
        {"missing time", R"({"key_name":"A-Model_1.corvex"})", 400},
        {"extra member", R"({"key_name":"A-Model_1.corvex","time":"1700000000000","x":1})", 400},
        {"too old", R"({"key_name":"A-Model_1.corvex","time":"1699999699999"})", 403},
        {"too new", R"({"key_name":"A-Model_1.corvex","time":"1700000300001"})", 403},
        {"unknown file", R"({"key_name":"A-Model_2.corvex","time":"1700000000000"})", 404},
        {"traversal", R"({"key_name":"../bucket/ProductsData_v1.5.4.json","time":"1700000000000"})", 400},
        {"not JSON", "key_name=A-Model_1.corvex", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(s.ContentUrl(Encrypt(hash, device), Encrypt(hash, c.token), now).status, c.status);
    }
    // The window's edges are inside.
    EXPECT_EQ(s.ContentUrl(Encrypt(hash, device),
                           Encrypt(hash, R"({"key_name":"A-Model_1.corvex","time":"1699999700000"})"), now)
                  .status,
              200);
}

TEST(TokenServiceTest, EveryGenuineExchangeIsAccepted) {
    // A wrong slot key now and then decrypts device_id to something that looks like a device of that
    // slot; such a stray match must not end the search before the device's own slot is tried.
    auto s = MakeService();
    const std::int64_t now = 1'700'000'000'000;
    const std::string token = R"({"key_name":"A-Model_1.corvex","time":"1700000000000"})";
    int refused = 0;
    for (int i = 0; i < 4000; ++i) {
        // The digest of a numbered text gives 32 hex digits that look random yet are the same in
        // each run, so a refusal can be reproduced.
        const std::string device = Crypto::HexEncode(Crypto::Md5("device " + std::to_string(i)));
        const std::string hash = s.DeviceKey(device) + "abcdefghijklmn";
        if (s.ContentUrl(Encrypt(hash, device), Encrypt(hash, token), now).status != 200) ++refused;
    }
    EXPECT_EQ(refused, 0);
}

TEST(TokenServiceTest, DeviceIdentifiersAreText) {
    for (const char* good : {"0123456789abcdef0123456789abcdef", "device-1", "Ger\xc3\xa4t \xe2\x9c\x93"})
        EXPECT_TRUE(TokenService::IsDeviceIdentifier(good)) << good;
    // Strings rather than char pointers, since one entry holds a zero byte. The byte c3 begins a
    // UTF-8 sequence that never continues, c0 80 is an overlong form of zero, and ff and fe do not
    // occur in UTF-8 at all.
    for (std::string bad :
         {std::string(), std::string("a\nb"), std::string("\x7f"), std::string("\xc3"),
          std::string("\xc0\x80"), std::string("\xff\xfe"), std::string(1025, 'a'), std::string("a\0b", 3)})
        EXPECT_FALSE(TokenService::IsDeviceIdentifier(bad));
}

}  // namespace
