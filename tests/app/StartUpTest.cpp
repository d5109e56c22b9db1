// Start-up of the real main scene against the real content service: the logo, the first panel,
// a later main scene, request failures and their retry, the app-update pop-up.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "AppTestEnv.h"
#include "app/AppManager.h"
#include "app/PanelManager_Main.h"
#include "catalogue/JsonManager.h"
#include "core/Debug.h"
#include "device/Device.h"
#include "engine/Engine.h"
#include "kit/ConstantVariable.h"
#include "kit/TransferTimeouts.h"
#include "localisation/LanguageManager.h"
#include "localisation/NotificationUIManager.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "storage/Settings.h"

using namespace apptest;

namespace {

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa". An empty needle matches at every position and at the end, giving 3 for "ab".
int CountOccurrences(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (auto pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1))
        ++n;
    return n;
}

class StartUpTest : public AppTest {};

TEST_F(StartUpTest, LogoAloneUntilTheCatalogueArrivesThenWelcomeOnFirstStart) {
    ASSERT_NE(env->StartApp(), nullptr);
    env->Frames(1);
    EXPECT_TRUE(driver->IsShown(kLogo));
    EXPECT_TRUE(ShownPanels().empty());

    // Every frame until the first panel appears shows the logo and nothing else.
    int framesWithLogo = 0;
    bool onlyLogo = true;
    // The condition doubles as a probe: each poll that does not yet see the panel checks the logo.
    // It returns before that check once the panel is up, as the logo may be gone by then.
    ASSERT_TRUE(env->RunUntil([&] {
        if (driver->IsShown(PanelPath(MainPanelEnum::WelcomePanel))) return true;
        ++framesWithLogo;
        // Once false, the flag stays false, so a single bad poll fails the test even if later ones
        // look right.
        onlyLogo = onlyLogo && driver->IsShown(kLogo) && ShownPanels().empty();
        return false;
    }));
    EXPECT_TRUE(onlyLogo);
    // Had the panel been up at the first poll, onlyLogo would be true without anything having been
    // checked.
    EXPECT_GT(framesWithLogo, 0);
    EXPECT_FALSE(driver->IsShown(kLogo));
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"WelcomePanel"});
    // The catalogue names this very version: no update pop-up.
    EXPECT_FALSE(driver->IsShown(kPopup));
    EXPECT_TRUE(AppManager::Instance()->isAppLoaded);
    // One request of each kind per start.
    EXPECT_EQ(CountOccurrences(service->Log(), "VornFixlane_3.json"), 1) << service->Log();
    EXPECT_EQ(CountOccurrences(service->Log(), "ProductsData_v1.5.4.json"), 1) << service->Log();
}

// A catalogue that arrives but cannot be kept (a full disk; here its place in the data directory
// is taken) still opens the first panel for this run, with the reason in the log.
TEST_F(StartUpTest, ACatalogueThatCannotBeStoredStillLeadsToTheFirstPanel) {
    const std::filesystem::path place = FileSystem::DataFile("/ProductsData.json");
    // A directory now stands where the file should go, and its child keeps it from being empty, so
    // a plain remove cannot clear it away either. It has to exist before the app starts.
    std::filesystem::create_directories(place / "taken");
    // The capture begins before the start, so that it covers messages logged while the catalogue
    // is fetched.
    LogCapture log;
    ASSERT_NE(env->StartApp(), nullptr);
    ASSERT_TRUE(env->RunUntil([&] { return driver->IsShown(PanelPath(MainPanelEnum::WelcomePanel)); }))
        << service->Log();
    EXPECT_FALSE(driver->IsShown(kLogo));
    EXPECT_FALSE(driver->IsShown(kPopup));
    EXPECT_TRUE(log.Contains("Catalogue: cannot store")) << "why it was not kept";
    // The products are in memory although nothing could be written, which is what lets this run
    // continue.
    EXPECT_FALSE(JsonManager::Instance()->productModule.ProductList.empty());
}

class TermsViewedTest : public AppTest, public ::testing::WithParamInterface<const char*> {};

// The first panel depends on the key being present, not on its text. The empty string would fail a
// test for non-empty text, and "no" would fail a comparison with "Done".
TEST_P(TermsViewedTest, HomeOnceTheKeyIsStoredWhateverItsValue) {
    PlayerPrefs::SetString(ConstantVariable::TermsConditionViewedStatus, GetParam());
    StartAndWaitFor(MainPanelEnum::HomeScreenPanel);
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"HomeScreenPanel"});
    EXPECT_FALSE(driver->IsShown(kLogo));
}

