/*
 * Opens a downloaded model package in a running app and checks both ways the visit can end. A test
 * writes a bundle and its module data to disk, asks AssertBundleManager to open them, then runs
 * frames until the expected scenes or the pop-up appear. The first test follows the scene change
 * from the main scene to the procedure scene and back, once for each panel the user may have come
 * from. The second feeds in content that cannot be opened and expects the package to be removed
 * while the main scene is in place. The fixture keeps one local service and one app run alive for
 * the whole of a test, so loop rounds build on each other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/Zip.h"
#include "content/AssertBundleManager.h"
#include "engine/Scene.h"
#include "kit/ConstantVariable.h"
#include "player/flow/ControlFlowManager.h"
#include "player/panels/PanelManager.h"
#include "storage/PlayerPrefs.h"
#include "support/MainSceneEnv.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace scenetest;

// The text "scene text" is there to be replaced: after the merge the test expects "Battery" in the
// same field. contentObj points at the battery object by its id, which lets the test check that
// the link to the scene survives the merge.
const char* kModuleScene = R"({"objects": [
    {"id": "battery", "name": "Battery"},
    {"name": "Data", "components": [
      {"type": "SequenceDataSource", "fields": {"sequenceList": [
        {"sequenceName": 2, "sequenceNameVal": "scene text", "contentList": [{"contentObj": {"$ref": "battery"}}]}]}},
      {"type": "ProcedureDataSource", "fields": {"procedureUI": {"procedureUIList": [{}]}}}]}]})";

// The procedure refers to its sequence by id 27, the same id given in sequenceList. The language
// block has id 0; the failing case further down offers a block with id 2 and is reported as having
// no English block.
const char* kModuleData = R"({"modelName": "AB 12", "languageList": [{"languageId": 0, "sequenceList": [
    {"sequneceName": "Battery", "sequenceId": 27, "removeVideoURl": "RemoveBattery",
     "removeStepList": [{"stepTxt": "Lift the battery"}]}],
    "procedureList": [{"procedureName": "Battery", "procedureId": 23, "sequnenceList": [{"sequenceId": 27}]}]}]})";

// Builds the package in memory. The paths a and b give "a","b" in the manifest, and each path then
// gets its own entry with the same scene text. No paths give an empty scenes array and no scene
// entry, which is what the "holds no scene" case needs. Paths go into the JSON unescaped, so they
// must hold no quotes or backslashes.
std::string Bundle(const std::vector<std::string>& scenePaths, const std::string& sceneFile) {
    ZipWriter zip;
    std::string list;
    for (const std::string& p : scenePaths) list += (list.empty() ? "\"" : ",\"") + p + "\"";
    zip.Add("manifest.json", R"({"name": "AB12", "scenes": [)" + list + R"(], "assets": []})");
    for (const std::string& p : scenePaths) zip.Add(p, sceneFile);
    return zip.Finish().value();
}

bool Loaded(const std::string& scene) {
    return SceneManager::GetSceneByName(scene) != nullptr;
}

class OpenAndLeave : public ::testing::Test {
protected:
    void SetUp() override {
        // The service comes first because its address goes into the settings, and the settings
        // must be in place before the app starts.
        service = std::make_unique<testsupport::ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->error();
        run = std::make_unique<AppRun>();
        PointSettingsAt(service->BaseUrl());
        // Stored before Start, so the run begins with the terms already marked as viewed and SetUp
        // can wait for the home panel.
        PlayerPrefs::SetString(ConstantVariable::TermsConditionViewedStatus, "Done");
        ASSERT_NE(run->Start(), nullptr);
        ASSERT_TRUE(run->RunUntil([] { return PanelShown(MainPanelEnum::HomeScreenPanel); }));
    }
    void TearDown() override {
        // The app goes before the service it talks to, so it is never left running against a
        // server that is gone.
        run.reset();
        service.reset();
    }

    // Puts a package for model "AB 12" on disk and opens it as a proceed on a present package does.
    void OpenPackage(const std::string& bundle, const std::string& moduleData = kModuleData) {
        ModelType model;
        model.ModelName = "AB 12";
        // The manager names the directory, so the files land where it will look for them. The file
        // names drop the space of the model name: "AB 12" becomes AB12.corvex and AB12Data.json.
        Download_Ref ref = AssertBundleManager::Instance()->GetModelDownloadRef(model);
        // Accepts a directory that already exists, which matters because both tests open the
        // package several times in one run.
        fs::create_directories(ref.directory);
        testsupport::WriteFile(fs::path(ref.directory) / "AB12.corvex", bundle);
        testsupport::WriteFile(fs::path(ref.directory) / "AB12Data.json", moduleData);
        AssertBundleManager::Instance()->OpenPackage(ref);
    }
    int CatalogueFetches() const {
        std::string log = service->Log();
        int n = 0;
        // Stepping one character past each hit keeps find from returning the same one again. A log
        // that mentions ProductsData_v twice gives 2.
        for (std::size_t at = 0; (at = log.find("ProductsData_v", at)) != std::string::npos; ++at) ++n;
        return n;
    }

    std::unique_ptr<testsupport::ServiceFixture> service;
    std::unique_ptr<AppRun> run;
};

TEST_F(OpenAndLeave, OpensIntoTheProcedureAndModuleScenesAndLeavesToThePanelTheUserCameFrom) {
    for (bool viaSaved : {false, true}) {
        SCOPED_TRACE(viaSaved ? "came from saved procedures" : "came from the catalogue");
        // Set before opening, since this flag decides the panel shown after the return: the
        // offline models when true, the model selection when false.
        AppManager::Instance()->isViaSavedProcedureScreen = viaSaved;
        OpenPackage(Bundle({"scenes/ModelA.scene.json"}, kModuleScene));
        ASSERT_TRUE(run->RunUntil([] { return Loaded("BundleUIScene"); }, 120));
        EXPECT_TRUE(Loaded("MainScene")) << "the main scene stays until the module scene is in place";
        ASSERT_TRUE(run->RunUntil([] { return !Loaded("MainScene"); }, 120));
        EXPECT_TRUE(Loaded("BundleUIScene"));
        EXPECT_TRUE(Loaded("ModelA")) << "named after the first scene path, without folders and extension";
        ASSERT_NE(PanelManager::Instance.get(), nullptr);
        EXPECT_EQ(PanelManager::Instance->currentPanelIndex, 0);
        EXPECT_TRUE(PanelManager::Instance->panelList[0]->activeInHierarchy());
        EXPECT_FALSE(PanelManager::Instance->loadingScreen->activeInHierarchy());
        ControlFlowManager* player = ControlFlowManager::Instance.get();
        ASSERT_NE(player, nullptr);
        SequenceData* battery = player->sequenceSource->GetSequenceData("RemoveBattery");
        ASSERT_NE(battery, nullptr);
        // The merged record has two sources: its texts come from the module data, while contentObj
        // is still the object from the scene.
        EXPECT_EQ(battery->sequenceNameVal, "Battery") << "the module data is merged";
        EXPECT_EQ(battery->contentList[0].stepTxt, "Lift the battery");
        EXPECT_EQ(battery->contentList[0].contentObj->name, "Battery");
        // rfind with position 0 can match at the start alone, so this is a "starts with" check.
        EXPECT_EQ(player->videoDirpath.rfind(service->BaseUrl() + "clips/", 0), 0u) << player->videoDirpath;
        ASSERT_EQ(player->procedureSource->procedureList.size(), 1u);
        // Taken after the module has opened, so the later comparison covers just the way back.
        int fetches = CatalogueFetches();

        AppManager::Instance()->LoadMainScene(ConstantVariable::mainSceneName);
        // All three conditions must hold in the same frame: the main scene is in and both module
        // scenes are gone.
        ASSERT_TRUE(run->RunUntil(
            [] { return Loaded("MainScene") && !Loaded("BundleUIScene") && !Loaded("ModelA"); }, 120));
        EXPECT_EQ(AppManager::Instance()->moduleBundle, nullptr);
        run->Frames(3);
        EXPECT_TRUE(
            PanelShown(viaSaved ? MainPanelEnum::OfflineModelPanel : MainPanelEnum::ModelSelectionPanel));
        EXPECT_FALSE(LogoShown());
        EXPECT_EQ(CatalogueFetches(), fetches) << "no catalogue fetch after a visit";
        EXPECT_EQ(JsonManager::Instance()->currentModelType->ModelName, "AB 12") << "the selection is kept";
    }
}

// Content that cannot be opened is the model's fault: the damaged-package pop-up, never the
// connection error, and the package goes so the next proceed downloads it again.
TEST_F(OpenAndLeave, AModelThatCannotBeOpenedReturnsToTheMainSceneAsDamagedContent) {
    struct Case {
        const char* what;
        std::string bundle;
        std::string moduleData;
        // The pop-up is the same in all three cases, so the logged text is what shows that the
        // intended cause was met.
        const char* logged;
    } cases[] = {
        {"a bundle with no scene", Bundle({}, ""), kModuleData, "holds no scene"},
        {"a module scene that does not build",
         Bundle({"scenes/ModelA.scene.json"}, R"({"objects": [{"components": [{"type": "NoSuchType"}]}]})"),
         kModuleData, "the module scene did not load"},
        {"module data without an English block", Bundle({"scenes/ModelA.scene.json"}, kModuleScene),
         R"({"languageList": [{"languageId": 2}]})", "no English block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        OpenPackage(c.bundle, c.moduleData);
        ASSERT_TRUE(run->RunUntil([] { return PopupShown(); }, 120));
        run->Frames(3);
        EXPECT_EQ(Popup(), (PopupTexts{"Damaged Download",
                                       "The stored files of AB12 are damaged and have been removed. "
                                       "Please download the model again.",
                                       "Ok"}));
        EXPECT_FALSE(AssertBundleManager::IsPackagePresent(AssertBundleManager::Instance()->download_Ref))
            << "the damaged package is removed";
        EXPECT_TRUE(Loaded("MainScene"));
        EXPECT_FALSE(Loaded("BundleUIScene"));
        EXPECT_FALSE(Loaded("ModelA"));
        EXPECT_EQ(AppManager::Instance()->moduleBundle, nullptr);
        EXPECT_TRUE(log.Contains(c.logged));
        // Closes the pop-up so that the next case waits for its own instead of finding this one
        // still open.
        ASSERT_TRUE(run->driver().Click(FirstButtonPath()));
    }
}

}  // namespace
