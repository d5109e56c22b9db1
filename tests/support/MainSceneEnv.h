#pragma once

// The real main scene against content hosts on loopback, for the catalogue and localisation tests:
// a manual-clock engine with a web client, a fresh data directory and stored preferences, the
// settings pointed at a host, and helpers that read the main scene's state through its controllers.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppManager.h"
#include "app/AppStartup.h"
#include "app/DeepLinkingManager.h"
#include "app/PanelManager_Main.h"
#include "app/UIManager_Main.h"
#include "catalogue/JsonManager.h"
#include "device/Device.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "kit/AppSettings.h"
#include "kit/FullScreenVideoPlayer.h"
#include "kit/MainPanelEnum.h"
#include "localisation/LanguageManager.h"
#include "localisation/LanguageTextHolder.h"
#include "localisation/NotificationUIManager.h"
#include "localisation/NotificationUIManager_LandScape.h"
#include "net/WebClient.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "storage/Settings.h"
#include "support/AppClassState.h"
#include "support/ServiceFixture.h"
#include "support/TestSupport.h"
#include "ui/Driver.h"
#include "ui/Text.h"
#include "video/MediaPlayer.h"

namespace scenetest {

// Where the service keeps the two start-up files, relative to its root.
inline constexpr const char* kCatalogueFile = "bucket/ProductsData_v1.5.4.json";
inline constexpr const char* kLanguageFile = "lang/VornFixlane_3.json";

inline void ResetClassWideState() {
    testsupport::ResetAppClassState();
}

// Points the content host settings at `base` laid out the way the content service lays them out.
inline void PointSettingsAt(const std::string& base) {
    Settings::Set(AppSettings::kStorageBucketUrl, base + "bucket/");
    Settings::Set(AppSettings::kLanguageFileUrl, base + "lang/");
    Settings::Set(AppSettings::kClipHostUrl, base + "clips/");
    Settings::Set(AppSettings::kWelcomeVideoUrl, base + "welcome/");
    Settings::Set(AppSettings::kTokenServiceUrl, base + "token/");
}

// A loopback host serving the files of a content root in the service's layout, on a port chosen
// up front so it can first be absent (nothing listens: no answer at all) and come up later. While
// told to fail it answers every request for `failPath` (or every request) with one status.
class MirrorHost {
public:
    explicit MirrorHost(std::filesystem::path root)
        : root_(std::move(root)), port_(testsupport::FreePort()) {}
    ~MirrorHost() { Stop(); }
    MirrorHost(const MirrorHost&) = delete;
    MirrorHost& operator=(const MirrorHost&) = delete;

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    void FailWith(int status, std::string onlyPath = "") {
        failPath_ = "/" + onlyPath;
        failStatus_ = status;
    }
    void Heal() { failStatus_ = 0; }
    int requests() const { return requests_.load(); }

    void Start() {
        if (thread_.joinable()) return;
        server_ = std::make_unique<httplib::Server>();
        server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            ++requests_;
            if (int status = failStatus_.load(); status && (failPath_ == "/" || req.path == failPath_)) {
                res.status = status;
                res.set_content("failing on purpose", "text/plain");
                return;
            }
            std::filesystem::path rel = std::filesystem::path(req.path).relative_path().lexically_normal();
            std::error_code ec;
            if (rel.empty() || *rel.begin() == ".." || !std::filesystem::is_regular_file(root_ / rel, ec)) {
                res.status = 404;
                return;
            }
            res.set_content(testsupport::ReadFile(root_ / rel), "application/json");
        });
        ASSERT_TRUE(server_->bind_to_port("127.0.0.1", port_));
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        for (int i = 0; i < 5000 && !server_->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Stop() {
        if (!thread_.joinable()) return;
        server_->stop();
        thread_.join();
    }

private:
    std::filesystem::path root_;
    int port_;
    std::string failPath_ = "/";
    std::atomic<int> failStatus_{0};
    std::atomic<int> requests_{0};
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};

// One run of the app: engine, web client, data directory, stored preferences, settings.
class AppRun {
public:
    AppRun() {
        ResetClassWideState();
        Settings::Clear();
        FileSystem::SetPersistentDataPath(data_.path() / "data");
        PlayerPrefs::Open(data_.path() / "data" / "PlayerPrefs.json");
        engine_ = std::make_unique<Engine>(std::make_unique<ManualClock>());
        web_ = std::make_unique<WebClient>(*engine_);
    }
    ~AppRun() {
        driver_.reset();
        web_.reset();
        engine_.reset();
        ResetClassWideState();
        PlayerPrefs::Close();
        Settings::Clear();
    }
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;

