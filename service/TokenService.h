#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

// The token service and the URL signer, both stateless so any number of replicas (or a CDN edge that
// knows the secret) agree without sharing anything but their settings.
//
// Device keys. The app encrypts both headers of its content request under MD5(device key + salt)
// and sends nothing else that names the device, so a key the server could only look up by device
// would need stored state. Instead every device falls into one of kDeviceSlots slots (an HMAC of its
// identifier) and gets that slot's key (an HMAC of the slot number). To read a request the server
// tries the slot keys, keeps the one under which `device_id` decrypts to an identifier that belongs
// to that very slot, and requires the token to decrypt under the same key: a token made with the key
// of another device is refused unless both devices share a slot.
//
// Signed URLs: contentBaseUrl + percent-encoded file name + "?expires=" + unix seconds +
// "&signature=" + unpadded base64url of HMAC-SHA-256 over the file name and the expiry.
class TokenService {
public:
    static constexpr int kDeviceSlots = 256;

    struct Config {
        std::string tokenSalt;
        std::string serviceSecret;
        std::int64_t tokenWindowSeconds = 300;
        std::int64_t urlLifetimeSeconds = 900;
        std::string contentBaseUrl;  // ends with '/'
    };
    // Whether a (syntactically valid) content file name exists.
    using ContentExists = std::function<bool(const std::string&)>;

    TokenService(Config config, ContentExists exists);

    // The text answered to "public/publickey/" for this device token.
    std::string DeviceKey(std::string_view deviceToken) const;

    struct Answer {
        int status = 0;
        std::string body;  // the signed URL on 200, a short reason otherwise
    };
    // Judges the "device_id" and "token" headers of a content request at server time `nowMs`.
    Answer ContentUrl(std::string_view deviceIdHeader, std::string_view tokenHeader,
                      std::int64_t nowMs) const;

    std::string SignedUrl(std::string_view fileName, std::int64_t nowSeconds) const;

    enum class UrlCheck { Valid, Expired, Invalid };
    UrlCheck CheckSignature(std::string_view fileName, std::string_view expires, std::string_view signature,
                            std::int64_t nowSeconds) const;

    // A plain file name: no separators, no "..", no control characters, not hidden.
    static bool IsContentFileName(std::string_view name);

    // Well-formed UTF-8 text without control characters, at most 1 KiB.
    static bool IsDeviceIdentifier(std::string_view text);

    // Slot of a device identifier (exposed so tests can pick devices in different slots).
    int SlotOf(std::string_view deviceIdentifier) const;

private:
    std::string Signature(std::string_view fileName, std::string_view expires) const;
    // Judges a token that decrypted to JSON under the device's key.
    Answer JudgeToken(const nlohmann::json& token, std::int64_t nowMs) const;

    Config config_;
    ContentExists exists_;
    std::string slotKey_;  // derived sub-keys, one per purpose
    std::string deviceKeyKey_;
    std::string urlKey_;
    std::array<std::string, kDeviceSlots> slotDeviceKey_;  // the device key text of each slot
    std::array<std::string, kDeviceSlots> slotAesKey_;     // MD5(device key + salt)
};