INSTANTIATE_TEST_SUITE_P(Values, TermsViewedTest, ::testing::Values("Done", "", "no"));

TEST_F(StartUpTest, ALaterMainSceneKeepsTheFirstManagersAndShowsNoLogo) {
    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    AppManager* app = AppManager::Instance();
    JsonManager* catalogue = JsonManager::Instance();
    LanguageManager* language = LanguageManager::Instance();
    // These values are set by hand on the first managers and looked for again after the reload, to
    // show that the state survived along with the objects.
    app->isViaSavedProcedureScreen = true;
    catalogue->productIndex = 2;
    const std::size_t products = catalogue->productModule.ProductList.size();
    ASSERT_GT(products, 0u);

    // Leaving for the player unloads the main scene; coming back loads it again.
    auto unload = SceneManager::UnloadSceneAsync(ConstantVariable::mainSceneName);
    ASSERT_TRUE(unload);
    // The unload has to finish before the load starts. Both scenes have the same name, so the
    // lookup by name further down could otherwise find the old one.
    ASSERT_TRUE(env->RunUntil([&] { return unload->isDone(); }));
    auto load = SceneManager::LoadSceneAsync(ConstantVariable::mainSceneName);
    ASSERT_TRUE(load);
    ASSERT_TRUE(env->RunUntil([&] { return load->isDone(); }));
    // Extra frames let the duplicate managers be destroyed, and give an unwanted logo, panel or
    // request time to show itself.
    env->Frames(30);

    EXPECT_EQ(AppManager::Instance(), app);
    EXPECT_EQ(JsonManager::Instance(), catalogue);
    EXPECT_EQ(LanguageManager::Instance(), language);
    EXPECT_TRUE(app->isViaSavedProcedureScreen);
    EXPECT_EQ(catalogue->productIndex, 2);
    EXPECT_EQ(catalogue->productModule.ProductList.size(), products);
    // The second scene's copies went; the objects that carried them stayed.
    Scene* again = SceneManager::GetSceneByName(ConstantVariable::mainSceneName);
    ASSERT_NE(again, nullptr);
    for (const char* name : {"AppManager", "JsonManager", "LanguageManager"}) {
        GameObject* holder = again->FindRoot(name);
        ASSERT_NE(holder, nullptr) << name;
        EXPECT_TRUE(holder->components().size() == 1) << name << " should carry only its Transform";
    }
    // In contrast to the three holders above, this manager's root object is gone from the new
    // scene altogether.
    EXPECT_EQ(again->FindRoot("DeepLinkingManager"), nullptr);

    // No logo, no panel: the scene loader decides what to show. Nothing was fetched again.
    EXPECT_FALSE(driver->IsShown(kLogo));
    EXPECT_TRUE(ShownPanels().empty());
    // The log covers both scenes, so a count still at 1 means that the second one requested
    // nothing.
    EXPECT_EQ(CountOccurrences(service->Log(), "VornFixlane_3.json"), 1);
    EXPECT_EQ(CountOccurrences(service->Log(), "ProductsData_v1.5.4.json"), 1);

    // The new scene's switcher is the one in charge.
    ASSERT_TRUE(PanelManager_Main::Instance);
    EXPECT_EQ(PanelManager_Main::Instance->gameObject()->scene(), again);
    PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::HomeScreenPanel);
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"HomeScreenPanel"});
}

// --- failures and retry ---------------------------------------------------------------------

enum class Request { Language, Catalogue };
// NoNetwork, ServerError and Hung send the app to another host, while the other three damage or
// remove the service's file. How a fault is undone later follows from this split.
enum class Fault { NoNetwork, NotFound, ServerError, Truncated, WrongShape, Hung };

struct FailureCase {
    Request request;
    Fault fault;
    // It also becomes part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // Without this operator GoogleTest would print the parameter as raw bytes in its messages.
    friend std::ostream& operator<<(std::ostream& os, const FailureCase& c) { return os << c.name; }
};

class StartUpFailureTest : public AppTest, public ::testing::WithParamInterface<FailureCase> {};

