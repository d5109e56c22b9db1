// The analytics start-up: starts the client in the data directory and publishes the dependency
// check's result in AppManager::analyticsInitialized on the main thread.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "analytics/AnalyticsClient.h"
#include "app/AppManager.h"
#include "core/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "kit/AppSettings.h"
#include "storage/FileSystem.h"
#include "storage/Settings.h"
#include "support/AnalyticsStartup.h"
#include "support/TestSupport.h"

namespace {

// Runs the whole start-up twice, once with an address that passes the check and once with none,
// and expects opposite results.
TEST(AnalyticsStartupTest, TheCheckResultReachesTheAppManagerAndAFailureIsLogged) {
    struct Case {
        std::string collectorUrl;
        bool initialized;
    } cases[] = {{"http://127.0.0.1:9/analytics/events", true}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collectorUrl);
        testsupport::TempDir dir;
        // The data path and the settings must be in place before the component is added, because
        // the client exists right after AddComponent.
        FileSystem::SetPersistentDataPath(dir.path());
        Settings::Clear();
        Settings::Set(AppSettings::kAnalyticsCollectorUrl, c.collectorUrl);
        // Both keep state beyond a single engine, so the second case would otherwise begin with
        // what the first one left.
        AppManager::ResetForTests();
        AnalyticsStartup::ResetForTests();
        LogCapture log;
        {
            Engine engine(std::make_unique<ManualClock>());
            Scene& scene = engine.CreateScene("MainScene");
            auto* app = GameObject::Create("AppManager", scene)->AddComponent<AppManager>();
            // Starts at the opposite of the expected value, so the loop below can end early only
            // when a result was really published.
            app->analyticsInitialized = !c.initialized;
            GameObject::Create("AnalyticsStartup", scene)->AddComponent<AnalyticsStartup>();
            ASSERT_NE(AnalyticsClient::Current(), nullptr);
            EXPECT_EQ(AnalyticsClient::Current()->options().directory, dir.path() / "analytics");
            // The check completes on the client's thread; frames pick its result up.
            for (int i = 0; i < 5000 && bool(app->analyticsInitialized) != c.initialized; ++i) {
                // Up to 5000 frames with 1 ms of sleep each, so a result that never comes fails
                // the test after some seconds instead of hanging it.
                engine.Step();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_EQ(bool(app->analyticsInitialized), c.initialized);
            // A second start-up (the main scene loaded again) starts no second client.
            AnalyticsClient* first = AnalyticsClient::Current();
            GameObject::Create("AnalyticsStartup", scene)->AddComponent<AnalyticsStartup>();
            engine.Step();
            EXPECT_EQ(AnalyticsClient::Current(), first);
        }
        // The client must end together with the engine.
        EXPECT_EQ(AnalyticsClient::Current(), nullptr);
        // Checked both ways: the message has to appear without an address and must be absent with
        // one.
        EXPECT_EQ(log.Contains("Could not resolve all analytics dependencies: UnavailableDisabled"),
                  !c.initialized);
        AppManager::ResetForTests();
        AnalyticsStartup::ResetForTests();
        Settings::Clear();
    }
}

}  // namespace
