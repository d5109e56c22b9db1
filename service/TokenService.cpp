/*
 * Judges encrypted content requests, answers them with URLs that expire, and checks such URLs when
 * they come back. The constructor derives three sub-keys from one secret and fills the per-slot
 * key tables; the const methods then only read them. ContentUrl searches the slots for a key that
 * opens both headers, JudgeToken checks the token's time and file name, and SignedUrl builds the
 * answer. SignedUrl and CheckSignature share Signature, so a change to its input voids URLs
 * already handed out.
 */
#include "service/TokenService.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "codec/Crypto.h"

namespace {

// Longest header value we try to decrypt; the app's are well under a kilobyte.
constexpr std::size_t kMaxCipherBytes = 4096;

// Swaps the two characters that have a meaning in URLs and drops the padding, so the signature
// needs no escaping in a query. A 32-byte MAC gives 44 Base64 characters ending in one '=', so 43
// remain.
std::string Base64Url(std::string_view bytes) {
    std::string s = Crypto::Base64Encode(bytes);
    for (char& c : s) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    while (!s.empty() && s.back() == '=') s.pop_back();
    return s;
}

std::string PercentEncode(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned, since a negative char would make c >> 4 a negative index into kHex. The
    // UTF-8 bytes C3 A9 become "%C3%A9".
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// Refuses signs, spaces and empty text before the callers run from_chars, whose error result they
// do not look at.
bool AllDigits(std::string_view s, std::size_t maxLen) {
    return !s.empty() && s.size() <= maxLen &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};

// Quick test of a candidate key: decrypts only the last block (ECB blocks stand alone) and checks its
// PKCS#7 padding. Wrong keys pass about one time in 256; the caller then decrypts in full.
bool LastBlockPaddingFits(const std::string& key16, const std::string& cipher) {
    // The cipher is fetched once and shared by all threads; the context holds the state of a
    // running decryption, so each thread has its own and reuses it.
    static EVP_CIPHER* aes = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    thread_local std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!aes || !ctx) return true;  // let the full decryption decide
    // The cipher text must hold at least 16 bytes, or this pointer would fall before its start;
    // ContentUrl checks that first.
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.data() + cipher.size() - 16);
    unsigned char out[32];
    int n = 0;
    if (EVP_DecryptInit_ex2(ctx.get(), aes, reinterpret_cast<const unsigned char*>(key16.data()), nullptr,
                            nullptr) != 1)
        return true;
    // With padding on, OpenSSL would hold the last block back until the final call, and n would be
    // 0 instead of 16.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    if (EVP_DecryptUpdate(ctx.get(), out, &n, in, 16) != 1 || n != 16) return true;
    // The last byte gives the padding length: 03 is right only if the two bytes before it are 03
    // as well, and 16 means the whole block is padding.
    unsigned pad = out[15];
    if (pad < 1 || pad > 16) return false;
    for (unsigned i = 16 - pad; i < 16; ++i)
        if (out[i] != pad) return false;
    return true;
}

}  // namespace

TokenService::TokenService(Config config, ContentExists exists)
    : config_(std::move(config)), exists_(std::move(exists)) {
    // SignedUrl appends the file name directly, so the slash has to be there.
    if (config_.contentBaseUrl.empty() || config_.contentBaseUrl.back() != '/') config_.contentBaseUrl += '/';
    // The labels keep the three keys apart although they share one secret. Replicas must use the
    // same labels: another one would move devices to other slots, change their keys or void signed
    // URLs.
    slotKey_ = Crypto::HmacSha256(config_.serviceSecret, "fixlane device slot");
    deviceKeyKey_ = Crypto::HmacSha256(config_.serviceSecret, "fixlane device key");
    urlKey_ = Crypto::HmacSha256(config_.serviceSecret, "fixlane content url");
    for (int i = 0; i < kDeviceSlots; ++i) {
        // The MD5 runs over the Base64 text followed by the salt, not over the raw HMAC bytes,
        // because that text is what the app receives as its key.
        slotDeviceKey_[i] =
            Crypto::Base64Encode(Crypto::HmacSha256(deviceKeyKey_, "slot " + std::to_string(i)));
        slotAesKey_[i] = Crypto::Md5(slotDeviceKey_[i] + config_.tokenSalt);
    }
}

