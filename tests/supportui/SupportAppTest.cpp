/*
 * Runs the app against a live content service, with a fresh set-up for each test. SetUp points the
 * static settings and preferences at that service and an empty data directory, then builds the
 * engine with the web client and driver on top of it. The waiting helpers move the app on by
 * stepping the engine a sixtieth of a second at a time, and TearDown clears the shared static
 * state so that nothing leaks into the next test.
 */
#include "SupportAppTest.h"

#include <chrono>

#include "app/AppStartup.h"
#include "app/PanelManager_Main.h"
#include "device/Device.h"
#include "engine/Engine.h"
#include "kit/AppSettings.h"
#include "net/WebClient.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "storage/Settings.h"
#include "support/AppClassState.h"

namespace supportui {

std::string PanelPath(MainPanelEnum panel) {
    return kCanvas + MainPanelName(panel);
}

void SupportAppTest::SetUp() {
    service = std::make_unique<testsupport::ServiceFixture>();
    ASSERT_TRUE(service->ok()) << service->error();
    data = std::make_unique<testsupport::TempDir>();
    testsupport::ResetAppClassState();
    Settings::Clear();
    FileSystem::SetPersistentDataPath(data->path() / "data");
    PlayerPrefs::Open(data->path() / "data" / "PlayerPrefs.json");
    Screen::SetOrientation(ScreenOrientation::Portrait);
    Settings::Set(AppSettings::kStorageBucketUrl, service->BucketUrl());
    Settings::Set(AppSettings::kLanguageFileUrl, service->LanguageUrl());
    Settings::Set(AppSettings::kClipHostUrl, service->ClipsUrl());
    Settings::Set(AppSettings::kWelcomeVideoUrl, service->WelcomeUrl());
    Settings::Set(AppSettings::kTokenServiceUrl, service->TokenUrl());
    Settings::Set(AppSettings::kTokenSalt, service->salt());
    Settings::Set(AppSettings::kAnalyticsCollectorUrl, service->AnalyticsUrl());
    engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
    web = std::make_unique<WebClient>(*engine);
    driver = std::make_unique<Driver>(*engine);
}

void SupportAppTest::TearDown() {
    // The driver and web client were built on a reference to the engine, so they go first. The
    // preferences are closed before the directory that holds their file goes.
    driver.reset();
    web.reset();
    engine.reset();
    testsupport::ResetAppClassState();
    PlayerPrefs::Close();
    Settings::Clear();
    Screen::SetOrientation(ScreenOrientation::Portrait);
    data.reset();
    service.reset();
}

bool SupportAppTest::RunUntil(const std::function<bool()>& condition, int maxFrames) {
    // The condition is tried before each frame and once more after the last, so success on the
    // final frame counts. The default 3000 frames are 50 simulated seconds.
    for (int i = 0; i < maxFrames; ++i) {
        if (condition()) return true;
        engine->Step(1.0 / 60.0);
        if (web->activeRequests() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

void SupportAppTest::Seconds(double seconds) {
    // Part of a frame costs a whole one: 0.02 seconds runs two steps.
    for (double t = 0; t < seconds; t += 1.0 / 60.0) engine->Step(1.0 / 60.0);
}

void SupportAppTest::StartAndWaitFor(MainPanelEnum panel) {
    // A failed assertion leaves only this helper, so a caller that must stop has to check for a
    // fatal failure itself.
    ASSERT_NE(AppStartup::Start(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return driver->IsShown(PanelPath(panel)); }))
        << "waiting for " << MainPanelName(panel) << "; service log:\n"
        << service->Log();
}

std::vector<std::string> SupportAppTest::ShownPanels() const {
    std::vector<std::string> shown;
    for (int i = 0; i < kMainPanelCount; ++i)
        if (driver->IsShown(PanelPath(static_cast<MainPanelEnum>(i))))
            shown.emplace_back(MainPanelName(static_cast<MainPanelEnum>(i)));
    return shown;
}

std::string SupportAppTest::TextAt(const std::string& path) const {
    DriverText t = driver->GetText(path);
    EXPECT_TRUE(t.ok) << t.message;
    return t.text;
}

void SupportAppTest::OpenMenu() {
    PanelManager_Main* pm = PanelManager_Main::Instance.get();
    ASSERT_NE(pm, nullptr);
    pm->Open_HamburgerMenu();
    ASSERT_TRUE(RunUntil([&] { return !pm->hamburgerRoutine.running(); }, 100));
}

}  // namespace supportui
