/*
 * Pins the hash, HMAC, AES, Base64, hex, random and comparison helpers to known answers and to
 * their rules for refusing input. Binary data travels in ordinary strings, so a zero byte is
 * content and lengths are given explicitly where one occurs. Expected values are written in hex
 * and turned into bytes by a local helper, or the result is encoded for comparison. Encryption
 * reports a bad key as an empty string, whereas decryption and Base64 decoding return a value that
 * tests false. The tests share no state and may run in any order.
 */
#include "codec/Crypto.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Each pair of digits becomes one byte, so "0f10" gives the bytes 15 and 16. An odd last digit is
// dropped, and a pair that does not start like a number makes stoi throw.
std::string FromHex(std::string_view hex) {
    std::string out;
    // Adding to the index instead of subtracting from the size keeps an empty input from wrapping
    // the unsigned length.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

TEST(CryptoTest, Md5MatchesRfc1321Suite) {
    struct Case {
        std::string in, hex;
    };
    // The lengths cross MD5's 64-byte block: 62 characters plus the marker byte and 8 length bytes
    // make 71, so the padding spills into a second block, and 80 characters fill more than one
    // block by themselves.
    const std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Crypto::Md5Hex(c.in), c.hex) << c.in;
        EXPECT_EQ(Crypto::Md5(c.in), FromHex(c.hex)) << c.in;
        EXPECT_EQ(Crypto::Md5(c.in).size(), 16u);
    }
    // Embedded NUL bytes are data, not terminators.
    EXPECT_NE(Crypto::Md5(std::string("a\0b", 3)), Crypto::Md5("a"));
}

TEST(CryptoTest, HmacSha256MatchesRfc4231) {
    struct Case {
        std::string key, data, hex;
    };
    // Keys fall on both sides of SHA-256's 64-byte block. HMAC pads the short ones with zeros and
    // hashes the 131-byte ones first, so both branches are exercised.
    const std::vector<Case> cases = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
         "to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) EXPECT_EQ(Crypto::HexEncode(Crypto::HmacSha256(c.key, c.data)), c.hex);
    // An empty key is legal for HMAC and must not crash.
    EXPECT_EQ(Crypto::HmacSha256("", "x").size(), 32u);
}

TEST(CryptoTest, Sha256KnownValue) {
    EXPECT_EQ(Crypto::HexEncode(Crypto::Sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CryptoTest, AesMatchesFips197AndSp80038aVectors) {
    // FIPS-197 appendix C.1.
    {
        std::string key = FromHex("000102030405060708090a0b0c0d0e0f");
        std::string plain = FromHex("00112233445566778899aabbccddeeff");
        std::string c = Crypto::Aes128EcbEncrypt(key, plain);
        ASSERT_EQ(c.size(), 32u);  // a whole block of PKCS#7 padding follows a full block
        // The published vector has no padding, so only the first 16 bytes can be compared with it.
        EXPECT_EQ(Crypto::HexEncode(c.substr(0, 16)), "69c4e0d86a7b0430d8cdb78070b4c55a");
        EXPECT_EQ(Crypto::Aes128EcbDecrypt(key, c), plain);
    }
    // SP 800-38A F.1.1 ECB-AES128: four blocks, each encrypted on its own.
    std::string key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    std::string plain = FromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    std::string c = Crypto::Aes128EcbEncrypt(key, plain);
    // The 64 bytes of plain text fill four blocks exactly, and the padding adds a fifth: 64 + 16 =
    // 80.
    ASSERT_EQ(c.size(), 80u);
    EXPECT_EQ(Crypto::HexEncode(c.substr(0, 64)),
              "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
              "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4");
    // The padding block is the encryption of sixteen 0x10 bytes.
    EXPECT_EQ(c.substr(64), Crypto::Aes128EcbEncrypt(key, "").substr(0, 16));
    EXPECT_EQ(Crypto::Aes128EcbDecrypt(key, c), plain);
}

TEST(CryptoTest, AesPaddingLengthsRoundTrip) {
    std::string key = "0123456789abcdef";
    // The range passes both 16 and 32, where the padding changes from one byte to a whole block.
    for (std::size_t n = 0; n <= 33; ++n) {
        std::string plain(n, 'x');
        std::string c = Crypto::Aes128EcbEncrypt(key, plain);
        // The division rounds down before one block is added: 15 gives 16, 16 gives 32 and 33
        // gives 48.
        EXPECT_EQ(c.size(), (n / 16 + 1) * 16) << n;
        EXPECT_EQ(Crypto::Aes128EcbDecrypt(key, c), plain) << n;
    }
}

TEST(CryptoTest, AesRejectsBadInput) {
    std::string key = "0123456789abcdef";
    std::string good = Crypto::Aes128EcbEncrypt(key, "hello world");
    // An empty string is unambiguous as a failure, since encrypting even an empty text yields 16
    // bytes.
    EXPECT_EQ(Crypto::Aes128EcbEncrypt("short", "x"), "");
    EXPECT_EQ(Crypto::Aes128EcbEncrypt(std::string(17, 'k'), "x"), "");
    // Decryption needs a separate failure state, because an empty plain text is a valid result.
    EXPECT_FALSE(Crypto::Aes128EcbDecrypt("short", good));
    EXPECT_FALSE(Crypto::Aes128EcbDecrypt(key, ""));
    // The valid ciphertext is one block: 11 characters and 5 padding bytes. One byte fewer or more
    // is no whole number of blocks.
    EXPECT_FALSE(Crypto::Aes128EcbDecrypt(key, good.substr(0, 15)));
    EXPECT_FALSE(Crypto::Aes128EcbDecrypt(key, good + "x"));
    // A block that decrypts to a last byte of 0 or > 16 is bad padding.
    std::string zeros = Crypto::Aes128EcbEncrypt(key, std::string(16, '\0')).substr(0, 16);
    // Cutting off the real padding block leaves the zeros as the last block, so a zero is read as
    // the padding length.
    EXPECT_FALSE(Crypto::Aes128EcbDecrypt(key, zeros));
    // Inconsistent padding bytes (…,0x01,0x02) are refused too.
    std::string block(14, 'a');
    block += "\x01\x02";
    std::string inconsistent = Crypto::Aes128EcbEncrypt(key, block).substr(0, 16);
    // The last byte promises two bytes of value 2, but the one before it is 1. Checking only the
    // last byte would let this through.
    EXPECT_FALSE(Crypto::Aes128EcbDecrypt(key, inconsistent));
}

TEST(CryptoTest, Base64MatchesRfc4648) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, enc] : cases) {
        EXPECT_EQ(Crypto::Base64Encode(plain), enc);
        auto decoded = Crypto::Base64Decode(enc);
        // This check must be fatal, because the next line dereferences the result.
        ASSERT_TRUE(decoded) << enc << ": " << decoded.ErrorText();
        EXPECT_EQ(*decoded, plain) << enc;
    }
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(char(i));
    std::string enc = Crypto::Base64Encode(all);
    // The 256 bytes encode to 344 symbols, far past the 76 at which MIME encoders break lines, so
    // inserted line breaks would show here.
    EXPECT_EQ(enc.find('\n'), std::string::npos);
    EXPECT_EQ(Crypto::Base64Decode(enc).ValueOr("refused"), all);
    // The 16 bits split into the values 62, 63 and 60, which reaches the two symbols that differ
    // in the URL-safe alphabet.
    EXPECT_EQ(Crypto::Base64Encode("\xfb\xff"), "+/8=");
}