// One fault goes through three attempts: the start fails, a first retry fails while the fault
// lasts, and a second retry succeeds after the repair.
TEST_P(StartUpFailureTest, LogoStaysUnderTheRetryPopUpAndRetryProceedsOnceFixed) {
    const FailureCase& c = GetParam();
    const std::string file = c.request == Request::Language ? kLanguagePath : kCataloguePath;
    // Read before the fault is set up, because some faults remove or overwrite this file and the
    // repair writes the saved text back.
    const std::string good = testsupport::ReadFile(service->root() / file);
    const char* hostKey = c.request == Request::Language ? "languageFileUrl" : "storageBucketUrl";
    const char* hostDir = c.request == Request::Language ? "lang/" : "bucket/";

    // Both servers are declared outside the switch because the app keeps calling them after it,
    // and the repair step needs them again.
    std::unique_ptr<LateService> late;
    std::unique_ptr<FlakyServer> flaky;
    switch (c.fault) {
        case Fault::NoNetwork:
            // The service is created but not started: its address is already known and can be put
            // in the settings, while nothing answers there until Start is called.
            late = std::make_unique<LateService>(service->root(), service->salt(), service->secret());
            Settings::Set(hostKey, late->BaseUrl() + hostDir);
            break;
        case Fault::NotFound:
            std::filesystem::remove(service->root() / file);
            break;
        case Fault::ServerError:
            flaky = std::make_unique<FlakyServer>(service->root());
            flaky->FailWith(500);
            Settings::Set(hostKey, flaky->BaseUrl() + hostDir);
            break;
        case Fault::Hung:
            // The host takes the request and never answers: the content downloads' limit applies.
            flaky = std::make_unique<FlakyServer>(service->root());
            flaky->Hang(true);
            Settings::Set(hostKey, flaky->BaseUrl() + hostDir);
            // The limit has to run out twice, at the start and at the first retry, so one second
            // keeps the test short.
            Settings::Set(TransferTimeouts::kConnectTimeoutSeconds, "1");
            break;
        case Fault::Truncated:
            // Half the text leaves the outer brace unclosed, so the file arrives but cannot be
            // parsed.
            testsupport::WriteFile(service->root() / file, good.substr(0, good.size() / 2));
            break;
        case Fault::WrongShape:
            // This is valid JSON, so parsing succeeds and the error has to be found in the
            // structure: a number in place of the list, or an array in place of the catalogue's
            // object.
            testsupport::WriteFile(service->root() / file, c.request == Request::Language
                                                               ? R"({"languageList": 5})"
                                                               : R"([1, 2, 3])");
            break;
    }

    ASSERT_NE(env->StartApp(), nullptr);
    ASSERT_TRUE(env->RunUntil([&] { return driver->IsShown(kPopup); })) << service->Log();
    env->Frames(10);
    EXPECT_TRUE(driver->IsShown(kLogo));
    EXPECT_TRUE(ShownPanels().empty());
    EXPECT_EQ(TextAt(kPopupHeader), "Internet Connection Error");
    EXPECT_EQ(TextAt(kPopupMessage), "Please verify you are connected to the Internet and try again");
    EXPECT_EQ(TextAt(kPopupFirst), "Retry");
    EXPECT_FALSE(driver->IsShown(kPopupSecond));

    // A retry while the fault lasts fails the same way.
    ASSERT_TRUE(driver->Click(kPopupFirst));
    // The wait on the next line depends on this: if the old pop-up were still up, it would end at
    // once without a second failure having happened.
    EXPECT_FALSE(driver->IsShown(kPopup));
    ASSERT_TRUE(env->RunUntil([&] { return driver->IsShown(kPopup); }));
    EXPECT_TRUE(driver->IsShown(kLogo));

    // The service is back: "Retry" goes on to the first panel.
    switch (c.fault) {
        case Fault::NoNetwork:
            late->Start();
            break;
        case Fault::ServerError:
            flaky->FailWith(0);
            break;
        case Fault::Hung:
            flaky->Hang(false);
            break;
        // NotFound, Truncated and WrongShape all changed the file on the service, so writing the
        // saved text back repairs each of them.
        default:
            testsupport::WriteFile(service->root() / file, good);
            break;
    }
    ASSERT_TRUE(driver->Click(kPopupFirst));
    ASSERT_TRUE(env->RunUntil([&] { return driver->IsShown(PanelPath(MainPanelEnum::WelcomePanel)); }))
        << service->Log();
    EXPECT_FALSE(driver->IsShown(kLogo));
    EXPECT_FALSE(driver->IsShown(kPopup));
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"WelcomePanel"});
}

// A language host in trouble never blocks start-up (StartUpLanguageTest); the catalogue's does.
const FailureCase kFailureCases[] = {
    {Request::Catalogue, Fault::NoNetwork, "CatalogueNoNetwork"},
    {Request::Catalogue, Fault::NotFound, "CatalogueNotFound"},
    {Request::Catalogue, Fault::ServerError, "CatalogueServerError"},
    {Request::Catalogue, Fault::Truncated, "CatalogueTruncated"},
    {Request::Catalogue, Fault::WrongShape, "CatalogueWrongShape"},
    {Request::Catalogue, Fault::Hung, "CatalogueHostNeverAnswers"},
};

