#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

// A certificate authority and a server certificate for 127.0.0.1 and localhost signed by it, made
// with the openssl command line in `dir`, for services started with --tls-cert / --tls-key.
struct TestCertificates {
    std::filesystem::path caFile;    // the authority's certificate (what a client trusts)
    std::filesystem::path certFile;  // the server's certificate
    std::filesystem::path keyFile;   // the server's private key
};
// `name` tells several authorities apart (their common name). None with openssl's output.
std::optional<TestCertificates> MakeTestCertificates(const std::filesystem::path& dir,
                                                     const std::string& name, std::string* error);

// The real fixlane-content-service on a free loopback port, over a root packed by fixlane-pack
// (from samples/ unless told otherwise), with a random salt and server secret:
//
//   testsupport::ServiceFixture service;
//   ASSERT_TRUE(service.ok()) << service.error();
//   settings.bucketUrl = service.BucketUrl();  settings.tokenSalt = service.salt();
//
// A source folder is packed once per test program; every fixture gets its own copy of the root,
// so tests may add or change files in it freely. The service stops (SIGTERM) with the fixture.
class ServiceFixture {
public:
    struct Options {
        std::filesystem::path source;  // empty: the repository's samples/
        std::string salt;              // empty: 14 random printable characters
        std::int64_t urlLifetimeSeconds = 900;
        std::int64_t tokenWindowSeconds = 300;
        std::vector<std::string> extraEnv;  // "NAME=value" for the service process
        // More members of the settings file, as JSON text: "\"downloadBytesPerSecond\": 65536".
        std::string extraSettings;
        // More command-line options (--tls-cert FILE --tls-key FILE).
        std::vector<std::string> extraArgs;
        // A root already made (and owned) by the caller instead of a copy of a packed one.
        std::filesystem::path root;
        // A command that runs the service in its place (it must exec it, keeping the process id):
        // {"/usr/bin/prlimit", "--nofile=256:256", "--"}.
        std::vector<std::string> launcher;
    };

    ServiceFixture();
    explicit ServiceFixture(Options options);
    ~ServiceFixture();
    ServiceFixture(const ServiceFixture&) = delete;
    ServiceFixture& operator=(const ServiceFixture&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    const std::string& salt() const { return salt_; }
    const std::string& secret() const { return secret_; }
    int port() const { return port_; }
    // The service's process id (0 when it did not start), for tests that kill it outright.
    int pid() const;
    const std::filesystem::path& root() const { return root_; }

    // "http" or "https", as the service announced itself.
    const std::string& scheme() const { return scheme_; }

    // Base URLs of each host kind, every one ending in '/'.
    std::string BaseUrl() const;       // http(s)://127.0.0.1:<port>/
    std::string BucketUrl() const;     // storage bucket: catalogue, ProductImgage/, BundleVersion/
    std::string TokenUrl() const;      // token service: + "public/publickey/", "content/contentid/"
    std::string ContentUrl() const;    // where signed URLs point
    std::string LanguageUrl() const;   // + "VornFixlane_3.json"
    std::string ClipsUrl() const;      // + product folder + "/" + clip + ".mp4"
    std::string WelcomeUrl() const;    // + "WelcomeAssistantOverView.mp4"
    std::string AnalyticsUrl() const;  // POST a batch here (no trailing slash: the route itself)

    // Puts a file where the token service finds it by name (served only behind signed URLs).
    void AddContentFile(const std::string& name, const std::string& bytes) const;
    // Every analytics event the collector has stored, one JSON line each, oldest first
    // ({"receivedAt", "batchId", "name", "timestamp", "parameters"}), as export-analytics writes them.
    std::string StoredAnalytics() const;
    // Everything the service wrote to stdout and stderr so far (its access log included).
    std::string Log() const;
    // The output as written: access records as JSON lines.
    std::string RawLog() const;
    // Stops the service (SIGTERM); its exit status, 0 for a clean shutdown.
    int Stop();
    // Waits for the service to end by itself (after a signal sent to pid()), up to `seconds`.
    std::optional<int> Wait(double seconds);

private:
    bool Start(const Options& options);

    bool ok_ = false;
    std::string error_;
    std::string salt_, secret_;
    int port_ = 0;
    std::string scheme_ = "http";
    std::unique_ptr<TempDir> dir_;
    std::filesystem::path root_;
    std::filesystem::path log_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace testsupport
