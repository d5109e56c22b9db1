/*
 * Hashing, AES, keyed hashes and random bytes are handed to OpenSSL, while Base64 and hex are
 * worked out here by bit shifts. The one-shot digests share one helper and both AES directions
 * share another, so their error handling sits in one place; file hashing runs its own loop to keep
 * memory use fixed. The functions keep no state between calls.
 */
#include "codec/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Deleters for unique_ptr, so each early return below still releases what OpenSSL allocated.
struct MdFree {
    void operator()(EVP_MD* p) const { EVP_MD_free(p); }
};
struct CipherFree {
    void operator()(EVP_CIPHER* p) const { EVP_CIPHER_free(p); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};

const unsigned char* Bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Looks the algorithm up by name and hashes in one call. The buffer fits the largest digest and
// len cuts it to the real size; a failure gives an empty string, which no real digest is.
std::string Digest(const char* name, std::string_view bytes) {
    std::unique_ptr<EVP_MD, MdFree> md(EVP_MD_fetch(nullptr, name, nullptr));
    if (!md) return {};
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, md.get(), nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(out.data()), len);
}

// Runs AES-128-ECB one way over the whole input. None on any EVP failure (bad padding included).
std::optional<std::string> AesEcb(bool encrypt, std::string_view key16, std::string_view in) {
    // OpenSSL reads 16 key bytes from a bare pointer, so the length has to be checked here. The
    // input limit keeps its size, plus the padding block, within the int lengths EVP works with.
    if (key16.size() != 16 || in.size() > static_cast<std::size_t>(INT_MAX) - 32) return std::nullopt;
    std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr));
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx) return std::nullopt;
    if (EVP_CipherInit_ex2(ctx.get(), cipher.get(), Bytes(key16), nullptr, encrypt ? 1 : 0, nullptr) != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes, so a 16-byte plain text needs 32; the spare block covers that
    // worst case.
    std::string out(in.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &n1, Bytes(in), static_cast<int>(in.size())) != 1) return std::nullopt;
    // Writes the last block behind the n1 bytes already produced. When decrypting, this is also
    // where the padding is checked, so output from the update alone must not be returned.
    if (EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1) return std::nullopt;
    out.resize(static_cast<std::size_t>(n1) + static_cast<std::size_t>(n2));
    return out;
}

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Non-canonical text: the last symbol before the padding carries bits past the end.
constexpr const char* kLeftoverBits = "the last symbol has bits set past the end";

// Gives the symbol's 6-bit value, or -1 for anything else, '=' included; the decoder relies on
// that to refuse misplaced padding.
int B64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Crypto::Md5(std::string_view bytes) {
    return Digest("MD5", bytes);
}

std::string Crypto::Md5Hex(std::string_view bytes) {
    return HexEncode(Md5(bytes));
}

std::string Crypto::Sha256(std::string_view bytes) {
    return Digest("SHA256", bytes);
}

// The length is cleared before the file is opened and grows only after a piece is hashed, so on
// failure it counts the bytes that went into the digest.
std::optional<std::string> Crypto::Sha256OfFile(const std::string& file, std::uint64_t* length) {
    if (length) *length = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last, short read sets the stream's fail state but still delivers bytes, so the count
        // decides whether there is something to hash, not the stream's state.
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(got)) != 1)
            return std::nullopt;
        if (length) *length += static_cast<std::uint64_t>(got);
    }
    // Reaching the end is normal; only a real read error refuses the digest here.
    if (in.bad()) return std::nullopt;
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out.data()), len);
}

std::string Crypto::Aes128EcbEncrypt(std::string_view key16, std::string_view plain) {
    return AesEcb(true, key16, plain).value_or(std::string());
}

