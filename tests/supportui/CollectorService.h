#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

namespace supportui {

// The real fixlane-content-service on a port chosen up front, over a root of its own (the
// collector needs no packed content), so a test can let the app meet a dead collector at an
// address that comes alive later. Extra settings (JSON members) go into its settings file.
class CollectorService {
public:
    explicit CollectorService(std::string extraSettings = "", std::vector<std::string> extraEnv = {});
    ~CollectorService();
    CollectorService(const CollectorService&) = delete;
    CollectorService& operator=(const CollectorService&) = delete;

    // Starts the service (false with the service's log as a test failure when it does not come up).
    bool Start();
    void Stop();
    bool running() const { return process_ != nullptr; }

    std::string BaseUrl() const;       // http://127.0.0.1:PORT/
    std::string AnalyticsUrl() const;  // the collector route
    int port() const { return port_; }
    const std::filesystem::path& root() const { return root_; }
    std::string Log() const;

    // Every event the collector has stored, in the order stored.
    std::vector<nlohmann::ordered_json> StoredEvents() const;

private:
    testsupport::TempDir dir_;
    std::filesystem::path root_;
    std::string extraSettings_;
    std::vector<std::string> extraEnv_;
    int port_ = 0;
    int starts_ = 0;
    std::unique_ptr<testsupport::ChildProcess> process_;
};

}  // namespace supportui