TEST(CryptoTest, Base64DecodeIsStrict) {
    // The length is judged before the symbols: a trailing newline makes five characters and gets
    // this message, although a newline is no symbol either.
    const std::string length = "the length is not a multiple of 4";
    // In "Zh==" the h stands for 100001, of which only the top two bits belong to the byte. The
    // canonical "Zg==" has zeros in the other four.
    const std::string leftover = "the last symbol has bits set past the end";
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"Zg", length},                                             // no padding
        {"Zg=", length},                                            // short padding
        {"Zm9vY", length},                                          // length not a multiple of 4
        {"Z===", "no Base64 symbol at offset 1"},                   // too much padding
        {"====", "no Base64 symbol at offset 0"},                   // nothing but padding
        {"Zg==Zg==", "no Base64 symbol at offset 2"},               // padding in the middle
        {"Zm=v", "no Base64 symbol at offset 2"},                   // '=' inside a group
        {"Zh==", leftover},                                         // leftover bits set (non-canonical)
        {"Zm9=", leftover},                                         // leftover bits set with one '='
        {"Zm9v\n", length},                                         // trailing newline
        {" Zm9v", length},                                          // leading space
        {"Zm 9", "no Base64 symbol at offset 2"},                   // inner space
        {"Zm9-", "no Base64 symbol at offset 3"},                   // URL-safe alphabet
        {"Zm9_", "no Base64 symbol at offset 3"},                   // URL-safe alphabet
        {"Zm9*", "no Base64 symbol at offset 3"},                   // not in any alphabet
        {std::string("Zm9\0", 4), "no Base64 symbol at offset 3"},  // NUL
        {"Zm9\xc3", "no Base64 symbol at offset 3"},                // high byte
    };
    for (const auto& [text, reason] : bad) {
        SCOPED_TRACE('"' + text + '"');
        auto decoded = Crypto::Base64Decode(text);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.ErrorText(), reason);
    }
}

TEST(CryptoTest, RandomEqualityAndHex) {
    EXPECT_EQ(Crypto::RandomBytes(0), "");
    std::string a = Crypto::RandomBytes(32), b = Crypto::RandomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    // Two honest draws of 32 bytes agree with a chance of 1 in 2 to the 256, so equality means the
    // generator repeats itself.
    EXPECT_NE(a, b);

    EXPECT_TRUE(Crypto::ConstantTimeEquals("", ""));
    EXPECT_TRUE(Crypto::ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(Crypto::ConstantTimeEquals("abc", "abd"));
    // Strings of different length are unequal even when one is the start of the other.
    EXPECT_FALSE(Crypto::ConstantTimeEquals("abc", "ab"));
    EXPECT_FALSE(Crypto::ConstantTimeEquals("", "a"));

    // The length is given because the first byte is zero. Bytes below 16 must keep their leading
    // zero, or the text could not be split into pairs again.
    EXPECT_EQ(Crypto::HexEncode(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
    EXPECT_EQ(Crypto::HexEncode(""), "");
}

// Ids name queued files and requests: always 32 lowercase hex digits, and never the same twice.
TEST(CryptoTest, RandomIdsAreThirtyTwoHexDigitsAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = Crypto::RandomId();
        ASSERT_EQ(id.size(), 32u) << id;
        ASSERT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        seen.insert(id);
    }
    // The set drops duplicates, so a single repeated id would leave it short of 1000.
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
