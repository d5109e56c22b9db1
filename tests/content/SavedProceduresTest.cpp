/*
 * Follows saved products from the stored list up to the panel that shows them and the preference
 * that removes them. The SavedList tests work on OfflineManager directly and restart it to see
 * what a later start makes of the files; the SavedProceduresPanel tests run the app's main scene,
 * click its controls and compare disk, list and tiles. A product is listed under its model name,
 * which begins with a space, while its package folder has the same name without the space. The
 * record in the list and the package on disk are separate, so a test can set up either one without
 * the other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/PanelManager_Main.h"
#include "content/AssertBundleManager.h"
#include "content/BinaryFormatterUtlitity.h"
#include "content/ContentTestSupport.h"
#include "content/OfflineManager.h"
#include "content/OfflineModelPanelUI.h"
#include "content/OfflineModelSelectionCallback.h"
#include "content/PackageSpace.h"
#include "engine/AssetBundle.h"
#include "engine/Scene.h"
#include "kit/ConstantVariable.h"
#include "player/panels/PanelManager.h"
#include "player/scene/BundleUISceneBuilder.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "support/MainSceneEnv.h"
#include "support/MenuBarPanel.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace scenetest;

// A saved product of a model without types whose package folder is `folder`. Its stored paths
// name another data directory, as a record copied from another device or an older install would.
OfflineProductData SavedModel(const std::string& folder) {
    OfflineProductData r;
    // The leading space is part of the name and so of the list key: the package in folder A1 is
    // found under " A1" and not under "A1".
    r.ProductModelName = " " + folder;
    r.productName = "Ardrel Desktop";
    r.typeName = "";
    r.download_Ref.directory = "/elsewhere/SupportFiles/1.5.1//" + folder + "/";
    // The record names three files of the package, although InstallPackage lays out only the
    // bundle and the data file and leaves out the zip.
    r.download_Ref.fileName = {folder + ".zip", folder + ".corvex", folder + "Data.json"};
    r.download_Ref.productModelName = r.ProductModelName;
    r.download_Ref.imagePath = "/elsewhere/SupportFiles/ProductImage/" + folder + ".png";
    r.download_Ref.positionPath = "/elsewhere/SupportFiles/PositionImage/" + folder + "_Position.png";
    return r;
}

fs::path ModelDir(const std::string& folder) {
    return fs::path(AssertBundleManager::GetMainDirectory()) / folder;
}

// Lays out the package a download of `folder` leaves on disk.
void InstallPackage(const std::string& folder) {
    fs::create_directories(ModelDir(folder));
    // The bundle's scene is named after the folder, for example ModuleB2, which is how the test
    // that opens a package recognises the right one.
    testsupport::WriteFile(ModelDir(folder) / (folder + ".corvex"),
                           contenttest::MinimalBundle("Module" + folder));
    testsupport::WriteFile(ModelDir(folder) / (folder + "Data.json"),
                           R"({"modelName": ")" + folder + R"(", "languageList": [{"languageId": 0}]})");
}

// The bytes of the files under `dir`, counted here without the store's help.
std::uint64_t BytesOnDisk(const fs::path& dir) {
    // Links are left out by a check of their own because is_regular_file follows them and would
    // count the size of the target. The iterator does not descend into linked directories by
    // default.
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && !entry.is_symlink()) total += entry.file_size();
    return total;
}

std::vector<std::string> Names(const OfflineManager& manager) {
    std::vector<std::string> names;
    for (const auto& entry : manager.productList) names.push_back(entry.first);
    return names;
}

// ---- the list and its file

class SavedList : public ::testing::Test {
protected:
    // The environment and the scene counter are initialised before this body runs, so the engine
    // that AddManager needs is already there.
    SavedList() { AddManager(); }
    void AddManager() {
        // Each manager gets a scene with a new number, Saved1, then Saved2, so a restart never
        // asks for a scene name already used in the test.
        Scene& scene = env.engine->CreateScene("Saved" + std::to_string(++scenes_));
        GameObject::Create("BinaryFormatterUtlitity", scene)->AddComponent<BinaryFormatterUtlitity>();
        manager = GameObject::Create("OfflineManager", scene)->AddComponent<OfflineManager>();
    }
    // A manager created afresh, as at the next start, reading the file.
    OfflineManager* Restart() {
        // Both classes are reset before new components are added, so that the new manager starts
        // from the file and not from what the old one held. AddManager also points the manager
        // member at the new component.
        OfflineManager::ResetForTests();
        BinaryFormatterUtlitity::ResetForTests();
        AddManager();
        return manager;
    }
    fs::path File() const {
        return fs::path(AssertBundleManager::GetMainDirectory()) / "ProductDownloadData.gd";
    }

    // Declared first, so it is created before the constructor body uses its engine and destroyed
    // after the other members.
    contenttest::StoreEnv env;
    OfflineManager* manager = nullptr;
    int scenes_ = 0;
};

TEST_F(SavedList, KeepsTheFirstRecordOfANameAndTheOrderOfFirstAdditions) {
    EXPECT_EQ(manager->path, File().string());
    OfflineProductData first = SavedModel("A1");
    OfflineProductData again = first;
    again.productName = "downloaded a second time";
    // The list grows to A1, then A1 and B2, is left alone by the second A1, grows to A1, B2 and
    // C3, and then loses B2. Removing a name that is not listed changes nothing.
    manager->AddProduct(first, first.ProductModelName);
    manager->AddProduct(SavedModel("B2"), " B2");
    manager->AddProduct(again, again.ProductModelName);
    manager->AddProduct(SavedModel("C3"), " C3");
    manager->RemoveProduct(" B2");
    manager->RemoveProduct(" not saved");

    EXPECT_EQ(Names(*manager), (std::vector<std::string>{" A1", " C3"}));
    EXPECT_EQ(manager->Find(" A1")->productName, "Ardrel Desktop") << "the older record stays";
    OfflineManager* next = Restart();
    EXPECT_EQ(Names(*next), (std::vector<std::string>{" A1", " C3"})) << "the file holds the same list";
    EXPECT_EQ(next->Records(), manager->Records());
}

TEST_F(SavedList, AFileThatCannotBeReadIsKeptAsideAndNeverOverwritten) {
    const std::string damaged = "garbage, not a saved-products file";
    testsupport::WriteFile(File(), damaged);
    // The manager meets the damaged file as it starts: it comes up with an empty list and moves
    // the file to another name, which leaves the usual path free.
    OfflineManager* next = Restart();
    EXPECT_TRUE(next->productList.empty());
    EXPECT_FALSE(fs::exists(File()));
    std::vector<fs::path> aside;
    // The end of the new name is not known in advance, so the directory is searched for names with
    // the fixed beginning, and exactly one is expected.
    for (const auto& entry : fs::directory_iterator(File().parent_path()))
        if (entry.path().filename().string().starts_with("ProductDownloadData.gd.unreadable-"))
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(testsupport::ReadFile(aside[0]), damaged);

    next->AddProduct(SavedModel("A1"), " A1");
    EXPECT_EQ(testsupport::ReadFile(aside[0]), damaged) << "the next add writes a new file beside it";
    EXPECT_EQ(Names(*Restart()), std::vector<std::string>{" A1"});
}

TEST_F(SavedList, AFileListingANameTwiceKeepsTheFirst) {
    OfflineProductData first = SavedModel("A1");
    OfflineProductData second = first;
    second.productName = "second";
    // Nothing has been saved in this test yet, so the directory may not exist.
    fs::create_directories(File().parent_path());
    // AddProduct ignores a name that is already listed, so a file with A1 in it twice has to be
    // written through the formatter directly.
    ASSERT_TRUE(BinaryFormatterUtlitity::ConfigSave(SavedProduct{{first, SavedModel("B2"), second}}, File()));
    OfflineManager* next = Restart();
    EXPECT_EQ(Names(*next), (std::vector<std::string>{" A1", " B2"}));
    EXPECT_EQ(next->Find(" A1")->productName, "Ardrel Desktop");
}

// The app stopped at the moment the new list's temporary file appeared: the old list is whole, the
// new download complete on disk with its record, and the temporary file empty. At the next start
// the download is listed again and the temporary file goes; packages that were never finished,
// carry no record, or were taken off the list on purpose stay off it.
TEST_F(SavedList, AStopWhileTheListIsSavedNeitherOrphansTheDownloadNorLeavesItsTemporaryFile) {
    // SavedModel names a directory on another device. This record points at the package's real
    // folder, as one made by a download here would, and the check after the restart compares
    // against the same record.
    auto here = [](const std::string& folder) {
        OfflineProductData r = SavedModel(folder);
        r.download_Ref.directory = ModelDir(folder).string() + "/";
        return r;
    };
    InstallPackage("A1");
    // The record written into the package is separate from the one in the list. It is what lets a
    // later start list a package that the saved list does not mention.
    ASSERT_TRUE(OfflineManager::WritePackageRecord(here("A1")));
    manager->AddProduct(here("A1"), " A1");
    InstallPackage("D4");
    ASSERT_TRUE(OfflineManager::WritePackageRecord(here("D4")));
    manager->AddProduct(here("D4"), " D4");
    // On disk D4 is as complete as B2 below, with its bundle and its record. The removal itself
    // must therefore leave a lasting trace, or the next start would list D4 again.
    manager->RemoveProduct(" D4");  // as when a fresh download does not open

    struct Case {
        const char* folder;
        bool complete;  // the content bundle is there
        bool record;    // the package carries its record
        bool listed;    // after the next start
    };
    // A package is listed again only with both its bundle and its record: B2 has the two, C3 lacks
    // the record and E5 lacks the bundle.
    const Case cases[] = {
        {"B2", true, true, true},    // the download the stop orphaned
        {"C3", true, false, false},  // a package from before records were kept
        {"E5", false, true, false},  // a download stopped before its bundle
    };
    for (const auto& c : cases) {
        InstallPackage(c.folder);
        // Only the bundle is taken away, so the folder and its data file remain and the package
        // looks half downloaded.
        if (!c.complete) fs::remove(ModelDir(c.folder) / (std::string(c.folder) + ".corvex"));
        if (c.record) {
            ASSERT_TRUE(OfflineManager::WritePackageRecord(here(c.folder)));
        }
    }
    // The three packages were never added through the manager, so the saved list still holds A1
    // alone. This empty file stands for the save that was cut short.
    const fs::path temporary = File().parent_path() / ".ProductDownloadData.gd.tmp-0a1b2c3d4e5f";
    testsupport::WriteFile(temporary, "");

    OfflineManager* next = Restart();
    // The product read from the list comes first and the one found on disk follows it.
    EXPECT_EQ(Names(*next), (std::vector<std::string>{" A1", " B2"}));
    EXPECT_EQ(*next->Find(" B2"), here("B2")) << "the record is the one the download made";
    EXPECT_FALSE(fs::exists(temporary));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Find gives null for a name that is not listed, so its result doubles as the listed flag.
        EXPECT_EQ(next->Find(" " + std::string(c.folder)) != nullptr, c.listed);
        EXPECT_TRUE(fs::exists(ModelDir(c.folder))) << "no package is deleted";
    }
    EXPECT_FALSE(next->Find(" D4")) << "a package taken off the list stays off it";
    EXPECT_EQ(Names(*Restart()), (std::vector<std::string>{" A1", " B2"})) << "the file holds it too";
}

// ---- the panel, in the real main scene

class SavedProceduresPanel : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_unique<testsupport::ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->error();
        run = std::make_unique<AppRun>();
        // The service address and the viewed-terms preference are set before Start, so that the
        // app finds them as it comes up.
        PointSettingsAt(service->BaseUrl());
        PlayerPrefs::SetString(ConstantVariable::TermsConditionViewedStatus, "Done");
        ASSERT_NE(run->Start(), nullptr);
        // The app's own procedure scene, counted.
        run->engine().RegisterScene(ConstantVariable::bundleSceneName, [this](Scene& scene) {
            ++procedureScenes;
            BuildBundleUIScene(scene);
        });
        // The tests click controls on the home screen, so setup is finished only once that panel
        // is shown.
        ASSERT_TRUE(run->RunUntil([] { return PanelShown(MainPanelEnum::HomeScreenPanel); }));
    }
    void TearDown() override {
        // The app goes first because it may still be using the service.
        run.reset();
        service.reset();
    }

    // With install set to false only the record is added and no package is written, which is
    // enough for tests that just look at the tiles.
    void Save(const std::vector<std::string>& folders, bool install = true) {
        for (const std::string& folder : folders) {
            if (install) InstallPackage(folder);
            OfflineManager::Instance()->AddProduct(SavedModel(folder), " " + folder);
        }
    }
    void OpenFromHome() {
        // A failed assertion in this helper leaves the helper only; the calling test goes on.
        ASSERT_TRUE(run->driver().Click("MainScene/Canvas/HomeScreenPanel/Body/SavedProcedure_But"));
        ASSERT_TRUE(PanelShown(MainPanelEnum::OfflineModelPanel));
    }
    OfflineModelPanelUI& Panel() { return *UIManager_Main::Instance->offlineModelPanelUIRef.get(); }
    // Names on the tiles shown, in order.
    std::vector<std::string> TileNames() {
        // Tiles that are gone or switched off are skipped, so the result is what a user would see
        // and may be shorter than modelObjList.
        std::vector<std::string> names;
        for (const auto& tile : Panel().modelObjList)
            if (tile && tile->activeInHierarchy())
                names.push_back(tile->GetComponent<OfflineModelSelectionCallback>()->modelNumberTxt->text);
        return names;
    }
    // Counts through the whole of modelObjList, hidden tiles included, so an index agrees with
    // TileNames only while no earlier tile is hidden or gone.
    std::string TilePath(int index) { return Panel().modelObjList.at(index)->Path(); }
    bool NothingSavedShown() { return Panel().noProductSavedTxtObj->activeInHierarchy(); }
    void Proceed() { ASSERT_TRUE(run->driver().Click(Panel().gameObject()->Path() + "/Body/ProceedBut")); }

    std::unique_ptr<testsupport::ServiceFixture> service;
    std::unique_ptr<AppRun> run;
    // Raised each time the procedure scene is built. A count still at 0 is how the tests know that
    // Proceed opened nothing.
    int procedureScenes = 0;
};

TEST_F(SavedProceduresPanel, ListsSavedProductsOldestFirstAndDeletesOneAfterAsking) {
    // The products are saved before the panel is opened, so the tiles come from the list as it
    // stood at that moment.
    Save({"A1", "B2", "C3"});
    OpenFromHome();
    EXPECT_EQ(TileNames(), (std::vector<std::string>{" A1", " B2", " C3"}));
    EXPECT_FALSE(NothingSavedShown());
    EXPECT_TRUE(AppManager::Instance()->isViaSavedProcedureScreen);

    // Index 1 is B2. The expected size is measured while the question is open, because the folder
    // is gone once it is confirmed. The question shows the model name without its leading space.
    ASSERT_TRUE(run->driver().Click(TilePath(1) + "/DeleteBut"));
    // The question names the model and the room its package takes.
    EXPECT_EQ(Popup(),
              (PopupTexts{"Delete Procedure",
                          "Are you sure you want to delete the selected product procedures?\n\nB2 (" +
                              PackageSpace::Format(BytesOnDisk(ModelDir("B2"))) + ")",
                          "Yes", true}));
    ASSERT_TRUE(run->driver().Click(FirstButtonPath()));
    // After the confirmation the folder, the list and the tiles must agree, and the neighbouring
    // products must be untouched.
    EXPECT_FALSE(fs::exists(ModelDir("B2")));
    EXPECT_TRUE(fs::exists(ModelDir("A1")));
    EXPECT_EQ(Names(*OfflineManager::Instance()), (std::vector<std::string>{" A1", " C3"}));
    EXPECT_EQ(TileNames(), (std::vector<std::string>{" A1", " C3"}));
}

TEST_F(SavedProceduresPanel, DeclinedDeleteKeepsEverything) {
    Save({"A1"});
    OpenFromHome();
    ASSERT_TRUE(run->driver().Click(TilePath(0) + "/DeleteBut"));
    NotificationUIManager* n = NotificationUIManager::Instance.get();
    // The second button of the question declines; the first one confirms.
    ASSERT_TRUE(run->driver().Click(n->secondButton->Path()));
    EXPECT_TRUE(fs::exists(ModelDir("A1")));
    EXPECT_EQ(TileNames(), std::vector<std::string>{" A1"});
}

TEST_F(SavedProceduresPanel, EveryProductGetsATileBeyondAnyFixedNumber) {
    std::vector<std::string> folders;
    // Makes M0 to M13, so the last of the 14 tiles must carry the name " M13".
    for (int i = 0; i < 14; ++i) folders.push_back("M" + std::to_string(i));
    Save(folders, false);
    OpenFromHome();
    EXPECT_EQ(TileNames().size(), 14u);
    EXPECT_EQ(TileNames().back(), " M13");
}

TEST_F(SavedProceduresPanel, NothingSavedShowsTheNoticeAndProceedDoesNothing) {
    OpenFromHome();
    EXPECT_TRUE(TileNames().empty());
    EXPECT_TRUE(NothingSavedShown());
    EXPECT_EQ(Panel().noProductSavedTxtObj->GetComponent<Text>()->text,
              "Nothing is saved yet. Models you download from the catalogue appear here.");
    Proceed();
    // A few frames give a scene that was opened by mistake time to show up before the count is
    // read.
    run->Frames(3);
    EXPECT_EQ(procedureScenes, 0);
    EXPECT_TRUE(PanelShown(MainPanelEnum::OfflineModelPanel));
}

TEST_F(SavedProceduresPanel, OpensASavedPackageWithNoNetworkWithPathsRebuiltForThisDevice) {
    Save({"A1", "B2"});
    OpenFromHome();
    // Stopped only after the panel is open, so whatever is opened from here on has to come from
    // the disk.
    ASSERT_EQ(service->Stop(), 0);
    Proceed();
    run->Frames(2);
    EXPECT_EQ(procedureScenes, 0) << "proceed with nothing chosen does nothing";

    ASSERT_TRUE(run->driver().Click(TilePath(1)));
    // Choosing a tile highlights that tile alone, which is why the other one is checked too.
    EXPECT_TRUE(Panel()
                    .modelObjList[1]
                    ->GetComponent<OfflineModelSelectionCallback>()
                    ->highLightObj->activeInHierarchy());
    EXPECT_FALSE(Panel()
                     .modelObjList[0]
                     ->GetComponent<OfflineModelSelectionCallback>()
                     ->highLightObj->activeInHierarchy());
    Proceed();
    // The stored directory began with /elsewhere. The panel builds the path anew from this
    // device's main directory and the folder, with two slashes between them because the model has
    // no type.
    EXPECT_EQ(Panel().download_Ref.directory, AssertBundleManager::GetMainDirectory() + "//B2/");
    // Waits until the main scene has gone, so the checks below see the state after the change of
    // scenes and not a moment in the middle of it.
    ASSERT_TRUE(run->RunUntil(
        [] { return SceneManager::GetSceneByName(ConstantVariable::mainSceneName) == nullptr; }, 60))
        << "the model opens and the main scene goes";
    EXPECT_EQ(procedureScenes, 1);
    // This name comes from the bundle that InstallPackage wrote for B2, so it proves that the
    // chosen package was loaded and not A1.
    EXPECT_NE(SceneManager::GetSceneByName("ModuleB2"), nullptr);
    EXPECT_EQ(PanelManager::Instance->currentPanelIndex, static_cast<int>(PanelNameEnum::ProcedurePanel));
}

TEST_F(SavedProceduresPanel, AnEntryWhosePackageHasGoneDoesNothingAndStaysOnDelete) {
    Save({"A1"});
    // Takes the package away behind the list's back, so that the record is all that remains of A1.
    fs::remove_all(ModelDir("A1"));
    OpenFromHome();
    ASSERT_TRUE(run->driver().Click(TilePath(0)));
    Proceed();
    run->Frames(3);
    EXPECT_EQ(procedureScenes, 0);
    // No bundle is held either, so the attempt left nothing loaded behind it.
    EXPECT_EQ(AppManager::Instance()->moduleBundle, nullptr);

    ASSERT_TRUE(run->driver().Click(TilePath(0) + "/DeleteBut"));
    ASSERT_TRUE(run->driver().Click(FirstButtonPath()));
    // Although the question was confirmed, the entry stays both in the list and on its tile,
    // because there was no package folder to delete.
    EXPECT_EQ(Names(*OfflineManager::Instance()), std::vector<std::string>{" A1"});
    EXPECT_EQ(TileNames(), std::vector<std::string>{" A1"});
}

TEST_F(SavedProceduresPanel, BackReturnsHome) {
    OpenFromHome();
    ASSERT_TRUE(run->driver().Click(Panel().gameObject()->Path() + "/Header/BackBut"));
    EXPECT_TRUE(PanelShown(MainPanelEnum::HomeScreenPanel));
}

}  // namespace

// The unit is chosen after rounding. 9949 bytes read 9.9 kB, but 9950 would round to 10.0 and so
// drop the decimal. 999'499 stays at 999 kB, while 999'500 would round to 1000 kB and moves on to
// 1.0 MB. Below 1000 the count is exact, and 1 alone takes the singular.
TEST(PackageSpaceFormat, SizesReadInDecimalUnitsWithOneDecimalBelowTen) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1.0 kB"},
        {1049, "1.0 kB"},
        {9949, "9.9 kB"},
        {9950, "10 kB"},
        {999'499, "999 kB"},
        {999'500, "1.0 MB"},
        {212'000'000, "212 MB"},
        {212'600'000, "213 MB"},
        {1'300'000'000, "1.3 GB"},
        {4'000'000'000'000, "4.0 TB"},
        {UINT64_MAX, "18447 PB"},
    };
    // PB is the last unit, so the largest 64-bit count, about 18446.7 PB, reads 18447 PB instead
    // of moving on to a larger one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(PackageSpace::Format(c.bytes), c.text);
    }
}

// Preferences tell the room the downloads take and remove them all, saved procedures with them;
// the app's own files in the version folder and whatever a link points at stay.
TEST_F(SavedProceduresPanel, PreferencesShowTheSpaceDownloadsUseAndRemoveThemAll) {
    Save({"A1", "B2"});
    testsupport::TempDir outside;
    testsupport::WriteFile(outside / "keep.bin", std::string(5000, 'k'));
    // The link sits among the packages and looks like one of them, while its target lies outside
    // the main directory.
    fs::create_directory_symlink(outside.path(), ModelDir("Linked"));
    // Copied now, so that the same path can be checked after the removal.
    const fs::path savedFile = OfflineManager::Instance()->path;
    ASSERT_TRUE(fs::exists(savedFile));
    // Only the two packages count: neither the 5000 bytes behind the link nor the saved-products
    // file may appear in the total the panel shows.
    const std::uint64_t bytes = BytesOnDisk(ModelDir("A1")) + BytesOnDisk(ModelDir("B2"));

    const std::string prefs = "MainScene/Canvas/MenuBarPanel";
    const std::string data = prefs + "/Body/PreferencesScroll/Viewport/Content/Bar_2";
    PanelManager_Main::Instance->GearBut();
    // The storage text lies in the content of this section, so the section is opened by its head
    // before the text is expected to be visible.
    ASSERT_TRUE(run->driver().Click(data + "/Head"));
    MenuBarPanel& panel = *UIManager_Main::Instance->menuBarPanelUIRef;
    EXPECT_EQ(panel.storageTxt->text,
              "Downloaded models use " + PackageSpace::Format(bytes) + " on this device.");
    EXPECT_TRUE(panel.storageTxt->gameObject()->activeInHierarchy());

    // Declined: nothing goes.
    ASSERT_TRUE(run->driver().Click(data + "/Content/RemoveAllDownloadsBut"));
    EXPECT_EQ(Popup().header, "Remove All Downloads");
    // The question gives the same total as the panel, in brackets, so the user confirms the amount
    // just shown.
    EXPECT_NE(Popup().message.find("(" + PackageSpace::Format(bytes) + ")"), std::string::npos)
        << Popup().message;
    ASSERT_TRUE(run->driver().Click(NotificationUIManager::Instance->secondButton->Path()));
    EXPECT_TRUE(fs::exists(ModelDir("A1")));
    EXPECT_EQ(Names(*OfflineManager::Instance()).size(), 2u);

    // Asks a second time because the first question was declined; now the first button confirms
    // it.
    ASSERT_TRUE(run->driver().Click(data + "/Content/RemoveAllDownloadsBut"));
    ASSERT_TRUE(run->driver().Click(FirstButtonPath()));
    EXPECT_FALSE(fs::exists(ModelDir("A1")));
    EXPECT_FALSE(fs::exists(ModelDir("B2")));
    // symlink_status looks at the link itself. A plain exists follows the link and would also say
    // no for a link left behind with its target gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(ModelDir("Linked"))));
    EXPECT_TRUE(fs::exists(outside / "keep.bin")) << "a link goes, not what it points at";
    EXPECT_TRUE(Names(*OfflineManager::Instance()).empty());
    EXPECT_TRUE(fs::exists(savedFile)) << "the saved-products file is the app's own, not a download";
    EXPECT_EQ(panel.storageTxt->text, "No models are downloaded on this device.");
    // With nothing left to remove the button is disabled, and the driver's click on it reports
    // failure.
    EXPECT_FALSE(panel.removeAllDownloadsBut->interactable);
    EXPECT_FALSE(run->driver().Click(data + "/Content/RemoveAllDownloadsBut"));

    // The preferences are closed first, so that the home screen button can be reached. Opened
    // afresh, the panel must show the notice in place of tiles.
    ASSERT_TRUE(run->driver().Click(prefs + "/Header/BackBut"));
    OpenFromHome();
    EXPECT_TRUE(TileNames().empty());
    EXPECT_TRUE(NothingSavedShown());
}
