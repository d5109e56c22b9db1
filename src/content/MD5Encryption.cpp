#include "content/MD5Encryption.h"

#include <algorithm>

#include "codec/Crypto.h"
#include "content/DataStat.h"
#include "core/Debug.h"
#include "device/Device.h"
#include "kit/AppSettings.h"
#include "kit/TransferTimeouts.h"
#include "net/WebRequest.h"

void MD5Encryption::Awake() {
    Singleton<MD5Encryption>::Awake();
    if (!IsRegistered()) return;
    salt = AppSettings::TokenSalt();
    const bool wellFormed = salt.size() == 14 && std::all_of(salt.begin(), salt.end(),
                                                             [](char c) { return c >= 0x20 && c <= 0x7E; });
    // Says what is wrong, never what the value is.
    if (!wellFormed)
        Debug::LogError("The token salt setting (tokenSalt) is not 14 printable ASCII characters.");
}

Task MD5Encryption::GetHash(std::string keyName, std::function<void(std::string)> callback) {
    const std::string base = AppSettings::TokenServiceUrl();
    const std::string device = SystemInfo::deviceUniqueIdentifier();

    auto keyRequest = WebRequest::Get(base + "public/publickey/");
    keyRequest->SetRequestHeader("device_token", device);
    co_await TransferTimeouts::Send(keyRequest);
    // Must be set before the headers below are built, since Encrypt reads `hash`.
    hash = keyRequest->text() + salt;

    const std::string token = DataStat::SaveToString(keyName);
    auto urlRequest = WebRequest::Get(base + "content/contentid/");
    urlRequest->SetRequestHeader("device_id", Encrypt(device));
    urlRequest->SetRequestHeader("token", Encrypt(token));
    co_await TransferTimeouts::Send(urlRequest);
    presignedURL = urlRequest->text();
    if (callback) callback(presignedURL);
}

std::string MD5Encryption::Encrypt(const std::string& input) {
    // MD5 gives 16 bytes for a `hash` of any length, exactly the key size of AES-128. Base64 turns
    // the cipher bytes into text that fits a header.
    return Crypto::Base64Encode(Crypto::Aes128EcbEncrypt(Crypto::Md5(hash), input));
}