    Engine& engine() { return *engine_; }
    const std::filesystem::path& dataDir() const { return data_.path(); }
    Driver& driver() {
        if (!driver_) driver_ = std::make_unique<Driver>(*engine_);
        return *driver_;
    }

    // Builds and loads the main scene as the front end does; its first frame starts the fetches.
    Scene* Start() { return AppStartup::Start(); }

    // Frames of 1/60 s until `condition` holds; transfers run on the network, so frames with
    // requests in flight yield a moment of wall-clock time.
    bool RunUntil(const std::function<bool()>& condition, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (condition()) return true;
            engine_->Step(1.0 / 60.0);
            if (web_->activeRequests() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine_->Step(1.0 / 60.0);
    }

private:
    testsupport::TempDir data_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<WebClient> web_;
    std::unique_ptr<Driver> driver_;
};

// --- reading the main scene ---

inline bool PanelShown(MainPanelEnum panel) {
    PanelManager_Main* pm = PanelManager_Main::Instance.get();
    auto i = static_cast<std::size_t>(panel);
    if (!pm || i >= pm->panelList.size()) return false;
    GameObject* obj = pm->panelList[i].get();
    return obj && obj->activeInHierarchy();
}

// Names of the main panels shown.
inline std::vector<std::string> ShownPanels() {
    std::vector<std::string> shown;
    for (int i = 0; i < kMainPanelCount; ++i)
        if (PanelShown(static_cast<MainPanelEnum>(i)))
            shown.emplace_back(MainPanelName(static_cast<MainPanelEnum>(i)));
    return shown;
}

inline bool LogoShown() {
    PanelManager_Main* pm = PanelManager_Main::Instance.get();
    return pm && pm->logoPanel && pm->logoPanel->activeInHierarchy();
}

inline bool PopupShown() {
    NotificationUIManager* n = NotificationUIManager::Instance.get();
    return n && n->notificationMessageObject && n->notificationMessageObject->activeInHierarchy();
}

// What the pop-up shows: header, message, button 1 label, and whether button 2 is shown.
struct PopupTexts {
    std::string header, message, button1;
    bool secondShown = false;
    bool operator==(const PopupTexts&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const PopupTexts& p) {
    return os << "{" << p.header << " | " << p.message << " | " << p.button1
              << (p.secondShown ? " | +2nd" : "") << "}";
}

inline PopupTexts Popup() {
    PopupTexts p;
    NotificationUIManager* n = NotificationUIManager::Instance.get();
    if (!n) return p;
    if (Text* t = n->notificationHeaderTxt.get()) p.header = t->text;
    if (Text* t = n->notificatinMessageTxt.get()) p.message = t->text;
    if (GameObject* b = n->firstButton.get())
        if (Text* t = b->GetComponentInChildren<Text>(true)) p.button1 = t->text;
    p.secondShown = n->secondButton && n->secondButton->activeInHierarchy();
    return p;
}

inline const PopupTexts kConnectionError{"Internet Connection Error",
                                         "Please verify you are connected to the Internet and try again",
                                         "Retry", false};
inline const PopupTexts kUpgradeRequired{
    "Upgrade Required",
    "You are using the previous version. Please click confirm to upgrade to our latest version.", "Confirm",
    false};

// The driver path of the pop-up's first button.
inline std::string FirstButtonPath() {
    NotificationUIManager* n = NotificationUIManager::Instance.get();
    return n && n->firstButton ? n->firstButton->Path() : std::string();
}

// Rewrites a file of a content root.
inline void Replace(const std::filesystem::path& file, const std::string& bytes) {
    testsupport::WriteFile(file, bytes);
}

}  // namespace scenetest
