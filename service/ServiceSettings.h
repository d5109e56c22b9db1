#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ServiceDatabase;

// Everything the content service needs to run. The salt and the server secret are secrets: they
// come from the settings file or the environment, are never logged, and have no built-in value.
struct ServiceSettings {
    std::filesystem::path root;  // the content root made by fixlane-pack
    std::string bind = "127.0.0.1";
    int port = 0;  // 0: any free port (the one chosen is printed)

    std::string tokenSalt;      // 14 printable ASCII characters, equal to the app's
    std::string serviceSecret;  // key material for device keys and URL signatures
    std::int64_t urlLifetimeSeconds = 900;
    std::int64_t tokenWindowSeconds = 300;    // allowed clock difference either way
    std::string contentBaseUrl;               // where signed URLs point; empty: this server's /content/
    std::size_t analyticsMaxBytes = 1 << 20;  // also the body limit of routes without one of their own
    std::size_t analyticsMaxEvents = 1000;

    // The HTTP layer.
    int threads = 0;        // I/O threads; 0: one per usable core, at most 8
    int workerThreads = 4;  // for handlers that block (database commits, mail)
    int maxConnections = 4096;
    std::int64_t maxHeaderBytes = 16 * 1024;
    std::int64_t maxHeaderCount = 100;
    double requestHeadSeconds = 10;
    double requestBodySeconds = 30;
    double idleSeconds = 30;
    double sendStallSeconds = 60;
    double drainSeconds = 20;
    // Slows each download to this many bytes a second (0: as fast as the client reads), so a person
    // or a test can watch progress and cancel. `downloadBytesPerSecond` applies to /content/,
    // `staticBytesPerSecond` to the other file hosts (bucket, lang, clips, welcome).
    std::int64_t downloadBytesPerSecond = 0;
    std::int64_t staticBytesPerSecond = 0;
    std::string tlsCert;  // PEM certificate chain and key; both set: HTTPS only
    std::string tlsKey;
    std::filesystem::path database;  // empty: root/data/service.db
    // A PostgreSQL database shared by replicas (postgresql://user:password@host:port/name) instead
    // of the SQLite file. A secret (it may hold a password): never logged, shown only redacted.
    std::string databaseUrl;

    // Proxies in front whose X-Forwarded-For is believed (addresses or networks); none by default.
    std::vector<std::string> trustedProxies;
    // Who may read /metrics (addresses or networks of the connection's peer): loopback by default.
    std::vector<std::string> metricsAllowFrom = {"127.0.0.0/8", "::1"};
    // debug, info, warning or error; empty: info (--verbose and --quiet win).
    std::string logLevel;

    using Environment = std::function<const char*(const char*)>;

    // Applies the settings file (when `file` is not empty) over the defaults, then the environment
    // over that, and validates the result. None with a message naming the offending setting.
    static std::optional<ServiceSettings> Load(const ServiceSettings& base, const std::string& file,
                                               const Environment& env, std::string* error);

    bool Validate(std::string* error) const;
    int EffectiveThreads() const;
    std::filesystem::path DatabaseFile() const;
    // The database these settings name: PostgreSQL at databaseUrl, else the SQLite file; connected
    // now when possible (else `error` says why) and at a later use otherwise.
    std::unique_ptr<ServiceDatabase> OpenDatabase(std::string* error) const;
};
