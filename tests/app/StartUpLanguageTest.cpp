// Start-up with the language host in trouble, the real main scene against the real content service:
// the catalogue fetch starts beside the language fetch, the first panel waits for both, and a
// language file that cannot be had falls back to the last good copy on disk or to the scene's own
// texts instead of keeping the user on the logo.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "AppTestEnv.h"
#include "kit/ConstantVariable.h"
#include "localisation/LanguageManager.h"
#include "storage/PlayerPrefs.h"
#include "storage/Settings.h"

using namespace apptest;

namespace {

const std::string kWelcomeTitle = PanelPath(MainPanelEnum::WelcomePanel) + "/Header/Title";

enum class LanguageFault { DeadHost, ServerError, NotFound, Truncated, WrongShape, NotIndexable };
enum class Copy { None, Good };

struct LanguageCase {
    const char* name;
    LanguageFault fault;
    Copy copy;
    const char* title;  // the welcome panel's title once shown, with Deutsch chosen
    friend std::ostream& operator<<(std::ostream& os, const LanguageCase& c) { return os << c.name; }
};

class StartUpLanguageTest : public AppTest, public ::testing::WithParamInterface<LanguageCase> {
protected:
    std::filesystem::path LocalCopy() const { return env->dataDir() / "data" / "VornFixlane.json"; }
};

TEST_P(StartUpLanguageTest, ABrokenLanguageHostNeverKeepsTheUserOnTheLogo) {
    const LanguageCase& c = GetParam();
    const std::string good = testsupport::ReadFile(service->root() / kLanguagePath);
    PlayerPrefs::SetInt(ConstantVariable::LanguageSelectionKey, 1);
    if (c.copy == Copy::Good) testsupport::WriteFile(LocalCopy(), good);

    std::unique_ptr<LateService> dead;
    std::unique_ptr<FlakyServer> flaky;
    switch (c.fault) {
        case LanguageFault::DeadHost:
            dead = std::make_unique<LateService>(service->root(), service->salt(), service->secret());
            Settings::Set("languageFileUrl", dead->BaseUrl() + "lang/");
            break;
        case LanguageFault::ServerError:
            flaky = std::make_unique<FlakyServer>(service->root());
            flaky->FailWith(500);
            Settings::Set("languageFileUrl", flaky->BaseUrl() + "lang/");
            break;
        case LanguageFault::NotFound:
            std::filesystem::remove(service->root() / kLanguagePath);
            break;
        case LanguageFault::Truncated:
            testsupport::WriteFile(service->root() / kLanguagePath, good.substr(0, good.size() / 2));
            break;
        case LanguageFault::WrongShape:
            testsupport::WriteFile(service->root() / kLanguagePath, R"({"languageList": 5})");
            break;
        case LanguageFault::NotIndexable:
            EditJson(kLanguagePath, [](nlohmann::json& j) { j["languageList"][1]["languageId"] = 0; });
            break;
    }

    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    env->Frames(10);
    EXPECT_FALSE(driver->IsShown(kLogo));
    EXPECT_FALSE(driver->IsShown(kPopup)) << TextAt(kPopupHeader);
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"WelcomePanel"});
    EXPECT_EQ(TextAt(kWelcomeTitle), c.title);
    // What the host sent was not kept in place of the last good copy.
    if (c.copy == Copy::Good) {
        EXPECT_EQ(testsupport::ReadFile(LocalCopy()), good);
    }
}

const LanguageCase kLanguageCases[] = {
    // With a good copy from an earlier run, the chosen language is that copy's.
    {"DeadHostWithCopy", LanguageFault::DeadHost, Copy::Good, "Willkommen"},
    {"ServerErrorWithCopy", LanguageFault::ServerError, Copy::Good, "Willkommen"},
    {"NotFoundWithCopy", LanguageFault::NotFound, Copy::Good, "Willkommen"},
    {"TruncatedWithCopy", LanguageFault::Truncated, Copy::Good, "Willkommen"},
    {"WrongShapeWithCopy", LanguageFault::WrongShape, Copy::Good, "Willkommen"},
    {"NotIndexableWithCopy", LanguageFault::NotIndexable, Copy::Good, "Willkommen"},
    // Without one, the scene's own (English) texts.
    {"DeadHostFirstRun", LanguageFault::DeadHost, Copy::None, "Welcome"},
    {"TruncatedFirstRun", LanguageFault::Truncated, Copy::None, "Welcome"},
};

INSTANTIATE_TEST_SUITE_P(EachFault, StartUpLanguageTest, ::testing::ValuesIn(kLanguageCases),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.name; });

// A language host that answers only once it is let go, from the service's own file.
class HeldLanguageHost {
public:
    explicit HeldLanguageHost(std::string body) : body_(std::move(body)) {
        server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
            ++asked_;
            for (int i = 0; i < 20000 && !released_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            res.set_content(body_, "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HeldLanguageHost() {
        released_ = true;
        server_.stop();
        thread_.join();
    }
    void Release() { released_ = true; }
    bool asked() const { return asked_ > 0; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    std::string body_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> asked_{0};
    std::atomic<bool> released_{false};
};

class StartUpOrderTest : public AppTest {};

TEST_F(StartUpOrderTest, TheCatalogueIsFetchedBesideTheLanguageAndThePanelWaitsForBoth) {
    PlayerPrefs::SetInt(ConstantVariable::LanguageSelectionKey, 1);
    HeldLanguageHost language(testsupport::ReadFile(service->root() / kLanguagePath));
    Settings::Set("languageFileUrl", language.BaseUrl() + "lang/");

    ASSERT_NE(env->StartApp(), nullptr);
    // The catalogue comes in while the language file is still on its way.
    ASSERT_TRUE(env->RunUntil([&] {
        return language.asked() && service->Log().find("ProductsData_v1.5.4.json") != std::string::npos;
    })) << service->Log();
    env->Frames(120);
    EXPECT_TRUE(driver->IsShown(kLogo));
    EXPECT_TRUE(ShownPanels().empty());
    EXPECT_FALSE(driver->IsShown(kPopup));

    // Once it arrives, the first panel opens in the chosen language.
    language.Release();
    ASSERT_TRUE(env->RunUntil([&] { return driver->IsShown(PanelPath(MainPanelEnum::WelcomePanel)); }));
    EXPECT_EQ(TextAt(kWelcomeTitle), "Willkommen");
    EXPECT_FALSE(driver->IsShown(kLogo));
}

TEST_F(StartUpOrderTest, AFreshFileReplacesTheCopyOnDiskAndIsUsed) {
    PlayerPrefs::SetInt(ConstantVariable::LanguageSelectionKey, 1);
    const auto copy = env->dataDir() / "data" / "VornFixlane.json";
    // An earlier run left a copy whose German welcome reads differently.
    nlohmann::json old = nlohmann::json::parse(testsupport::ReadFile(service->root() / kLanguagePath));
    old["languageList"][1]["panelList"][0]["panelDataList"][0] = "Willkommen (alt)";
    testsupport::WriteFile(copy, old.dump());

    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    EXPECT_EQ(TextAt(kWelcomeTitle), "Willkommen");
    EXPECT_EQ(testsupport::ReadFile(copy), testsupport::ReadFile(service->root() / kLanguagePath));
    EXPECT_FALSE(std::filesystem::exists(copy.string() + ".download"));
}

}  // namespace
