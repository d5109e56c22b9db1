// Saved procedures as a technician uses them: the real `fixlane` program, headless, downloads a
// sample model; a later run opens it from "Saved Procedures" after the content service has gone
// away; a third run deletes it. Screenshots of each screen on the way.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "content/BinaryFormatterUtlitity.h"
#include "e2e/HeadlessRun.h"
#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Paths start at the main scene's canvas ("C/" below) or the procedure scene's ("B/").
std::string Expand(const std::string& script) {
    return e2e::Expand(e2e::Expand(script, "C/", "MainScene/Canvas/"), "B/", "BundleUIScene/Canvas/");
}

class SavedProceduresWalk : public ::testing::Test {
protected:
    TempDir work;
    std::unique_ptr<testsupport::ServiceFixture> service = std::make_unique<testsupport::ServiceFixture>();

    void SetUp() override {
        ASSERT_TRUE(service->ok()) << service->error();
        PointSettingsAt(*service);
        fs::create_directories(work / "shots");
    }
    void PointSettingsAt(const testsupport::ServiceFixture& s) {
        WriteFile(work / "settings.json", e2e::SettingsFor(s));
    }
    std::vector<std::string> Argv(const std::string& scriptName) {
        return e2e::HeadlessArgv(work.path(), work / scriptName);
    }
    fs::path PackageDir() const { return work / "data/SupportFiles/1.5.1/CS220"; }
    fs::path SavedFile() const { return work / "data/SupportFiles/1.5.1/ProductDownloadData.gd"; }
};

TEST_F(SavedProceduresWalk, DownloadThenOpenWithTheServiceGoneThenDelete) {
    // First run: the catalogue walk to a download; the finished download opens the model.
    WriteFile(work / "download.script", Expand(R"(wait shown C/WelcomePanel 30
click C/WelcomePanel/Body/TermsAndConditionBut
click C/TermsAndConditionsPanel/Body/Iagree
wait shown C/HomeScreenPanel 5
click C/HomeScreenPanel/Body/ChooseSystem_But
wait shown C/ProductPanel 5
click C/ProductPanel/Body/ProductScroll/Viewport/Content/ProductTile_2/productBut
wait shown C/ModelSelectionPanel 5
click C/ModelSelectionPanel/Body/ModelScroll/Viewport/Content/ModelTile_0
click C/ModelSelectionPanel/Body/ProceedBut
wait shown C/ServiceTagPanel 5
type C/ServiceTagPanel/Body/TagBox/tagInputField abc1234
click C/ServiceTagPanel/Body/LookUPBut
wait shown C/ServiceTagPanel/DownloadPopUp 5
click C/ServiceTagPanel/DownloadPopUp/Card/Buttons/YesBut
wait shown B/ProcedurePanel 120
screenshot 1-opened-after-download.png
)"));
    std::string out;
    ASSERT_EQ(testsupport::Run(Argv("download.script"), &out), 0) << out;
    ASSERT_TRUE(fs::exists(PackageDir() / "CS220.corvex"));
    auto saved = BinaryFormatterUtlitity::ConfigLoad(SavedFile());
    ASSERT_TRUE(saved) << saved.ErrorText();
    ASSERT_TRUE(saved->has_value());
    ASSERT_EQ(saved->value().productList.size(), 1u);
    EXPECT_EQ(saved->value().productList[0].ProductModelName, " CS220");

    // Second run: home as usual; then the service goes away, and the saved model opens all the same.
    WriteFile(work / "offline.script", Expand(R"(wait shown C/HomeScreenPanel 30
screenshot 2-home.png
seconds 8
click C/HomeScreenPanel/Body/SavedProcedure_But
wait shown C/OfflineModelPanel 5
expect text C/OfflineModelPanel/Body/ModelList/Viewport/Content/ModelTile_0/ModelNumberTxt " CS220"
screenshot 3-saved-list.png
click C/OfflineModelPanel/Body/ModelList/Viewport/Content/ModelTile_0
click C/OfflineModelPanel/Body/ProceedBut
wait shown B/ProcedurePanel 30
screenshot 4-opened-offline.png
)"));
    {
        testsupport::ChildProcess app(Argv("offline.script"), (work / "offline.log").string());
        ASSERT_TRUE(app.started());
        for (int i = 0; i < 600 && !fs::exists(work / "shots/2-home.png"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(fs::exists(work / "shots/2-home.png")) << ReadFile(work / "offline.log");
        EXPECT_EQ(service->Stop(), 0);
        auto status = app.Wait(120);
        ASSERT_TRUE(status.has_value());
        ASSERT_EQ(*status, 0) << ReadFile(work / "offline.log");
    }
    EXPECT_TRUE(fs::exists(work / "shots/4-opened-offline.png"));

    // Third run, with a service again for the start-up: delete it after the question.
    testsupport::ServiceFixture::Options options;
    options.root = service->root();
    testsupport::ServiceFixture again(options);
    ASSERT_TRUE(again.ok()) << again.error();
    PointSettingsAt(again);
    WriteFile(work / "delete.script", Expand(R"(wait shown C/HomeScreenPanel 30
click C/HomeScreenPanel/Body/SavedProcedure_But
wait shown C/OfflineModelPanel 5
click C/OfflineModelPanel/Body/ModelList/Viewport/Content/ModelTile_0/DeleteBut
expect text C/NotificationUIManager/NotificationPopup/Card/Header "Delete Procedure"
screenshot 5-delete-question.png
click C/NotificationUIManager/NotificationPopup/Card/Buttons/FirstButton
expect shown C/OfflineModelPanel/Body/NoProductSavedTxt
screenshot 6-nothing-saved.png
)"));
    out.clear();
    ASSERT_EQ(testsupport::Run(Argv("delete.script"), &out), 0) << out;
    EXPECT_FALSE(fs::exists(PackageDir()));
    saved = BinaryFormatterUtlitity::ConfigLoad(SavedFile());
    ASSERT_TRUE(saved) << saved.ErrorText();
    ASSERT_TRUE(saved->has_value());
    EXPECT_TRUE(saved->value().productList.empty());
}

}  // namespace