int TokenService::SlotOf(std::string_view deviceIdentifier) const {
    std::string mac = Crypto::HmacSha256(slotKey_, deviceIdentifier);
    // The cast keeps the slot from going negative. With 256 slots a first byte of 0xA7 gives slot
    // 167; more than 256 slots would leave the upper ones empty, as one byte cannot reach them.
    return static_cast<unsigned char>(mac[0]) % kDeviceSlots;
}

// Nothing is recorded here. ContentUrl finds the same key again only if the app later encrypts
// this very text as its `device_id`.
std::string TokenService::DeviceKey(std::string_view deviceToken) const {
    return slotDeviceKey_[SlotOf(deviceToken)];
}

bool TokenService::IsDeviceIdentifier(std::string_view text) {
    // A device identifier is text: well-formed UTF-8 without control characters. Garbage from a
    // wrong key almost never is, which keeps the slot search from stopping at a stray match.
    if (text.empty() || text.size() > 1024) return false;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F) return false;
            ++i;
            continue;
        }
        // The top bits of the lead byte give the sequence length; 0 marks a stray continuation
        // byte or an impossible lead.
        std::size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        // C0 and C1 could only begin overlong forms of ASCII, and leads above F4 lie beyond
        // U+10FFFF. The length test keeps the loop below from reading past the end.
        if (n == 0 || b == 0xC0 || b == 0xC1 || b > 0xF4 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

TokenService::Answer TokenService::ContentUrl(std::string_view deviceIdHeader, std::string_view tokenHeader,
                                              std::int64_t nowMs) const {
    if (deviceIdHeader.empty() || tokenHeader.empty()) return {400, "missing device_id or token header"};
    auto deviceCipher = Crypto::Base64Decode(deviceIdHeader);
    auto tokenCipher = Crypto::Base64Decode(tokenHeader);
    if (!deviceCipher || !tokenCipher) return {400, "device_id and token must be Base64"};
    // Whole blocks are what LastBlockPaddingFits relies on, and the size cap bounds the work of
    // trying up to 256 keys on one request.
    auto blocks = [](const std::string& c) {
        return !c.empty() && c.size() % 16 == 0 && c.size() <= kMaxCipherBytes;
    };
    if (!blocks(*deviceCipher) || !blocks(*tokenCipher))
        return {400, "device_id and token must be AES blocks"};

    // The slot whose key makes `device_id` an identifier of that very slot, and under which the
    // token decrypts to JSON. A wrong key passes the first test about once in 65536 tries, so a
    // token that fails sends the search on rather than ending it.
    bool deviceFound = false;
    for (int slot = 0; slot < kDeviceSlots; ++slot) {
        const std::string& key = slotAesKey_[slot];
        if (!LastBlockPaddingFits(key, *deviceCipher)) continue;
        auto device = Crypto::Aes128EcbDecrypt(key, *deviceCipher);
        // If the key of slot 12 yields a text that hashes to slot 40, the match is accidental and
        // the search goes on.
        if (!device || !IsDeviceIdentifier(*device) || SlotOf(*device) != slot) continue;
        // Does not end the search; it only selects the reason given in the final 403.
        deviceFound = true;
        if (!LastBlockPaddingFits(key, *tokenCipher)) continue;
        auto tokenText = Crypto::Aes128EcbDecrypt(key, *tokenCipher);
        if (!tokenText) continue;
        // The last argument turns exceptions off, so malformed text comes back as a discarded
        // value.
        auto token = nlohmann::json::parse(*tokenText, nullptr, false);
        if (token.is_discarded()) {
            // Text that is not JSON was made with this key by a client that got the format wrong;
            // bytes that are not even text mean another key (a stray padding match).
            if (IsDeviceIdentifier(*tokenText)) return {400, "token is not JSON"};
            continue;
        }
        return JudgeToken(token, nowMs);
    }
    if (deviceFound) return {403, "token was not made with this device's key"};
    return {403, "device not recognised"};
}

TokenService::Answer TokenService::JudgeToken(const nlohmann::json& token, std::int64_t nowMs) const {
    // Two members that include both names leave no room for others. The contains tests must come
    // first, because operator[] on a const object needs the key to exist.
    if (!token.is_object() || token.size() != 2 || !token.contains("key_name") || !token.contains("time") ||
        !token["key_name"].is_string() || !token["time"].is_string())
        return {400, "token must hold key_name and time as strings"};
    const std::string& timeText = token["time"].get_ref<const std::string&>();
    // 18 digits always fit a signed 64-bit integer.
    if (!AllDigits(timeText, 18)) return {400, "token time must be decimal digits"};
    std::int64_t time = 0;
    std::from_chars(timeText.data(), timeText.data() + timeText.size(), time);
    // Token times are in milliseconds, the setting in seconds: 300 allows 300000 ms to either
    // side, both ends included.
    const std::int64_t window = config_.tokenWindowSeconds * 1000;
    if (time < nowMs - window || time > nowMs + window) return {403, "token time outside the allowed window"};

    const std::string& name = token["key_name"].get_ref<const std::string&>();
    if (!IsContentFileName(name)) return {400, "key_name is not a content file name"};
    // Runs after the name check, so the callback sees only plain file names. Without a callback no
    // file counts as existing.
    if (!exists_ || !exists_(name)) return {404, "no such content file"};
    return {200, SignedUrl(name, nowMs / 1000)};
}

std::string TokenService::Signature(std::string_view fileName, std::string_view expires) const {
    std::string data(fileName);
    // The newline keeps name and expiry apart: without it "a1" with "2" would sign the same bytes
    // as "a" with "12". IsContentFileName refuses names that contain one.
    data.push_back('\n');
    data.append(expires);
    return Base64Url(Crypto::HmacSha256(urlKey_, data));
}

// The signature covers the raw name while the URL carries the encoded one, so CheckSignature must
// be given the decoded name. With a lifetime of 900, a URL made at second 1000 carries
// expires=1900.
std::string TokenService::SignedUrl(std::string_view fileName, std::int64_t nowSeconds) const {
    std::string expires = std::to_string(nowSeconds + config_.urlLifetimeSeconds);
    return config_.contentBaseUrl + PercentEncode(fileName) + "?expires=" + expires +
           "&signature=" + Signature(fileName, expires);
}

TokenService::UrlCheck TokenService::CheckSignature(std::string_view fileName, std::string_view expires,
                                                    std::string_view signature,
                                                    std::int64_t nowSeconds) const {
    if (!AllDigits(expires, 18) || signature.empty()) return UrlCheck::Invalid;
    // Compared before the expiry is read, so Expired is answered only for a URL whose signature is
    // right. Constant time hides how many leading characters matched.
    if (!Crypto::ConstantTimeEquals(Signature(fileName, expires), signature)) return UrlCheck::Invalid;
    std::int64_t e = 0;
    std::from_chars(expires.data(), expires.data() + expires.size(), e);
    // The expiry second itself still counts: expires=1900 is valid at 1900 and expired at 1901.
    return nowSeconds > e ? UrlCheck::Expired : UrlCheck::Valid;
}

bool TokenService::IsContentFileName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '.') return false;
    // Refuses two dots in a row anywhere, so "a..b.png" fails too.
    if (name.find("..") != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Unsigned, so the bytes of UTF-8 names pass; as negative chars they would count as below
        // 0x20.
        unsigned char u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7F;
    });
}
