/*
 * Runs the content service as a child process for tests, with its root, settings file and logs in
 * one temporary directory. The constructor chooses the port and writes the settings, so the URLs
 * can be handed out before the first start and stay the same when the service is stopped and
 * started again. Each launch writes a log of its own, and reading the log joins them in order.
 * Stored events are fetched by running the same binary with its export command over the same root.
 */
#include "CollectorService.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace supportui {

CollectorService::CollectorService(std::string extraSettings, std::vector<std::string> extraEnv)
    : root_(dir_.path() / "root"),
      extraSettings_(std::move(extraSettings)),
      extraEnv_(std::move(extraEnv)),
      port_(testsupport::FreePort()) {
    fs::create_directories(root_);
    std::string settings = "{\"tokenSalt\": \"AbcdefGhijklmN\", \"serviceSecret\": \"0123456789abcdef0123\"";
    // The extra text is pasted in as it stands after a comma, so it must be bare JSON members,
    // without braces or a leading comma.
    if (!extraSettings_.empty()) settings += ", " + extraSettings_;
    settings += "}";
    testsupport::WriteFile(dir_.path() / "service.json", settings);
}

CollectorService::~CollectorService() {
    Stop();
}

bool CollectorService::Start() {
    if (process_) return true;
    fs::path binary = testsupport::BinaryDir() / "service" / "fixlane-content-service";
    // Numbered from 1, so a restart does not overwrite the log of the run before.
    const std::string log = (dir_.path() / ("service-" + std::to_string(++starts_) + ".log")).string();
    process_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{binary.string(), "--root", root_.string(), "--port", std::to_string(port_),
                                 "--bind", "127.0.0.1", "--settings",
                                 (dir_.path() / "service.json").string()},
        log, extraEnv_);
    if (!testsupport::WaitForPort(port_, 20)) {
        ADD_FAILURE() << "the content service did not start: " << Log();
        // Dropping the process makes running() false again, so a later Start tries anew instead of
        // returning true at once.
        process_.reset();
        return false;
    }
    return true;
}

void CollectorService::Stop() {
    if (process_) process_->Stop();
    process_.reset();
}

std::string CollectorService::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string CollectorService::AnalyticsUrl() const {
    return BaseUrl() + "analytics/events";
}

std::string CollectorService::Log() const {
    std::string all;
    for (int i = 1; i <= starts_; ++i) {
        fs::path p = dir_.path() / ("service-" + std::to_string(i) + ".log");
        if (fs::exists(p)) all += testsupport::ReadFile(p);
    }
    return testsupport::ReadableAccessLog(all);
}

std::vector<nlohmann::ordered_json> CollectorService::StoredEvents() const {
    std::vector<nlohmann::ordered_json> events;
    // The store is the service's database; its export command writes the events as JSON lines.
    const fs::path exported = dir_.path() / "exported.jsonl";
    std::string messages;
    testsupport::Run({(testsupport::BinaryDir() / "service" / "fixlane-content-service").string(),
                      "export-analytics", "--root", root_.string(), "--out", exported.string()},
                     &messages);
    std::ifstream in(exported);
    std::string line;
    // Empty lines are skipped because parsing an empty text throws.
    while (std::getline(in, line))
        if (!line.empty()) events.push_back(nlohmann::ordered_json::parse(line));
    return events;
}

}  // namespace supportui
