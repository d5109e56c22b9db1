/*
 * Runs the app headless in tests, on a hand-stepped clock and against HTTP servers on this
 * machine. AppTest's set-up starts a service, builds an AppEnv with clean global state, points the
 * settings at the service and attaches a Driver to the engine. Tests then step frames until a
 * condition holds and read panels through the Driver. LateService and FlakyServer serve tests
 * whose server must come up late, hang or fail. Settings, PlayerPrefs and the app's class state
 * are process-wide, so AppEnv resets them at both ends of its life.
 */
#include "AppTestEnv.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "app/AppManager.h"
#include "app/AppScenes.h"
#include "app/AppStartup.h"
#include "app/DeepLinkingManager.h"
#include "app/PanelManager_Main.h"
#include "app/UIManager_Main.h"
#include "catalogue/JsonManager.h"
#include "device/Device.h"
#include "engine/Engine.h"
#include "kit/AppSettings.h"
#include "localisation/LanguageManager.h"
#include "localisation/NotificationUIManager.h"
#include "localisation/NotificationUIManager_LandScape.h"
#include "net/WebClient.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "storage/Settings.h"
#include "support/AppClassState.h"

namespace fs = std::filesystem;

namespace apptest {

namespace {

// A missing binary is recorded as a non-fatal failure and the path is returned anyway, so the
// caller carries on with it.
fs::path Tool(const std::string& relative) {
    fs::path p = testsupport::BinaryDir() / relative;
    if (!fs::exists(p)) ADD_FAILURE() << p << " is not built (build the whole tree before the tests)";
    return p;
}

}  // namespace

// The port is picked here, not in Start(), so BaseUrl() can go into the settings while nothing is
// listening yet. Only quotes and backslashes of the salt are escaped (a"b is written a\"b); the
// secret is written unchanged.
LateService::LateService(const fs::path& root, const std::string& salt, const std::string& secret)
    : root_(root), port_(testsupport::FreePort()) {
    std::string saltJson;
    for (char ch : salt) {
        if (ch == '"' || ch == '\\') saltJson.push_back('\\');
        saltJson.push_back(ch);
    }
    testsupport::WriteFile(work_.path() / "service.json",
                           "{\"tokenSalt\":\"" + saltJson + "\",\"serviceSecret\":\"" + secret + "\"}");
}

LateService::~LateService() {
    process_.reset();
}

void LateService::Start() {
    // A repeated call does nothing while a process is held, even if the first wait for the port
    // failed.
    if (process_) return;
    process_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{Tool("service/fixlane-content-service").string(), "--root", root_.string(),
                                 "--port", std::to_string(port_), "--bind", "127.0.0.1", "--settings",
                                 (work_.path() / "service.json").string()},
        (work_.path() / "service.log").string());
    if (!testsupport::WaitForPort(port_, 20))
        ADD_FAILURE() << "the content service did not start: "
                      << testsupport::ReadFile(work_.path() / "service.log");
}

std::string LateService::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

FlakyServer::FlakyServer(fs::path root)
    : root_(std::move(root)), server_(std::make_unique<httplib::Server>()) {
    // Runs on the server's threads and reads the switches per request. A held request goes on to
    // the status check once released, so it can still fail; status 0 means serve the file.
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        while (hang_ && !stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (int status = failStatus_.load()) {
            res.status = status;
            res.set_content("failing on purpose", "text/plain");
            return;
        }
        // Normalising folds inner dots, so "/a/../b.json" gives "b.json", while "/../x" keeps its
        // leading ".." and gets a 404, as does "/".
        fs::path rel = fs::path(req.path).relative_path().lexically_normal();
        if (rel.empty() || *rel.begin() == "..") {
            res.status = 404;
            return;
        }
        // With an error code the check returns false instead of throwing, so missing files and
        // directories both end as 404.
        std::error_code ec;
        if (!fs::is_regular_file(root_ / rel, ec)) {
            res.status = 404;
            return;
        }
        res.status = 200;
        res.set_content(testsupport::ReadFile(root_ / rel), "application/octet-stream");
    });
    // Binding comes first so port_ is known before the constructor returns; listening blocks,
    // hence the separate thread.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FlakyServer::~FlakyServer() {
    // Must be set before the join: a handler still held by hang_ would otherwise keep the
    // listening thread from finishing.
    stopping_ = true;
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FlakyServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

// `baseUrl` must end in "/", as BaseUrl() does, because the route names are appended directly. The
// token salt is left untouched.
void PointSettingsAt(const std::string& baseUrl) {
    Settings::Set(AppSettings::kStorageBucketUrl, baseUrl + "bucket/");
    Settings::Set(AppSettings::kLanguageFileUrl, baseUrl + "lang/");
    Settings::Set(AppSettings::kClipHostUrl, baseUrl + "clips/");
    Settings::Set(AppSettings::kWelcomeVideoUrl, baseUrl + "welcome/");
    Settings::Set(AppSettings::kTokenServiceUrl, baseUrl + "token/");
}

