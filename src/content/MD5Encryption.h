#pragma once

#include <functional>
#include <string>

#include "engine/Task.h"
#include "kit/Singleton.h"

// Runs the content-token exchange: asks the token service for this device's key, then for a signed
// URL of one content file, proving the device and the file with two ciphertexts under
// MD5(device key + salt). The state is class-wide, so exchanges must not overlap: callers await one
// before starting the next.
class MD5Encryption : public Singleton<MD5Encryption> {
    FX_COMPONENT(MD5Encryption)

public:
    // Key material of the current exchange: the device key text followed by the salt; empty until
    // the first exchange.
    static inline std::string hash;
    // 14 printable ASCII characters shared with the content service; from the app's settings
    // ("tokenSalt", or FIXLANE_TOKEN_SALT). A secret: never logged.
    static inline std::string salt;
    // The last signed content URL received (a credential: never logged).
    static inline std::string presignedURL;

    // One exchange for the content file `keyName`; ends by calling `callback` with the signed URL.
    // Responses are not examined: a failed request yields its body (empty after a network error)
    // and the caller finds out when the download from that text fails.
    Task GetHash(std::string keyName, std::function<void(std::string)> callback);

    // AES-128-ECB with PKCS#7 padding of the UTF-8 bytes of `input`, keyed by MD5(hash), in
    // standard Base64 with padding.
    static std::string Encrypt(const std::string& input);

protected:
    void Awake() override;
};
