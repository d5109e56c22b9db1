#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "kit/MainPanelEnum.h"
#include "support/ServiceFixture.h"
#include "support/TestSupport.h"
#include "ui/Driver.h"

class Engine;
class ManualClock;
class WebClient;
class Scene;
namespace httplib {
class Server;
}

namespace apptest {

// A content service that starts only when told to, on a port chosen up front, over an existing
// root (a ServiceFixture's): the app first meets a dead host at that address, later a live one.
class LateService {
public:
    LateService(const std::filesystem::path& root, const std::string& salt, const std::string& secret);
    ~LateService();
    LateService(const LateService&) = delete;
    LateService& operator=(const LateService&) = delete;
    void Start();
    // "http://127.0.0.1:PORT/"
    std::string BaseUrl() const;

private:
    std::filesystem::path root_;
    testsupport::TempDir work_;
    int port_ = 0;
    std::unique_ptr<testsupport::ChildProcess> process_;
};

// A loopback host in the service's layout that serves the files of `root`, or answers every
// request with one status while told to fail (for 5xx answers the real service never gives).
class FlakyServer {
public:
    explicit FlakyServer(std::filesystem::path root);
    ~FlakyServer();
    FlakyServer(const FlakyServer&) = delete;
    FlakyServer& operator=(const FlakyServer&) = delete;
    // 0 serves files again.
    void FailWith(int status) { failStatus_ = status; }
    // While set, a request is taken and never answered (a hung host); cleared, held requests go on.
    void Hang(bool hang) { hang_ = hang; }
    std::string BaseUrl() const;

private:
    std::filesystem::path root_;
    std::atomic<int> failStatus_{0};
    std::atomic<bool> hang_{false}, stopping_{false};
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

// Points every content host setting at `baseUrl` the way the service lays them out.
void PointSettingsAt(const std::string& baseUrl);
void PointSettingsAt(const testsupport::ServiceFixture& service);

// Where the service serves the two start-up files, relative to its root.
inline constexpr const char* kCataloguePath = "bucket/ProductsData_v1.5.4.json";
inline constexpr const char* kLanguagePath = "lang/VornFixlane_3.json";

// What a run of the app needs: a manual-clock engine, a web client, a fresh data directory with
// its stored preferences, settings pointing at a service, and the app's scenes registered.
// Class-wide state of the managers and controllers is reset on construction and destruction.
class AppEnv {
public:
    AppEnv();
    ~AppEnv();
    AppEnv(const AppEnv&) = delete;
    AppEnv& operator=(const AppEnv&) = delete;

    // Registers the app's scenes and loads "MainScene" at once, as the front end does.
    Scene* StartApp();
    // Runs frames (1/60 s each) until `condition` holds; false after `maxFrames`. Network
    // transfers need wall-clock time, so each frame also yields briefly.
    bool RunUntil(const std::function<bool()>& condition, int maxFrames = 3000);
    void Frames(int n);
    // Lets `seconds` pass on the manual clock, one frame at a time.
    void Seconds(double seconds);

    Engine& engine() { return *engine_; }
    ManualClock& clock();
    const std::filesystem::path& dataDir() const { return data_.path(); }
    // Restarts the stored preferences from their file, as a new run of the app would.
    void ReopenPrefs();

private:
    testsupport::TempDir data_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<WebClient> web_;
};

// Object paths of the main scene.
inline const std::string kCanvas = "MainScene/Canvas/";
inline const std::string kLogo = kCanvas + "LogoPanel";
inline const std::string kPopup = kCanvas + "NotificationUIManager/NotificationPopup";
inline const std::string kPopupHeader = kPopup + "/Card/Header";
inline const std::string kPopupMessage = kPopup + "/Card/Message";
inline const std::string kPopupFirst = kPopup + "/Card/Buttons/FirstButton";
inline const std::string kPopupSecond = kPopup + "/Card/Buttons/SecondButton";
std::string PanelPath(MainPanelEnum panel);

// The app against the real content service over the packed samples: an environment pointed at a
// ServiceFixture, and a Driver. Tests change the service's files before StartApp for variants.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the app and runs until `panel` is shown (the start-up completed).
    void StartAndWaitFor(MainPanelEnum panel);
    // The main panels shown, by name.
    std::vector<std::string> ShownPanels() const;
    std::string TextAt(const std::string& path) const;
    // Rewrites a JSON file of the service's root through `edit`.
    void EditJson(const std::string& relative, const std::function<void(nlohmann::json&)>& edit) const;

    std::unique_ptr<testsupport::ServiceFixture> service;
    std::unique_ptr<AppEnv> env;
    std::unique_ptr<Driver> driver;
};

// Forgets the class-wide registrations of the app's managers and scene controllers.
void ResetAppStatics();

}  // namespace apptest