void PointSettingsAt(const testsupport::ServiceFixture& service) {
    Settings::Set(AppSettings::kStorageBucketUrl, service.BucketUrl());
    Settings::Set(AppSettings::kLanguageFileUrl, service.LanguageUrl());
    Settings::Set(AppSettings::kClipHostUrl, service.ClipsUrl());
    Settings::Set(AppSettings::kWelcomeVideoUrl, service.WelcomeUrl());
    Settings::Set(AppSettings::kTokenServiceUrl, service.TokenUrl());
    Settings::Set(AppSettings::kTokenSalt, service.salt());
}

void ResetAppStatics() {
    testsupport::ResetAppClassState();
}

// The data path is set before PlayerPrefs opens its file under it, and the engine exists before
// the WebClient that takes a reference to it.
AppEnv::AppEnv() {
    ResetAppStatics();
    Settings::Clear();
    FileSystem::SetPersistentDataPath(data_.path() / "data");
    PlayerPrefs::Open(data_.path() / "data" / "PlayerPrefs.json");
    Screen::SetOrientation(ScreenOrientation::Portrait);
    engine_ = std::make_unique<Engine>(std::make_unique<ManualClock>());
    web_ = std::make_unique<WebClient>(*engine_);
}

// The web client goes before the engine it was built on.
AppEnv::~AppEnv() {
    web_.reset();
    engine_.reset();
    ResetAppStatics();
    PlayerPrefs::Close();
    Settings::Clear();
    Screen::SetOrientation(ScreenOrientation::Portrait);
}

Scene* AppEnv::StartApp() {
    return AppStartup::Start();
}

ManualClock& AppEnv::clock() {
    return *engine_->manualClock();
}

// The condition is tested before each step and once after the last, so a `maxFrames` of 0 still
// tests it once.
bool AppEnv::RunUntil(const std::function<bool()>& condition, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (condition()) return true;
        engine_->Step(1.0 / 60.0);
        // Transfers run on the network, not on the manual clock.
        if (web_->activeRequests() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

void AppEnv::Frames(int n) {
    for (int i = 0; i < n; ++i) engine_->Step(1.0 / 60.0);
}

// Part frames round up: 0.02 steps twice, at t = 0 and t = 0.0167. Zero or less steps nothing.
void AppEnv::Seconds(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60.0) engine_->Step(1.0 / 60.0);
}

std::string PanelPath(MainPanelEnum panel) {
    return kCanvas + MainPanelName(panel);
}

void AppTest::SetUp() {
    service = std::make_unique<testsupport::ServiceFixture>();
    ASSERT_TRUE(service->ok()) << service->error();
    // AppEnv's constructor clears the settings, so the service addresses can only be set after it.
    env = std::make_unique<AppEnv>();
    PointSettingsAt(*service);
    driver = std::make_unique<Driver>(env->engine());
}

void AppTest::TearDown() {
    // Reverse of SetUp: the driver uses env's engine, and the web client is gone before its
    // service stops.
    driver.reset();
    env.reset();
    service.reset();
}

// A failed ASSERT leaves only this helper; the calling test continues unless it checks for a fatal
// failure.
void AppTest::StartAndWaitFor(MainPanelEnum panel) {
    ASSERT_NE(env->StartApp(), nullptr);
    ASSERT_TRUE(env->RunUntil([&] { return driver->IsShown(PanelPath(panel)); }))
        << "waiting for " << MainPanelName(panel) << "; service log:\n"
        << service->Log();
}

std::vector<std::string> AppTest::ShownPanels() const {
    std::vector<std::string> shown;
    for (int i = 0; i < kMainPanelCount; ++i)
        if (driver->IsShown(PanelPath(static_cast<MainPanelEnum>(i))))
            shown.emplace_back(MainPanelName(static_cast<MainPanelEnum>(i)));
    return shown;
}

std::string AppTest::TextAt(const std::string& path) const {
    DriverText t = driver->GetText(path);
    EXPECT_TRUE(t.ok) << t.message;
    return t.text;
}

// Rewrites the file in the service's root in compact form; text that is not valid JSON makes the
// parse throw.
void AppTest::EditJson(const std::string& relative, const std::function<void(nlohmann::json&)>& edit) const {
    fs::path file = service->root() / relative;
    nlohmann::json j = nlohmann::json::parse(testsupport::ReadFile(file));
    edit(j);
    testsupport::WriteFile(file, j.dump());
}

// Opens the same file as the constructor, leaving the engine, settings and class state as they
// are.
void AppEnv::ReopenPrefs() {
    PlayerPrefs::Open(data_.path() / "data" / "PlayerPrefs.json");
}

}  // namespace apptest
