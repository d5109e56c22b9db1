#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Result.h"

// Digests, ciphers and encodings over OpenSSL 3 (EVP). Bytes travel as std::string (raw, any value);
// nothing here throws, failures come back as none, an empty string or a refusal with its reason, as
// stated per function.
class Crypto {
public:
    // 16 raw bytes.
    static std::string Md5(std::string_view bytes);
    // 32 lowercase hex digits.
    static std::string Md5Hex(std::string_view bytes);

    // AES-128 in ECB mode with PKCS#7 padding. `key16` must hold exactly 16 bytes; any other length
    // gives an empty result (a real cipher text is never empty: it is at least one block).
    static std::string Aes128EcbEncrypt(std::string_view key16, std::string_view plain);
    // None when the key is not 16 bytes, the length is not a positive multiple of 16, or the padding
    // is bad. Good padding does not prove the key was right: callers check the plain text.
    static std::optional<std::string> Aes128EcbDecrypt(std::string_view key16, std::string_view cipher);

    // Standard alphabet with '=' padding, no line breaks.
    static std::string Base64Encode(std::string_view bytes);
    // Strict: standard alphabet only, length a multiple of 4, padding only at the very end (at most
    // two '='), unused bits of the last symbol zero, no whitespace. Anything else is refused with
    // the reason.
    static Result<std::string> Base64Decode(std::string_view text);

    // HMAC-SHA-256, 32 raw bytes.
    static std::string HmacSha256(std::string_view key, std::string_view data);
    // SHA-256, 32 raw bytes.
    static std::string Sha256(std::string_view bytes);
    // SHA-256 over the whole of `file` read in pieces (large files are never held whole). None when
    // the file cannot be opened or read; `length` then holds what was read.
    static std::optional<std::string> Sha256OfFile(const std::string& file, std::uint64_t* length = nullptr);

    // `n` bytes from the OpenSSL CSPRNG (aborts the process if the generator cannot be seeded,
    // since a predictable "random" value would be worse than stopping).
    static std::string RandomBytes(std::size_t n);
    // A new random id: 32 lowercase hex digits (128 bits of RandomBytes), for the names of queued
    // files and requests, which must not collide across runs and devices.
    static std::string RandomId();

    // Compares in time that depends only on the lengths, for MACs and tokens.
    static bool ConstantTimeEquals(std::string_view a, std::string_view b);

    // Lowercase hex of raw bytes.
    static std::string HexEncode(std::string_view bytes);
};
