#pragma once

#include <atomic>
#include <memory>

#include "engine/Task.h"
#include "kit/Singleton.h"

class AnalyticsClient;

// Starts the app's analytics client for the run: its outbox lives in the data directory's
// "analytics" folder and it delivers to the collector named by the settings.
//
// The dependency check completes on the client's own thread, which only logs its result and
// stores it in a shared flag; a task of this behaviour copies it into
// AppManager::analyticsInitialized on the main thread, so the worker never touches scene objects
// that may be going away. Events are sent (or kept for later) whatever the check finds.
class AnalyticsStartup : public Singleton<AnalyticsStartup> {
    FX_COMPONENT(AnalyticsStartup)
public:
    // The client this start-up made (none when another client was already running).
    std::shared_ptr<AnalyticsClient> client;

    template <class V>
    void Fields(V&) {}

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    // 0 while the check runs, 1 available, 2 anything else.
    std::shared_ptr<std::atomic<int>> checkResult_;
    Task PublishCheckResult(std::shared_ptr<std::atomic<int>> result);
};