INSTANTIATE_TEST_SUITE_P(EachRequestAndFault, StartUpFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(StartUpTest, ACatalogueFromAnEarlierRunIsNotTrustedInPlaceOfAFetch) {
    // A good catalogue stored by an earlier run, then a start without the service's copy.
    testsupport::WriteFile(env->dataDir() / "data" / "ProductsData.json",
                           testsupport::ReadFile(service->root() / kCataloguePath));
    // The only catalogue left is the one on disk. The pop-up awaited below shows that the app
    // asked the service all the same and did not fall back to it.
    std::filesystem::remove(service->root() / kCataloguePath);
    ASSERT_NE(env->StartApp(), nullptr);
    ASSERT_TRUE(env->RunUntil([&] { return driver->IsShown(kPopup); }));
    env->Frames(30);
    EXPECT_TRUE(driver->IsShown(kLogo));
    EXPECT_TRUE(ShownPanels().empty());
}

// --- app update -----------------------------------------------------------------------------

struct UpdateCase {
    const char* name;
    // When false, the whole version record is removed and the version below is not used.
    bool hasRecord;
    std::string version;
    bool popUp;
    friend std::ostream& operator<<(std::ostream& os, const UpdateCase& c) { return os << c.name; }
};

class AppUpdateTest : public AppTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(AppUpdateTest, PopUpExactlyWhenTheVersionsDiffer) {
    const UpdateCase& c = GetParam();
    const std::string storeLink = "https://store.example.test/fixlane";
    EditJson(kCataloguePath, [&](nlohmann::json& j) {
        if (!c.hasRecord) {
            j.erase("appVersionModule");
            // Going on would undo the removal, since operator[] on a JSON object creates a missing
            // key.
            return;
        }
        // The key must be spelt as the catalogue has it. Another spelling would add a second key
        // without an error and leave the old version in force.
        j["appVersionModule"]["andoridVersion"] = c.version;
        j["appVersionModule"]["andoridStoreLink"] = storeLink;
    });
    std::vector<std::string> opened;
    // Links are recorded here instead of being opened, and the call hands back the opener it
    // replaces so that it can be restored at the end.
    auto previous = Application::SetUrlOpener([&](const std::string& url) { opened.push_back(url); });

    StartAndWaitFor(MainPanelEnum::WelcomePanel);
    // The cases without a pop-up have nothing to wait for, so a few frames give a wrong one the
    // chance to appear.
    env->Frames(5);
    EXPECT_EQ(driver->IsShown(kPopup), c.popUp);
    if (c.popUp) {
        EXPECT_EQ(TextAt(kPopupHeader), "Upgrade Required");
        EXPECT_EQ(
            TextAt(kPopupMessage),
            "You are using the previous version. Please click confirm to upgrade to our latest version.");
        EXPECT_EQ(TextAt(kPopupFirst), "Confirm");
        EXPECT_FALSE(driver->IsShown(kPopupSecond));
        // "Confirm" opens the store page and the pop-up comes straight back.
        for (int i = 1; i <= 2; ++i) {
            ASSERT_TRUE(driver->Click(kPopupFirst));
            // Each click opens the store exactly once: one entry after the first, two after the
            // second. A mismatch stops the test before back() is called on what may be an empty
            // list.
            ASSERT_EQ(opened.size(), static_cast<std::size_t>(i));
            EXPECT_EQ(opened.back(), storeLink);
            EXPECT_TRUE(driver->IsShown(kPopup));
            EXPECT_EQ(TextAt(kPopupHeader), "Upgrade Required");
        }
    }
    // The pop-up does not replace the first panel, which stays shown with or without it.
    EXPECT_TRUE(driver->IsShown(PanelPath(MainPanelEnum::WelcomePanel)));
    Application::SetUrlOpener(previous);
}

// The versions are compared as exact text, not by order: with the app at 1.5.4, the older 1.5.3, a
// trailing space and an empty string all raise the pop-up. Only an equal version or a missing
// record keeps it away.
INSTANTIATE_TEST_SUITE_P(Versions, AppUpdateTest,
                         ::testing::Values(UpdateCase{"Same", true, "1.5.4", false},
                                           UpdateCase{"OneCharacterNewer", true, "1.5.5", true},
                                           UpdateCase{"OneCharacterOlder", true, "1.5.3", true},
                                           UpdateCase{"TrailingSpace", true, "1.5.4 ", true},
                                           UpdateCase{"Empty", true, "", true},
                                           UpdateCase{"NoVersionRecord", false, "", false}),
                         [](const ::testing::TestParamInfo<UpdateCase>& info) { return info.param.name; });

}  // namespace
