#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Everything the content service needs to run. The salt and the server secret are secrets: they
// come from the settings file or the environment, are never logged, and have no built-in value.
struct ServiceSettings {
    std::filesystem::path root;  // the content root made by fixlane-pack
    std::string bind = "127.0.0.1";
    int port = 0;  // 0: any free port (the one chosen is printed)

    std::string tokenSalt;      // 14 printable ASCII characters, equal to the app's
    std::string serviceSecret;  // key material for device keys and URL signatures
    std::int64_t urlLifetimeSeconds = 900;
    std::int64_t tokenWindowSeconds = 300;  // allowed clock difference either way
    int threads = 0;                        // worker threads; 0 picks from the core count
    std::string contentBaseUrl;             // where signed URLs point; empty: this server's /content/
    std::size_t analyticsMaxBytes = 1 << 20;
    std::size_t analyticsMaxEvents = 1000;

    using Environment = std::function<const char*(const char*)>;

    // Applies the settings file (when `file` is not empty) over the defaults, then the environment
    // over that, and validates the result. None with a message naming the offending setting.
    static std::optional<ServiceSettings> Load(const ServiceSettings& base, const std::string& file,
                                               const Environment& env, std::string* error);

    bool Validate(std::string* error) const;
    int EffectiveThreads() const;
};
