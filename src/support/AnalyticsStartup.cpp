/*
 * Brings up the analytics client and passes its check result to the app. Awake makes or finds the
 * client and starts the check, whose callback writes a shared flag. Start then launches the task
 * that waits for that flag, so Awake has to come first.
 */
#include "support/AnalyticsStartup.h"

#include <functional>
#include <string>

#include "analytics/AnalyticsClient.h"
#include "content/AppHost.h"
#include "core/Debug.h"
#include "kit/AppSettings.h"
#include "storage/FileSystem.h"

void AnalyticsStartup::Awake() {
    Singleton<AnalyticsStartup>::Awake();
    if (!IsRegistered()) return;
    // A client that already runs is used as it is; `client` then stays empty and OnDestroy
    // releases nothing of it.
    if (AnalyticsClient::Current() == nullptr) {
        AnalyticsClient::Options options;
        options.directory = FileSystem::DataFile("analytics");
        options.collectorUrl = AppSettings::AnalyticsCollectorUrl();
        options.caFile = AppSettings::CaFile();
        client = std::make_shared<AnalyticsClient>(std::move(options));
    }
    AnalyticsClient* current = AnalyticsClient::Current();
    if (!current) return;
    // The callback holds the flag itself and not this object, so a late answer still has somewhere
    // to write.
    auto result = std::make_shared<std::atomic<int>>(0);
    checkResult_ = result;
    current->CheckAndFixDependenciesAsync([result](AnalyticsClient::DependencyStatus status) {
        if (status != AnalyticsClient::DependencyStatus::Available) {
            Debug::LogError("Could not resolve all analytics dependencies: " +
                            std::string(AnalyticsClient::DependencyStatusName(status)));
            result->store(2);
        } else {
            Debug::Log("Analytics client ready");
            result->store(1);
        }
    });
}

void AnalyticsStartup::Start() {
    if (checkResult_) StartCoroutine(PublishCheckResult(checkResult_));
}

Task AnalyticsStartup::PublishCheckResult(std::shared_ptr<std::atomic<int>> result) {
    std::function<bool()> checked = [result] { return result->load() != 0; };
    co_await WaitUntil{checked};
    // The host is looked up only after the wait, as it may have changed meanwhile; 1 gives true, 2
    // gives false.
    if (AppHost* app = AppHost::Current()) app->analyticsInitialized = result->load() == 1;
}

void AnalyticsStartup::OnDestroy() {
    Singleton<AnalyticsStartup>::OnDestroy();
    client.reset();
}