std::optional<std::string> Crypto::Aes128EcbDecrypt(std::string_view key16, std::string_view cipher) {
    if (cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
    return AesEcb(false, key16, cipher);
}

std::string Crypto::Base64Encode(std::string_view bytes) {
    // Written by hand rather than with EVP_EncodeBlock: it takes an int length and this stays
    // exact for any size without a temporary buffer.
    std::string out;
    // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The cast to an unsigned byte stops values from 0x80 up from sign-extending over their
        // neighbours. "Man" packs to 0x4D616E, which splits into 19, 22, 5, 46: "TWFu".
        std::uint32_t v = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                          (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        out.push_back(kB64[(v >> 18) & 63]);
        out.push_back(kB64[(v >> 12) & 63]);
        out.push_back(kB64[(v >> 6) & 63]);
        out.push_back(kB64[v & 63]);
    }
    std::size_t rest = bytes.size() - i;
    // A lone byte fills two symbols, the second with four zero bits at its end: "M" gives 19 and
    // 16, so "TQ==".
    if (rest == 1) {
        std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        out.push_back(kB64[(v >> 18) & 63]);
        out.push_back(kB64[(v >> 12) & 63]);
        out += "==";
    } else if (rest == 2) {
        std::uint32_t v =
            (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8);
        out.push_back(kB64[(v >> 18) & 63]);
        out.push_back(kB64[(v >> 12) & 63]);
        out.push_back(kB64[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

Result<std::string> Crypto::Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return Fail("the length is not a multiple of 4");
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // Padding is counted in the final group only; an '=' anywhere earlier goes to B64Value and
        // is refused.
        const bool last = i + 4 == text.size();
        int pad = 0;
        if (last) {
            if (text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
        }
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            // A padded place counts as zero, so v holds 24 bits in every group and the byte shifts
            // below stay the same.
            int d = 0;
            if (k < 4 - pad) {
                d = B64Value(text[i + k]);
                // A bad symbol, or '=' where data belongs.
                if (d < 0) return Fail("no Base64 symbol at offset " + std::to_string(i + k));
            }
            v = (v << 6) | std::uint32_t(d);
        }
        out.push_back(char((v >> 16) & 0xFF));
        if (pad == 2) {
            // "TQ==" gives 0x4D0000 and passes as "M"; "TR==" gives 0x4D1000 and is refused, so
            // two texts cannot decode to the same byte.
            if (v & 0xFFFF) return Fail(kLeftoverBits);
            break;
        }
        out.push_back(char((v >> 8) & 0xFF));
        if (pad == 1) {
            if (v & 0xFF) return Fail(kLeftoverBits);
            break;
        }
        out.push_back(char(v & 0xFF));
    }
    return out;
}

std::string Crypto::HmacSha256(std::string_view key, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int len = 0;
    // An empty key still needs a valid pointer for HMAC().
    static const unsigned char kEmpty = 0;
    const unsigned char* k = key.empty() ? &kEmpty : Bytes(key);
    // HMAC() takes the key length as an int, so a longer key is refused with an empty result
    // instead of being cut by the cast.
    if (key.size() > static_cast<std::size_t>(INT_MAX)) return {};
    if (!HMAC(EVP_sha256(), k, static_cast<int>(key.size()), Bytes(data), data.size(), out.data(), &len))
        return {};
    return std::string(reinterpret_cast<const char*>(out.data()), len);
}

std::string Crypto::RandomBytes(std::size_t n) {
    std::string out(n, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    // RAND_bytes takes an int count, so large requests are filled in pieces of at most 1 << 20
    // bytes; for zero bytes the loop never runs.
    for (std::size_t done = 0; done < n;) {
        int chunk = static_cast<int>(std::min<std::size_t>(n - done, 1u << 20));
        if (RAND_bytes(p + done, chunk) != 1) std::abort();
        done += static_cast<std::size_t>(chunk);
    }
    return out;
}

std::string Crypto::RandomId() {
    return HexEncode(RandomBytes(16));
}

bool Crypto::ConstantTimeEquals(std::string_view a, std::string_view b) {
    // Different lengths return at once, so only the contents are shielded from timing.
    // CRYPTO_memcmp reads to the end whatever differs, which an ordinary memcmp need not do.
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Crypto::HexEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Reading each byte as unsigned keeps c >> 4 within 0 to 15, as the table index needs: 0xAF
    // gives "af".
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}
