/*
 * Runs the app against a local content service and checks how the catalogue is fetched, stored,
 * parsed and used to open the first panel, along with the ways this can go wrong. The fixture
 * holds the service, a mirror over the same root that can be told to fail, and one app run; the
 * settings decide which host the app asks. Tests rewrite the served file or break a host before
 * starting the run, then step frames until a panel or the pop-up appears. The table tests build a
 * fresh run per case and put the original file back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Debug.h"
#include "support/MainSceneEnv.h"

namespace {

namespace fs = std::filesystem;
using namespace scenetest;

// Members are public so the case tables can break and heal the hosts.
class CatalogueFetch : public ::testing::Test {
public:
    // The service comes first because the mirror is built over its root and the settings need its
    // address. The settings are pointed at the service after the AppRun is made, an order the
    // table tests repeat. The mirror is built here but not started. If an ASSERT fails, GoogleTest
    // skips the test body, so no test works on a half-built fixture.
    void SetUp() override {
        service = std::make_unique<testsupport::ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->error();
        mirror = std::make_unique<MirrorHost>(service->root());
        run = std::make_unique<AppRun>();
        PointSettingsAt(service->BaseUrl());
        served = testsupport::ReadFile(service->root() / kCatalogueFile);
    }
    // GoogleTest calls this even when SetUp stopped early; pointers not yet filled are null then,
    // and reset() on them does nothing. The URL opener goes first because it may refer to a test's
    // local variables, and the app goes before the hosts it is connected to.
    void TearDown() override {
        Application::SetUrlOpener(nullptr);
        run.reset();
        mirror.reset();
        service.reset();
    }

    JsonManager& catalogue() { return *JsonManager::Instance(); }
    // Every edit starts from the bytes read in SetUp, not from the file now on disk, so the edits
    // of successive cases do not add up. The result goes through dump(), which drops the layout
    // and sorts the keys, so an edited file can differ from `served` in bytes where the values
    // agree.
    void EditCatalogue(const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json j = nlohmann::json::parse(served);
        edit(j);
        Replace(service->root() / kCatalogueFile, j.dump());
    }
    // A failed ASSERT in here returns from this helper alone: the test is marked as failed, but
    // its body goes on unless it checks HasFatalFailure().
    void StartAndWaitForFirstPanel() {
        ASSERT_NE(run->Start(), nullptr);
        ASSERT_TRUE(run->RunUntil([] { return PanelShown(MainPanelEnum::WelcomePanel); }))
            << "shown: " << ShownPanels().size() << "; service log:\n"
            << service->Log();
    }

    std::unique_ptr<testsupport::ServiceFixture> service;
    // Offers the service's files under an address of its own. A test that wants it must point
    // kStorageBucketUrl at it and call Start(); until then the app does not reach it.
    std::unique_ptr<MirrorHost> mirror;
    std::unique_ptr<AppRun> run;
    std::string served;  // the catalogue as the service holds it
};

TEST_F(CatalogueFetch, ArrivingCatalogueIsStoredAsReceivedParsedAndOpensTheFirstPanel) {
    // A catalogue left by an earlier run is replaced, not merged or preferred.
    fs::create_directories(run->dataDir() / "data");
    testsupport::WriteFile(run->dataDir() / "data" / "ProductsData.json",
                           R"({"ProductList":[{"ProductName":"Old"}]})");
    StartAndWaitForFirstPanel();
    // Compared as bytes, not as parsed JSON: storing a re-serialised copy would change the layout
    // and fail here.
    EXPECT_EQ(testsupport::ReadFile(run->dataDir() / "data" / "ProductsData.json"), served);
    const auto expected = nlohmann::json::parse(served);
    ASSERT_EQ(catalogue().productModule.ProductList.size(), expected["ProductList"].size());
    EXPECT_EQ(catalogue().productModule.ProductList[0].ProductName,
              expected["ProductList"][0]["ProductName"]);
    // The requested file name carries the running version, 1.5.4. The bucket address is the common
    // base of the catalogue and the pictures, while the videos have a base of their own.
    EXPECT_EQ(catalogue().catalogueUrl, service->BucketUrl() + "ProductsData_v1.5.4.json");
    EXPECT_EQ(catalogue().imageBaseUrl, service->BucketUrl() + "ProductImgage/");
    EXPECT_EQ(catalogue().videoBaseUrl, service->ClipsUrl());
    EXPECT_FALSE(LogoShown());
    EXPECT_FALSE(PopupShown());  // the samples name this release's version
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{"WelcomePanel"});
}

// Each way the catalogue request can fail leaves the logo under the retry pop-up, applies nothing
// (not even a catalogue stored by an earlier run), waits for the user, and recovers through "Retry"
// once the service is back.
TEST_F(CatalogueFetch, FailuresShowTheRetryPopUpAndRetryRecovers) {
    // breakIt runs before the app starts, healIt while the retry pop-up is showing.
    struct Case {
        const char* name;
        std::function<void(CatalogueFetch&)> breakIt;
        std::function<void(CatalogueFetch&)> healIt;
    };
    // Moves the bucket address to the mirror. On its own this makes the "no answer" case, because
    // the mirror has not been started and nothing answers at that address.
    const auto viaMirror = [](CatalogueFetch& t) {
        Settings::Set(AppSettings::kStorageBucketUrl, t.mirror->BaseUrl() + "bucket/");
    };
    const auto restore = [](CatalogueFetch& t) { Replace(t.service->root() / kCatalogueFile, t.served); };
    const std::vector<Case> cases = {
        {"no answer", viaMirror, [](CatalogueFetch& t) { t.mirror->Start(); }},
        {"404", [](CatalogueFetch& t) { fs::remove(t.service->root() / kCatalogueFile); }, restore},
        {"500",
         [&](CatalogueFetch& t) {
             // The mirror must be running here, so that the app meets an answered 500 and not a
             // refused connection as in the first case.
             viaMirror(t);
             t.mirror->Start();
             t.mirror->FailWith(500, kCatalogueFile);
         },
         [](CatalogueFetch& t) { t.mirror->Heal(); }},
        {"truncated",
         [](CatalogueFetch& t) {
             // Half of the text leaves the outermost object unclosed: the download itself succeeds
             // and the parser has to notice the loss.
             Replace(t.service->root() / kCatalogueFile, t.served.substr(0, t.served.size() / 2));
         },
         restore},
        {"not JSON",
         [](CatalogueFetch& t) { Replace(t.service->root() / kCatalogueFile, "<html>gone</html>"); },
         restore},
        {"a JSON array", [](CatalogueFetch& t) { Replace(t.service->root() / kCatalogueFile, "[1, 2, 3]"); },
         restore},
        {"the language file in its place",
         [](CatalogueFetch& t) {
             // The host answers normally with a file of the wrong kind, so the app can tell from
             // the content alone that this is no catalogue.
             Replace(t.service->root() / kCatalogueFile,
                     testsupport::ReadFile(t.service->root() / kLanguageFile));
         },
         restore},
        {"a product list of the wrong type",
         [](CatalogueFetch& t) { t.EditCatalogue([](nlohmann::json& j) { j["ProductList"] = "none"; }); },
         restore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run.reset();  // closes its connections first, so the mirror stops at once
        mirror.reset();
        run = std::make_unique<AppRun>();
        // Each new run needs its settings pointed again. This also takes the bucket address back
        // from the mirror after a case that used viaMirror.
        PointSettingsAt(service->BaseUrl());
        mirror = std::make_unique<MirrorHost>(service->root());
        fs::create_directories(run->dataDir() / "data");
        // The stored copy is complete and valid, so the empty ProductList checked below shows that
        // it was left unused, not that there was nothing to use.
        testsupport::WriteFile(run->dataDir() / "data" / "ProductsData.json", served);
        c.breakIt(*this);

        ASSERT_NE(run->Start(), nullptr);
        ASSERT_TRUE(run->RunUntil([] { return PopupShown(); }));
        EXPECT_EQ(Popup(), kConnectionError);
        EXPECT_TRUE(LogoShown());
        EXPECT_TRUE(ShownPanels().empty());
        EXPECT_TRUE(catalogue().productModule.ProductList.empty());
        EXPECT_FALSE(catalogue().productModule.appVersionModule);
        // Nothing retries by itself.
        run->Frames(120);
        EXPECT_TRUE(PopupShown());
        EXPECT_TRUE(ShownPanels().empty());

        // Healing has to come before the click, because Retry starts the new request and a host
        // still broken would answer it with the same failure.
        c.healIt(*this);
        ASSERT_TRUE(run->driver().Click(FirstButtonPath()));
        ASSERT_TRUE(run->RunUntil([] { return PanelShown(MainPanelEnum::WelcomePanel); }));
        EXPECT_FALSE(LogoShown());
        EXPECT_FALSE(PopupShown());
        EXPECT_EQ(catalogue().productModule.ProductList.size(),
                  nlohmann::json::parse(served)["ProductList"].size());
        // Leaves the original bytes in place whatever healIt did; for the mirror cases, which did
        // not touch the file, this writes the same content again.
        restore(*this);
    }
}

TEST_F(CatalogueFetch, AMissingBucketSettingIsNamedAndRetryUsesItOnceSet) {
    Settings::Set(AppSettings::kStorageBucketUrl, "");
    // The capture is set up before the app starts, so that it holds the error logged during the
    // first attempt.
    LogCapture log;
    ASSERT_NE(run->Start(), nullptr);
    ASSERT_TRUE(run->RunUntil([] { return PopupShown(); }));
    const PopupTexts missing{"Setting Missing", "The setting storageBucketUrl is not set.", "Retry", false};
    EXPECT_EQ(Popup(), missing);
    bool logged = false;
    for (const std::string& e : log.Errors())
        logged |= e.find("Catalogue: The setting storageBucketUrl is not set.") != std::string::npos;
    EXPECT_TRUE(logged) << ::testing::PrintToString(log.Errors());
    // The file name missing from the service's log shows that the setting is checked before a
    // request is made.
    EXPECT_EQ(service->Log().find("ProductsData_v"), std::string::npos) << "nothing is fetched";

    // The app keeps running while the address is filled in, so Retry has to read the setting anew
    // and cannot rely on a value kept from the start.
    PointSettingsAt(service->BaseUrl());
    ASSERT_TRUE(run->driver().Click(FirstButtonPath()));
    ASSERT_TRUE(run->RunUntil([] { return PanelShown(MainPanelEnum::WelcomePanel); }));
}

// One value of the wrong type costs only that value: it reads as if its key were absent, one line
// names where it was, and the catalogue opens the first panel as usual.
TEST_F(CatalogueFetch, WrongTypedValuesKeepTheirDefaultsAndTheCatalogueIsUsed) {
    // `edit` damages one value, `logged` is the place and reason expected after "Catalogue: ", and
    // `check` looks at what was read, with a neighbouring value where that shows the damage went
    // no further.
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        const char* logged;
        std::function<void(const ProductModule&)> check;
    };
    const std::vector<Case> cases = {
        {"a null ProductIndex", [](nlohmann::json& j) { j["ProductList"][2]["ProductIndex"] = nullptr; },
         "ProductList[2].ProductIndex: expected integer, found null",
         [](const ProductModule& m) {
             // 0 is the default the field falls back to. The entry keeps its name and the next
             // entry keeps its index 3, so the loss stays with the one field.
             EXPECT_EQ(m.ProductList[2].ProductIndex, 0);
             EXPECT_EQ(m.ProductList[2].ProductName, "CimratServer");
             EXPECT_EQ(m.ProductList[3].ProductIndex, 3);
         }},
        {"IsActive as text", [](nlohmann::json& j) { j["ProductList"][0]["IsActive"] = "yes"; },
         "ProductList[0].IsActive: expected boolean, found string",
         [](const ProductModule& m) {
             EXPECT_FALSE(m.ProductList[0].IsActive);
             EXPECT_TRUE(m.ProductList[1].IsActive);
         }},
        {"a fractional number",
         [](nlohmann::json& j) { j["ProductList"][0]["FactorList"][1]["FactorIndex"] = 1.5; },
         "ProductList[0].FactorList[1].FactorIndex: expected integer, found number",
         [](const ProductModule& m) {
             // 1.5 is not cut down to 1: a fraction counts as the wrong type and the field keeps
             // 0. The message says "number" because nlohmann's type name does not tell fractions
             // from integers.
             EXPECT_EQ(m.ProductList[0].FactorList[1].FactorIndex, 0);
             EXPECT_FALSE(m.ProductList[0].FactorList[1].ModelList.empty());
         }},
        {"a model of the wrong shape",
         [](nlohmann::json& j) { j["ProductList"][0]["FactorList"][0]["ModelList"][0] = 7; },
         "ProductList[0].FactorList[0].ModelList[0]: expected object, found number",
         [](const ProductModule& m) {
             // The model keeps its place, so the ones after it keep their indices.
             const auto& models = m.ProductList[0].FactorList[0].ModelList;
             // Guards the two accesses below: an EXPECT would carry on and read past the end of a
             // shorter list.
             ASSERT_GE(models.size(), 2u);
             EXPECT_EQ(models[0].ModelName, "");
             EXPECT_EQ(models[1].ModelName, "AT 3700");
         }},
        {"a list of the wrong type deep down",
         [](nlohmann::json& j) {
             j["ProductList"][0]["FactorList"][0]["ModelList"][1]["languageAvailableIDList"] = "0,1";
         },
         "ProductList[0].FactorList[0].ModelList[1].languageAvailableIDList: expected array, found string",
         [](const ProductModule& m) {
             EXPECT_TRUE(m.ProductList[0].FactorList[0].ModelList[1].languageAvailableIDList.empty());
             EXPECT_EQ(m.ProductList[0].FactorList[0].ModelList[1].ModelID, 102);
         }},
        {"a version record of the wrong type", [](nlohmann::json& j) { j["appVersionModule"] = 1.5; },
         "appVersionModule: expected object, found number",
         [](const ProductModule& m) { EXPECT_FALSE(m.appVersionModule); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run.reset();
        run = std::make_unique<AppRun>();
        PointSettingsAt(service->BaseUrl());
        EditCatalogue(c.edit);
        LogCapture log;
        StartAndWaitForFirstPanel();
        // This holds for the damaged version record too: without a record there is no update
        // check, so no update is asked for.
        EXPECT_FALSE(PopupShown());
        EXPECT_TRUE(log.Contains(std::string("Catalogue: ") + c.logged)) << c.logged;
        // A damaged value is worth a log line but is no error: the line is found in the whole
        // capture and must be absent from Errors().
        for (const std::string& e : log.Errors()) EXPECT_EQ(e.find("Catalogue"), std::string::npos) << e;
        const ProductModule& read = catalogue().productModule;
        ASSERT_EQ(read.ProductList.size(), nlohmann::json::parse(served)["ProductList"].size());
        c.check(read);
        // What is stored is what arrived; the next start reads it the same way.
        EXPECT_EQ(testsupport::ReadFile(run->dataDir() / "data" / "ProductsData.json"),
                  testsupport::ReadFile(service->root() / kCatalogueFile));
        Replace(service->root() / kCatalogueFile, served);
    }
}

// A data folder the app cannot write to is no connection problem, whatever the pop-up says: the log
// names the file that could not be stored and why, and nothing retries by itself.
// The catalogue that arrived still serves this run: the first panel opens, the cause is logged,
// and nothing is fetched again.
TEST_F(CatalogueFetch, AnUnwritableDataFolderIsLoggedWithItsRealCause) {
    // sysfs: the folder exists and not even root may create a file in it.
    const fs::path readOnly = "/sys/fs";
    // A trial write decides whether the test can run. Where it succeeds, the folder would not
    // produce the error the test waits for.
    if (FileSystem::WriteAllBytes(readOnly / "fixlane-probe", "x"))
        GTEST_SKIP() << "/sys/fs is writable here";
    // Set after the run is built and before it starts, so the app already meets the read-only
    // folder when it stores the first catalogue.
    FileSystem::SetPersistentDataPath(readOnly);
    LogCapture log;
    ASSERT_NE(run->Start(), nullptr);
    ASSERT_TRUE(run->RunUntil([] { return PanelShown(MainPanelEnum::WelcomePanel); }));
    const std::string stored = (readOnly / "ProductsData.json").string();
    bool named = false;
    // Both parts must stand in the same line: the path alone does not give the cause, and the
    // cause alone could belong to another file.
    for (const std::string& e : log.Errors())
        if (e.find("Catalogue: cannot store " + stored + ": ") != std::string::npos &&
            e.find("Permission denied") != std::string::npos)
            named = true;
    EXPECT_TRUE(named) << ::testing::PrintToString(log.Errors());
    for (const std::string& e : log.Errors())
        EXPECT_EQ(e.find("Catalogue fetch failed"), std::string::npos) << e;
    // Counts how often the service's log mentions the catalogue file, resuming one character after
    // each hit until find() gives npos. The local `served` holds that log and hides the fixture
    // member of the same name.
    auto fetches = [&] {
        const std::string served = service->Log();
        std::size_t n = 0;
        for (std::size_t at = served.find(kCatalogueFile); at != std::string::npos;
             at = served.find(kCatalogueFile, at + 1))
            ++n;
        return n;
    };
    // Just the growth matters: however many mentions one fetch leaves, the count must be the same
    // after 120 idle frames.
    const std::size_t before = fetches();
    run->Frames(120);
    EXPECT_EQ(fetches(), before);
    EXPECT_FALSE(PopupShown());
    EXPECT_TRUE(PanelShown(MainPanelEnum::WelcomePanel));
}

TEST_F(CatalogueFetch, RetryWhileAFetchIsUnderWayStartsNoSecond) {
    Settings::Set(AppSettings::kStorageBucketUrl, mirror->BaseUrl() + "bucket/");
    mirror->Start();
    mirror->FailWith(500);
    ASSERT_NE(run->Start(), nullptr);
    ASSERT_TRUE(run->RunUntil([] { return PopupShown(); }));
    // Taken once the first fetch has failed, so further requests belong to the retries. From a
    // count of 1, the two calls must end at 2: the first starts a fetch, and the second finds it
    // under way and adds nothing. No frame is run between them.
    const int before = mirror->requests();
    catalogue().RetryBut();
    catalogue().RetryBut();
    EXPECT_TRUE(catalogue().IsFetching());
    ASSERT_TRUE(run->RunUntil([&] { return !catalogue().IsFetching(); }));
    EXPECT_EQ(mirror->requests(), before + 1);
    EXPECT_EQ(Popup(), kConnectionError);
}

// The running version is "1.5.4"; any difference in the catalogue's andoridVersion asks for the
// update, and the pop-up cannot be dismissed: "Confirm" opens the store and raises it again.
TEST_F(CatalogueFetch, UpdateCheckComparesVersionsExactly) {
    struct Case {
        const char* name;
        std::optional<std::string> andoridVersion;  // none: no version record at all
        bool asksForUpdate;
    };
    // An empty string is still a version record and differs from "1.5.4", so it asks for the
    // update, while a missing record asks for nothing. The optional keeps these two apart.
    const std::vector<Case> cases = {
        {"the same version", "1.5.4", false},
        {"one character newer", "1.5.5", true},
        {"one character older", "1.5.3", true},
        {"a trailing blank", "1.5.4 ", true},
        {"shorter", "1.5", true},
        {"empty", "", true},
        {"no version record", std::nullopt, false},
    };
    // The table is written around this version; if it changes, the test stops here instead of
    // failing case by case with misleading messages.
    ASSERT_EQ(JsonManager::ApplicationVersion(), "1.5.4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run.reset();  // closes its connections first, so the mirror stops at once
        mirror.reset();
        run = std::make_unique<AppRun>();
        PointSettingsAt(service->BaseUrl());
        EditCatalogue([&](nlohmann::json& j) {
            if (c.andoridVersion)
                j["appVersionModule"]["andoridVersion"] = *c.andoridVersion;
            else
                j.erase("appVersionModule");
        });
        std::vector<std::string> opened;
        // The opener writes into a vector that lives for one pass of the loop, so it must be
        // removed before the pass ends. After a failed ASSERT, TearDown removes it.
        Application::SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
        StartAndWaitForFirstPanel();
        run->Frames(2);
        EXPECT_EQ(catalogue().AppUpdateStatus(), c.asksForUpdate);
        EXPECT_EQ(PopupShown(), c.asksForUpdate);
        if (c.asksForUpdate) {
            EXPECT_EQ(Popup(), kUpgradeRequired);
            ASSERT_TRUE(run->driver().Click(FirstButtonPath()));
            EXPECT_EQ(opened, std::vector<std::string>{"https://fixlane.example/store/android"});
            EXPECT_TRUE(PopupShown());
            EXPECT_EQ(Popup(), kUpgradeRequired);
        }
        // One click opens the store once; raising the pop-up again must not open it a second time.
        EXPECT_EQ(opened.size(), c.asksForUpdate ? 1u : 0u);

        // A check that finds no update hides whatever the pop-up shows; without a version record
        // there is no check at all.
        NotificationUIManager::Instance->SetNotification(LanguageEnum::PoopUpPanel_DownloadConfirmation, "H",
                                                         "M", "Yes", [] {});
        // The unrelated pop-up tells the outcomes apart: with "1.5.5" the upgrade text replaces
        // it, with "1.5.4" it is hidden, and without a record it stays up, hence the negated
        // has_value() below.
        catalogue().CheckAppUpdate();
        if (c.asksForUpdate)
            EXPECT_EQ(Popup(), kUpgradeRequired);
        else
            EXPECT_EQ(PopupShown(), !c.andoridVersion.has_value());
        Application::SetUrlOpener(nullptr);
        Replace(service->root() / kCatalogueFile, served);
    }
}

TEST_F(CatalogueFetch, PictureFoldersLieInTheDataDirectoryAndAreCreated) {
    StartAndWaitForFirstPanel();
    const std::string data = FileSystem::persistentDataPath().string();
    // The trailing slash is part of the returned path, so a file name can be appended directly.
    EXPECT_EQ(catalogue().GetProductImage_LocalDirectory(), data + "/SupportFiles/ProductImage/");
    EXPECT_EQ(catalogue().GetPositionImage_LocalDirectory(), data + "/SupportFiles/PositionImage/");
    EXPECT_TRUE(fs::is_directory(data + "/SupportFiles/ProductImage/"));
    EXPECT_TRUE(fs::is_directory(data + "/SupportFiles/PositionImage/"));
    EXPECT_EQ(catalogue().positionBaseUrl, service->BucketUrl() + "PositionImage/");
}

}  // namespace
