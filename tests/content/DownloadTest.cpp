/*
 * Runs model downloads end to end against a local service that the fixture starts, then checks the
 * files on disk, the saved-product list, the pop-up and the progress panel. A typical test picks a
 * model through the catalogue, which yields its Download_Ref, publishes content and a version file
 * under the model's key, starts the download and runs frames until the player scene or a pop-up
 * appears. The fixture's procedureScenes and states carry what happened during those frames to the
 * assertions. Publish rewrites the version file, so a test that needs another one writes it
 * afterwards. A few plain tests check parsing and texts without a service.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/AppManager.h"
#include "app/UIManager_Main.h"
#include "catalogue/JsonManager.h"
#include "codec/Crypto.h"
#include "codec/Json.h"
#include "codec/Zip.h"
#include "content/AssertBundleDownloadManager.h"
#include "content/AssertBundleManager.h"
#include "content/ContentTestSupport.h"
#include "content/DownloadPopUpPanelUI.h"
#include "content/DownloadProgressBarPanelUI.h"
#include "content/InstalledVersion.h"
#include "content/MD5Encryption.h"
#include "content/OfflineManager.h"
#include "content/OfflineModelPanelUI.h"
#include "content/OfflineModelSelectionCallback.h"
#include "content/PackageDigests.h"
#include "content/PackageSpace.h"
#include "content/TimeLeft.h"
#include "engine/AssetBundle.h"
#include "engine/Engine.h"
#include "engine/Mesh.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "kit/AppSettings.h"
#include "kit/ConstantVariable.h"
#include "kit/MainPanelEnum.h"
#include "kit/MainPanelSwitcher.h"
#include "kit/TransferTimeouts.h"
#include "net/WebRequest.h"
#include "player/marks/TagTemplates.h"
#include "player/scene/BundleUISceneBuilder.h"
#include "storage/Settings.h"
#include "support/MainSceneEnv.h"
#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace scenetest;

// Bytes that do not compress, so archives and bundles keep their size.
std::string RandomBytes(std::size_t n) {
    // The length is also the seed, so equal sizes give equal bytes on every run, and two sizes
    // give unrelated bytes from the start. Tests rely on both: MakePackage can be called again for
    // the same package, and a padding 4096 bytes longer makes a bundle that differs throughout,
    // not just at its end.
    std::mt19937 gen(static_cast<unsigned>(n));
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

// A package as the service publishes it: module data, an archive of data sets under the model's
// base folder, and a content bundle (grown with a data asset when `bundlePadding` is given).
struct PackageFiles {
    std::string moduleData, archive, bundle;
};

// `base` names the files inside the package, not the service's key: the type Touch of BL14 is
// built with base "Touch" and published under "BL14_Touch". Equal arguments give equal content,
// since the random parts depend on their sizes alone.
PackageFiles MakePackage(const std::string& base, std::size_t bundlePadding = 0,
                         std::size_t dataSetBytes = 4000) {
    PackageFiles p;
    // Module data needs a block with languageId 0 to open; a test below turns that 0 into 1 and
    // expects the package to be reported as damaged. The modelName is what modelSourceData holds
    // after opening.
    p.moduleData =
        R"({"modelName":")" + base +
        R"(","languageList":[{"languageName":"English","languageId":0,"sequenceList":[{"sequneceName":"Base Cover","sequenceId":1}]}]})";
    // Every entry sits under the folder `base`, so unpacking into the package directory gives for
    // example CS220/CS220_Target.xml beside CS220.corvex.
    ZipWriter archive;
    archive.AddDirectory(base + "/");
    archive.Add(base + "/" + base + "_Target.xml",
                "<QCARConfig><ModelTarget name=\"" + base + "\"/></QCARConfig>");
    archive.Add(base + "/" + base + "_Target.dat", RandomBytes(dataSetBytes));
    p.archive = archive.Finish().value();
    ZipWriter bundle;
    std::string assets = "[]";
    // The manifest's asset list and the zip entries have to agree, so the padding file and its
    // manifest line are added together or not at all.
    if (bundlePadding > 0) {
        bundle.Add("data/padding.bin", RandomBytes(bundlePadding), false);
        assets = R"([{"path":"data/padding.bin","kind":"data"}])";
    }
    bundle.Add("manifest.json", R"({"name":")" + base + R"(","scenes":["scenes/)" + base +
                                    R"(.scene.json"],"assets":)" + assets + "}");
    bundle.Add("scenes/" + base + ".scene.json", contenttest::kModuleScene);
    p.bundle = bundle.Finish().value();
    return p;
}

// A version file as the packer now writes it: each file's length and SHA-256 beside its number.
std::string VersionWithDigests(const PackageFiles& p, int version = 1) {
    // Each piece starts with its own comma, so it can be appended straight after the previous
    // member. A module data file of 120 bytes adds ,"jsonLength":120,"jsonSha256":"..." to the
    // object. The prefixes json, database and androidBundle match those of the version numbers.
    auto member = [](const std::string& name, const std::string& bytes) {
        return ",\"" + name + "Length\":" + std::to_string(bytes.size()) + ",\"" + name + "Sha256\":\"" +
               Crypto::HexEncode(Crypto::Sha256(bytes)) + "\"";
    };
    const std::string v = std::to_string(version);
    return R"({"iosBundleVersion":)" + v + R"(,"androidBundleVersion":)" + v + R"(,"databaseVersion":)" + v +
           R"(,"jsonVersion":)" + v + member("json", p.moduleData) + member("database", p.archive) +
           member("androidBundle", p.bundle) + "}";
}

// Counts matching entries instead of asking whether one exists, so an expected 1 also shows that
// the product was not saved twice. The name is compared exactly, and saved names here begin with a
// space, as in " CS220" and " BL14 Touch".
std::size_t SavedCount(const std::string& name) {
    std::size_t n = 0;
    for (const auto& [key, record] : OfflineManager::Instance()->productList) n += key == name;
    return n;
}
// Returns a copy of the first match, or a default record when there is none. A missing product
// therefore looks like an empty one, which is why callers check SavedCount first.
OfflineProductData SavedRecord(const std::string& name) {
    for (const auto& [key, record] : OfflineManager::Instance()->productList)
        if (key == name) return record;
    return {};
}

// What the progress panel shows, frame by frame, without repeats.
struct PanelState {
    bool shown = false;
    std::string progress, counter;
    bool cancelShown = false;
    // Compares all the members, so a change in any one of them counts as a new state in
    // RunRecording. A member added here takes part in that without further work.
    bool operator==(const PanelState&) const = default;
};
std::ostream& operator<<(std::ostream& os, const PanelState& s) {
    return os << (s.shown ? "" : "(hidden) ") << s.progress << " [" << s.counter << "]"
              << (s.cancelShown ? " cancel" : "");
}

// Owns the service and the running app for one test. The helpers fall into two groups: ChooseCS220
// and ChooseBL14 set the catalogue selection and return the reference, while Publish decides what
// the service will hand out. Start then uses the selection as it stands at that moment.
class Download : public ::testing::Test {
public:
    // The order matters: the service comes first because its address and salt go into the
    // settings, and the settings are in place before the app starts. A fatal failure here skips
    // the test body, but TearDown still runs, so it must cope with a half-built fixture.
    void SetUp() override {
        testsupport::ServiceFixture::Options options;
        // Read here and not in the constructor, so a derived fixture can set the rate in its own
        // constructor, which runs before SetUp.
        if (bytesPerSecond > 0)
            options.extraSettings = "\"downloadBytesPerSecond\": " + std::to_string(bytesPerSecond);
        service = std::make_unique<testsupport::ServiceFixture>(options);
        ASSERT_TRUE(service->ok()) << service->error();
        run = std::make_unique<AppRun>();
        PointSettingsAt(service->BaseUrl());
        Settings::Set(AppSettings::kTokenSalt, service->salt());
        ASSERT_NE(run->Start(), nullptr);
        // Replaces the player scene's builder with one that also counts, which is how a test
        // learns that a model opened. The lambda holds `this`, so the app must not outlive the
        // fixture.
        run->engine().RegisterScene(ConstantVariable::bundleSceneName, [this](Scene& scene) {
            ++procedureScenes;
            BuildBundleUIScene(scene);
        });
        ASSERT_TRUE(run->RunUntil([] { return PanelShown(MainPanelEnum::WelcomePanel); })) << service->Log();
    }
    // The app goes first, so none of its code is still running or transferring when the service it
    // talks to ends.
    void TearDown() override {
        run.reset();
        service.reset();
    }

    JsonManager& json() { return *JsonManager::Instance(); }
    AssertBundleManager& store() { return *AssertBundleManager::Instance(); }
    AssertBundleDownloadManager& downloads() { return *AssertBundleDownloadManager::Instance(); }
    // Dereferences UIManager_Main::Instance, which is null once the main scene has been unloaded.
    // Use it while the main scene is up; State makes that check itself.
    DownloadProgressBarPanelUI& panel() { return *UIManager_Main::Instance->downloadProgressBarPanelUIRef; }

    // Takes one snapshot of the panel. After the main scene has gone it returns the default state,
    // hidden and without texts, so a recording that runs on into the player may end with such an
    // entry.
    PanelState State() {
        PanelState s;
        if (!UIManager_Main::Instance) return s;  // the main scene has gone: the model is open
        s.shown = panel().gameObject()->activeInHierarchy();
        s.progress = panel().progressTxt->text;
        s.counter = panel().fileCountTxt->text;
        s.cancelShown = panel().cancelBut->activeSelf();
        return s;
    }

    // Chooses Cimrat Server's CS 220 (no grouping, no types) and returns its reference.
    Download_Ref ChooseCS220() {
        // The steps build on each other: product, its list of models, the model's index, then the
        // current model type that the reference is made from. Index 2 is the product that a saved
        // record later shows as proudctIndex 2.
        json().GetCurrentProductData(2);
        json().GetProductList();
        json().UpdateModelIndex(0);
        json().UpdateCurrentModelType();
        return store().GetModelDownloadRef(*json().currentModelType);
    }
    // Chooses Belkom's BL 14 (a plain category; types) and its type `type`.
    Download_Ref ChooseBL14(int type) {
        // Takes two more steps than ChooseCS220: a category before the list of models, and a type
        // after the model. The reference comes from the type's own entry, while currentModelType
        // remains the model. An index without a type throws from at().
        json().GetCurrentProductData(1);
        json().UpdateCategoryIndex(0);
        json().GetCurrentCategoryName();
        json().GetProductList();
        json().UpdateModelIndex(0);
        json().UpdateCurrentModelType();
        json().UpdateModelTypeIndex(type);
        return store().GetModelDownloadRef(json().currentModelType->ModelTypeList.at(type));
    }
    // Gives the three files one version number: key CS220 with version 2 yields CS220_2.json,
    // CS220_2.zip and A-CS220_2.corvex. The digests are taken from `p` itself, so even broken
    // content matches its version file. To make a transfer look damaged, write the version file or
    // the content file again after this call.
    void Publish(const std::string& key, const PackageFiles& p, int version = 1) {
        const std::string v = std::to_string(version);
        service->AddContentFile(key + "_" + v + ".json", p.moduleData);
        service->AddContentFile(key + "_" + v + ".zip", p.archive);
        service->AddContentFile("A-" + key + "_" + v + ".corvex", p.bundle);
        // The packed version file describes the packed files; these replace them.
        testsupport::WriteFile(service->root() / ("bucket/BundleVersion/" + key + ".json"),
                               VersionWithDigests(p, version));
    }
    // The model comes from the current selection and not from `ref`, so both must mean the same
    // model: choose again before starting another one.
    void Start(const Download_Ref& ref) { downloads().DownloadProductModel(*json().currentModelType, ref); }

    // Runs frames until `done`, recording every change of the progress panel.
    bool RunRecording(const std::function<bool()>& done, int maxFrames = 6000) {
        // The panel is read before `done` is asked, so the state of the last frame is recorded
        // too. `states` grows over several calls; clear it to look at one run alone.
        return run->RunUntil(
            [&] {
                PanelState s = State();
                // A state is compared with the last one recorded, not with all of them, so one
                // that comes back later is listed again in its place.
                if (states.empty() || !(states.back() == s)) states.push_back(s);
                return done();
            },
            maxFrames);
    }
    // True from the first time the player scene was built. Tests that open several models set
    // procedureScenes back to 0 before each round or compare it with an earlier count; otherwise
    // the wait would end at once.
    bool Opened() const { return procedureScenes > 0; }
    // Waits for the model that is opening to be open, then leaves the player for the main scene.
    void ReturnFromPlayer() {
        // The player scene is counted while the main scene may still be loaded. Waiting for the
        // main scene to go first keeps the return from overlapping with the opening.
        ASSERT_TRUE(
            run->RunUntil([] { return !SceneManager::GetSceneByName(ConstantVariable::mainSceneName); }));
        AppManager::Instance()->LoadMainScene(ConstantVariable::mainSceneName);
        ASSERT_TRUE(run->RunUntil([] { return PanelShown(MainPanelEnum::ModelSelectionPanel); }));
    }

    std::unique_ptr<testsupport::ServiceFixture> service;
    std::unique_ptr<AppRun> run;
    // Consecutive distinct panel states, filled by RunRecording and read by ExpectStatesInOrder.
    std::vector<PanelState> states;
    // How many times the player scene has been built since the start or since a test last set it
    // to 0.
    int procedureScenes = 0;
    // The service's content rate (0: as fast as loopback goes).
    long bytesPerSecond = 0;
};

// Content served at 1 MiB/s, so a download can be watched, cancelled, stalled and killed part way.
class SlowDownload : public Download {
public:
    // Set in the constructor because SetUp reads it when it starts the service. At this rate a
    // bundle with 4 MiB of padding takes about four seconds, time enough for a test to step in.
    SlowDownload() { bytesPerSecond = 1 << 20; }
};

// The states a download passes through, in order, whatever else the panel shows in between.
void ExpectStatesInOrder(const std::vector<PanelState>& seen, const std::vector<PanelState>& expected) {
    // Counts how many expected states were met so far. With A and B expected and A, X, B seen, it
    // goes to 1 at A, stays there at X and reaches 2 at B. If it stops short, it is also the index
    // of the first missing state, which the message prints.
    std::size_t next = 0;
    for (const PanelState& s : seen)
        if (next < expected.size() && s == expected[next]) ++next;
    std::ostringstream all;
    for (const PanelState& s : seen) all << "\n  " << s;
    EXPECT_EQ(next, expected.size()) << "missing " << (next < expected.size() ? expected[next] : PanelState{})
                                     << "; seen:" << all.str();
}

// Existence is asserted first because file_size throws on a missing path. A wrong length is
// reported on its own, which tells a cut file from one with changed bytes.
void ExpectFileIs(const fs::path& path, const std::string& bytes) {
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(fs::file_size(path), bytes.size()) << path;
    // Compared inside EXPECT_TRUE, so a mismatch does not print the binary content of both files.
    EXPECT_TRUE(testsupport::ReadFile(path) == bytes) << path << " differs from the service's bytes";
}

TEST_F(SlowDownload, AModelWithoutTypesDownloadsFileByFileAndOpens) {
    const Download_Ref ref = ChooseCS220();
    // Gives the bundle and the data set 384 KiB each. At 1 MiB/s either takes over a third of a
    // second, long enough for both counter steps to show up in the recording.
    const PackageFiles files = MakePackage("CS220", 384u << 10, 384u << 10);
    Publish("CS220", files);
    Start(ref);
    ASSERT_TRUE(RunRecording([&] { return Opened(); })) << service->Log();

    const fs::path dir = ref.directory;
    ExpectFileIs(dir / "CS220Data.json", files.moduleData);
    ExpectFileIs(dir / "CS220.corvex", files.bundle);
    EXPECT_FALSE(fs::exists(dir / "CS220.zip")) << "the archive is deleted once unpacked";
    EXPECT_TRUE(fs::exists(dir / "CS220" / "CS220_Target.xml"));
    EXPECT_TRUE(fs::exists(dir / "CS220" / "CS220_Target.dat"));
    // Looks through the whole package, unpacked folders included, for the names of unfinished
    // transfers.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << "left over: " << entry.path();
    EXPECT_TRUE(AssertBundleManager::IsPackagePresent(ref));

    EXPECT_EQ(AppManager::Instance()->modelSourceData.modelName, "CS220");
    ASSERT_EQ(SavedCount(" CS220"), 1u) << "the saved product is recorded";
    // SavedRecord returns by value; binding the result to a const reference keeps that copy alive
    // to the end of the test.
    const OfflineProductData& saved = SavedRecord(" CS220");
    EXPECT_EQ(saved.productName, "CimratServer");
    EXPECT_EQ(saved.proudctIndex, 2);
    EXPECT_FALSE(saved.isTypeAvailable);
    EXPECT_EQ(saved.typeName, "");
    EXPECT_EQ(saved.download_Ref.directory, ref.directory);
    EXPECT_TRUE(fs::exists(fs::path(AssertBundleManager::GetMainDirectory()) / "ProductDownloadData.gd"));
    // The cast yields null both for an empty pointer and for another kind of bundle, so the
    // assertion below covers the two.
    auto* bundle = dynamic_cast<AssetBundle*>(AppManager::Instance()->moduleBundle.get());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetAllSceneNames(), std::vector<std::string>{"CS220"});

    // The counter runs to 2 although the package has three files. Other states, such as "In
    // Progress", may lie between these, and the last one shows that cancelling is no longer
    // offered while the model loads.
    ExpectStatesInOrder(
        states,
        {{true, "Started", "1 of 2", true}, {true, "Started", "2 of 2", true}, {true, "Loading", "", false}});
    EXPECT_FALSE(PopupShown());
}

// One type is spelled differently in each place: BL14_Touch on the service, BL14/Touch/ as the
// folder, Touch for the files within it and " BL14 Touch" in the saved list. The test ties all of
// them together.
TEST_F(Download, AModelTypeDownloadsIntoItsTypeFolderUnderTheModel) {
    const Download_Ref ref = ChooseBL14(0);
    EXPECT_EQ(ref.directory, AssertBundleManager::GetMainDirectory() + "//BL14/Touch/");
    const PackageFiles files = MakePackage("Touch");
    Publish("BL14_Touch", files);
    Start(ref);
    ASSERT_TRUE(RunRecording([&] { return Opened(); })) << service->Log();
    ExpectFileIs(fs::path(ref.directory) / "TouchData.json", files.moduleData);
    ExpectFileIs(fs::path(ref.directory) / "Touch.corvex", files.bundle);
    ASSERT_EQ(SavedCount(" BL14 Touch"), 1u);
    EXPECT_TRUE(SavedRecord(" BL14 Touch").isTypeAvailable);
    EXPECT_EQ(SavedRecord(" BL14 Touch").typeName, "Touch");
    EXPECT_TRUE(fs::exists(fs::path(ref.directory) / "Touch" / "Touch_Target.xml"));
    EXPECT_TRUE(AssertBundleManager::IsPackagePresent(ref));
    // The package keeps its own record, from which a list that missed it is mended.
    auto kept = JsonUtility::FromJson<OfflineProductData>(
        testsupport::ReadFile(fs::path(ref.directory) / OfflineManager::kPackageRecordName));
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, SavedRecord(" BL14 Touch"));
}

// The packer's own packages, as the samples publish them: they download, open, and their module
// scene builds with real meshes.
TEST_F(Download, PackedSamplePackagesDownloadOpenAndBuildTheirModuleScene) {
    // One packed sample: how to select it, the scene its bundle must hold, and where its standing
    // model sits in that scene. `choose` takes the fixture so the table can be built before
    // anything is selected.
    struct Case {
        const char* what;
        std::function<Download_Ref(Download&)> choose;
        std::string scene;
        std::string model;  // the standing model, under the first data set's model target
        std::size_t parts;
    };
    const std::vector<Case> cases = {
        {"server without types", [](Download& d) { return d.ChooseCS220(); }, "CS220",
         "ModelTargets/CS220_Chassis/Model", 21},
        {"laptop type", [](Download& d) { return d.ChooseBL14(1); }, "NonTouch",
         "ModelTargets/NonTouch_Base/Model", 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the second round would see the count left by the first and stop waiting
        // before its own model had opened.
        procedureScenes = 0;
        const Download_Ref ref = c.choose(*this);
        // There is no Publish in this test, so the download takes what the service fixture already
        // has for these models.
        Start(ref);
        ASSERT_TRUE(RunRecording([&] { return Opened(); })) << service->Log();
        EXPECT_FALSE(PopupShown());
        const ModelSourceData& data = AppManager::Instance()->modelSourceData;
        ASSERT_FALSE(data.languageList.empty());
        EXPECT_FALSE(data.languageList[0].procedureList.empty());
        auto* bundle = dynamic_cast<AssetBundle*>(AppManager::Instance()->moduleBundle.get());
        ASSERT_NE(bundle, nullptr);
        ASSERT_EQ(bundle->GetAllSceneNames(), std::vector<std::string>{c.scene});
        // The opening goes on into the module scene, which builds with the package's meshes.
        ASSERT_TRUE(run->RunUntil([&] { return SceneManager::GetSceneByName(c.scene) != nullptr; }));
        Scene* scene = SceneManager::GetSceneByName(c.scene);
        ASSERT_EQ(scene->rootCount(), 1);
        GameObject* model = scene->rootObjects()[0]->Find(c.model);
        ASSERT_NE(model, nullptr) << c.model;
        EXPECT_EQ(model->GetComponentsInChildren<MeshFilter>(true).size(), c.parts);
        auto filters = scene->rootObjects()[0]->GetComponentsInChildren<MeshFilter>(true);
        EXPECT_GT(filters.size(), c.parts) << "the steps' content has meshes too";
        for (MeshFilter* f : filters) {
            ASSERT_NE(f->mesh, nullptr) << f->gameObject()->name;
            // The flags the merge put on the steps are camera-facing pictures on quads.
            auto* r = f->GetComponent<MeshRenderer>();
            // A renderer may be absent or have no material. Such a mesh is not skipped and has to
            // pass the vertex check below.
            if (r && r->sharedMaterial() && r->sharedMaterial()->shaderName == TagTemplates::kBillboardShader)
                continue;
            EXPECT_EQ(f->mesh->vertexCount(), 24) << f->gameObject()->name;
        }
        ReturnFromPlayer();
        EXPECT_TRUE(AssertBundleManager::IsPackagePresent(ref));
    }
}

// Each file carries its own number, so with json 4, database 2 and bundle 3 the names end in
// _4.json, _2.zip and _3.corvex. The second half reads a version file through the service and
// shows that absent members become 0 in the names as well.
TEST_F(Download, RemoteNamesCarryTheVersionNumbersAndAMissingMemberAsZero) {
    ProductVersion v;
    v.jsonVersion = 4;
    v.databaseVersion = 2;
    v.androidBundleVersion = 3;
    auto names = AssertBundleDownloadManager::GetRemoteNames("Ardrel Desktop_AT3500", v);
    EXPECT_EQ(names.moduleData, "Ardrel Desktop_AT3500_4.json");
    EXPECT_EQ(names.archive, "Ardrel Desktop_AT3500_2.zip");
    EXPECT_EQ(names.bundle, "A-Ardrel Desktop_AT3500_3.corvex");

    // A version file naming only androidBundleVersion: the others read 0.
    testsupport::WriteFile(service->root() / "bucket/BundleVersion/BelkomLaptop_BR13.json",
                           R"({"androidBundleVersion": 2})");
    json().GetCurrentProductData(1);
    json().UpdateCategoryIndex(1);
    json().GetCurrentCategoryName();
    json().GetProductList();
    json().UpdateModelIndex(1);
    json().UpdateCurrentModelType();
    const std::string key = AssertBundleDownloadManager::ModelKey(*json().currentModelType);
    EXPECT_EQ(key, "BelkomLaptop_BR13");
    std::optional<ProductVersion> read;
    bool done = false;
    // The callback writes to local variables of the test, so the test has to keep running frames
    // until `done` is set. An empty result would mean that the version could not be read.
    auto cb = [&](std::optional<ProductVersion> r) {
        read = r;
        done = true;
    };
    downloads().StartCoroutine(downloads().GetProductversion(key, cb));
    ASSERT_TRUE(run->RunUntil([&] { return done; }));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->androidBundleVersion, 2);
    EXPECT_EQ(read->jsonVersion, 0);
    EXPECT_EQ(read->databaseVersion, 0);
    names = AssertBundleDownloadManager::GetRemoteNames(key, *read);
    EXPECT_EQ(names.moduleData, "BelkomLaptop_BR13_0.json");
    EXPECT_EQ(names.bundle, "A-BelkomLaptop_BR13_2.corvex");
}

TEST(VersionFile, ReadsItsNumbersOrSaysWhyTheTextIsNotOne) {
    struct Case {
        const char* text;
        int androidBundleVersion;  // when read
        const char* reason;        // a part of the reason, when refused
    };
    const Case cases[] = {
        {R"({"androidBundleVersion": 7, "jsonVersion": 1})", 7, nullptr},
        {"{}", 0, nullptr},
        {"[1, 2]", 0, "not a JSON object"},
        {R"({"jsonVersion": "one"})", 0, "jsonVersion"},
        {"{ not json", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Result<ProductVersion> read = AssertBundleDownloadManager::ParseProductVersion(c.text);
        // A null reason marks a text that must parse. An empty object is one of these: with no
        // members at all, the numbers read as 0. For the others the error has to contain the given
        // part, such as the name of the wrongly typed member.
        if (!c.reason) {
            ASSERT_TRUE(read) << read.ErrorText();
            EXPECT_EQ(read->androidBundleVersion, c.androidBundleVersion);
            continue;
        }
        ASSERT_FALSE(read);
        EXPECT_NE(read.ErrorText().find(c.reason), std::string::npos) << read.ErrorText();
    }
}

// The key joins group, model and type with underscores, using the parts the selection has. Ardrel
// Desktop_AT3700_LiquidCooled has all three, while BL14_NonTouch has no group although a category
// was chosen on the way to it.
TEST_F(Download, ModelKeysFollowTheSelection) {
    json().GetCurrentProductData(0);
    json().UpdateFactorIndex(0);
    json().GetCurrentFactorName();
    json().GetProductList();
    json().UpdateModelIndex(0);
    json().UpdateCurrentModelType();
    EXPECT_EQ(AssertBundleDownloadManager::ModelKey(*json().currentModelType), "Ardrel Desktop_AT3500");
    json().UpdateModelIndex(1);
    json().UpdateCurrentModelType();
    json().UpdateModelTypeIndex(1);
    EXPECT_EQ(AssertBundleDownloadManager::ModelKey(*json().currentModelType),
              "Ardrel Desktop_AT3700_LiquidCooled")
        << "the model itself as the entry, with the current type appended";
    ChooseBL14(1);
    EXPECT_EQ(AssertBundleDownloadManager::ModelKey(*json().currentModelType), "BL14_NonTouch");
}

// Failures: the pop-up the user sees, the panel left showing, nothing left on disk.
struct FailureCase {
    // One way to break a download. `breakIt` runs after good content has been published, so it
    // damages just the step it is about, and `popup` is what the user must then see.
    const char* what;
    std::function<void(Download&)> breakIt;
    PopupTexts popup;
};

// The version failure's own texts are replaced by the current language's block for connection
// problems, which these runs have read; the button then reads "Retry" too.
const PopupTexts kVersionError = kConnectionError;

// Declared ahead because the failure table uses it before its definition further down.
PopupTexts DamagedPopup(const std::string& stage);

TEST_F(Download, EveryFailedStepEndsOnTheModelPanelWithNothingOnDisk) {
    const std::vector<FailureCase> cases = {
        {"version file missing",
         [](Download& d) { fs::remove(d.service->root() / "bucket/BundleVersion/CS220.json"); },
         kVersionError},
        {"version file not JSON",
         [](Download& d) {
             testsupport::WriteFile(d.service->root() / "bucket/BundleVersion/CS220.json", "{not json");
         },
         kVersionError},
        {"version member of the wrong type",
         [](Download& d) {
             testsupport::WriteFile(d.service->root() / "bucket/BundleVersion/CS220.json",
                                    R"({"jsonVersion": "1"})");
         },
         kVersionError},
        {"version file is an array",
         [](Download& d) {
             testsupport::WriteFile(d.service->root() / "bucket/BundleVersion/CS220.json", "[1]");
         },
         kVersionError},
        {"module data missing", [](Download& d) { fs::remove(d.service->root() / "content/CS220_1.json"); },
         kConnectionError},
        {"archive missing", [](Download& d) { fs::remove(d.service->root() / "content/CS220_1.zip"); },
         kConnectionError},
        {"bundle missing", [](Download& d) { fs::remove(d.service->root() / "content/A-CS220_1.corvex"); },
         kConnectionError},
        {"token exchange refused: wrong salt", [](Download&) { MD5Encryption::salt = "wrong-salt-14c"; },
         kConnectionError},
        {"zip slip archive",
         [](Download& d) {
             // The first entry is harmless; the second climbs three folders out of the unpacking
             // directory. The archive must fail as a whole, and the checks in the loop look for
             // Escaped.txt in the main directory and in the data directory.
             ZipWriter z;
             z.Add("CS220/ok.xml", "x");
             z.Add("../../../Escaped.txt", "out");
             d.service->AddContentFile("CS220_1.zip", z.Finish().value());
         },
         kConnectionError},
        {"archive that is not a zip",
         [](Download& d) { d.service->AddContentFile("CS220_1.zip", "definitely not a zip"); },
         kConnectionError},
        {"bundle that is not a bundle",
         [](Download& d) { d.service->AddContentFile("A-CS220_1.corvex", "definitely not a bundle"); },
         DamagedPopup("downloaded")},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Publishing again each round puts back the files that the previous case removed or
        // replaced.
        Publish("CS220", MakePackage("CS220"));
        // Overwrites the version file that Publish wrote with one that has numbers only. With
        // digests present, a replaced archive or bundle would be stopped by the comparison before
        // reaching the step this case is meant to fail.
        testsupport::WriteFile(
            service->root() / "bucket/BundleVersion/CS220.json",
            R"({"iosBundleVersion":1,"androidBundleVersion":1,"databaseVersion":1,"jsonVersion":1})");
        // The salt is shared state that one case replaces, so it is restored before every case;
        // otherwise the cases after it would fail at the token exchange instead.
        MD5Encryption::salt = service->salt();
        c.breakIt(*this);
        const Download_Ref ref = ChooseCS220();
        Start(ref);
        ASSERT_TRUE(run->RunUntil([] { return PopupShown(); })) << service->Log();
        // A few more frames after the pop-up, so that the checks see the state things settle in
        // and not just the frame of the failure.
        run->Frames(3);
        EXPECT_EQ(Popup(), c.popup);
        EXPECT_TRUE(PanelShown(MainPanelEnum::ModelSelectionPanel));
        EXPECT_FALSE(panel().gameObject()->activeInHierarchy()) << "progress panel hidden";
        EXPECT_FALSE(fs::exists(ref.directory)) << "no partial package";
        EXPECT_FALSE(fs::exists(fs::path(AssertBundleManager::GetMainDirectory()) / "Escaped.txt"));
        EXPECT_FALSE(fs::exists(FileSystem::persistentDataPath() / "Escaped.txt"));
        EXPECT_FALSE(Opened());
        EXPECT_EQ(SavedCount(" CS220"), 0u) << "no saved product is left";
        EXPECT_FALSE(downloads().downloadProuctCoroutine.running());
        // The pop-up's button returns to the model panel.
        ASSERT_TRUE(run->driver().Click(FirstButtonPath()).ok);
        EXPECT_FALSE(PopupShown());
        EXPECT_TRUE(PanelShown(MainPanelEnum::ModelSelectionPanel));
    }
}

TEST_F(SlowDownload, CancelThenNoGoesOnUnpausedAndCancelThenYesRemovesEverything) {
    const Download_Ref ref = ChooseCS220();
    // With 4 MiB of padding the bundle is still arriving through all the clicks that follow.
    Publish("CS220", MakePackage("CS220", 4u << 20));
    Start(ref);
    ASSERT_TRUE(run->RunUntil([&] { return State().counter == "2 of 2"; })) << service->Log();

    ASSERT_TRUE(run->driver().Click(panel().cancelBut->Path()).ok);
    EXPECT_EQ(Popup(), (PopupTexts{"Download in Progress",
                                   "Are you sure you want to cancel the download procedure?", "Yes", true}));
    EXPECT_FALSE(panel().cancelBut->activeSelf()) << "the cancel button hides while asking";
    EXPECT_TRUE(downloads().downloadProuctCoroutine.running()) << "the download goes on underneath";
    // The bar is the evidence that the transfer goes on: it has to rise above this value while the
    // question is still unanswered.
    const float before = panel().progressBarImg->fillAmount;
    EXPECT_TRUE(run->RunUntil([&] { return panel().progressBarImg->fillAmount > before; }, 2000))
        << "bytes keep coming while the question is up";
    NotificationUIManager* n = NotificationUIManager::Instance.get();
    ASSERT_TRUE(run->driver().Click(n->secondButton->Path()).ok);  // "No"
    EXPECT_TRUE(panel().cancelBut->activeSelf());
    EXPECT_TRUE(downloads().downloadProuctCoroutine.running());

    ASSERT_TRUE(run->driver().Click(panel().cancelBut->Path()).ok);
    ASSERT_TRUE(run->driver().Click(FirstButtonPath()).ok);  // "Yes"
    // No frame runs between the click and these checks, so stopping the download and removing the
    // folder must both be finished when the click returns.
    EXPECT_FALSE(downloads().downloadProuctCoroutine.running());
    EXPECT_FALSE(fs::exists(ref.directory));
    EXPECT_FALSE(panel().gameObject()->activeInHierarchy());
    EXPECT_TRUE(PanelShown(MainPanelEnum::ModelSelectionPanel));
    // Gives a late write or a delayed opening the chance to show itself before the folder is
    // checked once more.
    run->Frames(30);
    EXPECT_FALSE(Opened());
    EXPECT_FALSE(fs::exists(ref.directory)) << "nothing arrives after the cancel";
}

// The question was asked while the last file came in: once the download is complete, "Yes" is
// refused with a word and the model opens from the package it keeps, with its saved entry; "No"
// brings no cancel button back onto the loading screen.
TEST_F(SlowDownload, CancelAnsweredAfterTheDownloadCompletedIsRefusedAndTheModelOpens) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        procedureScenes = 0;
        const Download_Ref ref = ChooseCS220();
        Publish("CS220", MakePackage("CS220", 1u << 20));
        Start(ref);
        ASSERT_TRUE(run->RunUntil([&] { return State().counter == "2 of 2"; })) << service->Log();
        // The question is opened while bytes still arrive and is left unanswered until the panel
        // says "Loading". The answer then comes too late, which is the situation under test.
        ASSERT_TRUE(run->driver().Click(panel().cancelBut->Path()).ok);
        ASSERT_TRUE(run->RunUntil([&] { return State().progress == "Loading"; })) << service->Log();
        NotificationUIManager* n = NotificationUIManager::Instance.get();
        ASSERT_TRUE(run->driver().Click(yes ? FirstButtonPath() : n->secondButton->Path()).ok);
        if (yes) {
            EXPECT_EQ(Popup(), (PopupTexts{"Download Complete",
                                           "The download has already finished and the model is opening. You "
                                           "can delete it from Saved Procedures.",
                                           "Ok"}));
        } else {
            EXPECT_FALSE(panel().cancelBut->activeSelf()) << "no cancel on the loading screen";
        }
        EXPECT_TRUE(AssertBundleManager::IsPackagePresent(ref)) << "nothing was deleted";
        ASSERT_TRUE(run->RunUntil([&] { return Opened(); })) << service->Log();
        EXPECT_TRUE(AssertBundleManager::IsPackagePresent(ref));
        EXPECT_EQ(SavedCount(" CS220"), 1u) << "the saved entry points at the package it opened";
        ReturnFromPlayer();
        // Clears up for the next round: the loaded bundle is released before its files are
        // deleted, and the saved entry goes too, so the second round's count of 1 is its own.
        AppManager::Instance()->moduleBundle.reset();
        ASSERT_TRUE(AssertBundleManager::DeletePackage(ref));
        OfflineManager::Instance()->RemoveProduct(" CS220");
    }
}

TEST_F(SlowDownload, KillingTheServiceMidDownloadFailsItAndLeavesNoPackage) {
    const Download_Ref ref = ChooseCS220();
    Publish("CS220", MakePackage("CS220", 4u << 20));
    Start(ref);
    // Waits for the second counter step and for "In Progress", so the process dies during a
    // transfer and not between two requests.
    ASSERT_TRUE(run->RunUntil([&] {
        return State().counter == "2 of 2" && State().progress == "In Progress";
    })) << service->Log();
    // kill() treats 0 and negative numbers as process groups, so a missing pid would send the
    // signal to the test's own group.
    ASSERT_GT(service->pid(), 0);
    ASSERT_EQ(::kill(service->pid(), SIGKILL), 0);
    ASSERT_TRUE(run->RunUntil([] { return PopupShown(); }));
    EXPECT_EQ(Popup(), kConnectionError);
    EXPECT_FALSE(fs::exists(ref.directory));
    EXPECT_FALSE(AssertBundleManager::IsPackagePresent(ref));
    EXPECT_TRUE(PanelShown(MainPanelEnum::ModelSelectionPanel));
}

TEST_F(SlowDownload, AStalledTransferIsGivenUpAfterTheStallTimeOut) {
    // Both limits: the stop may come before the bundle's first byte (the connect limit then applies).
    Settings::Set(TransferTimeouts::kStallTimeoutSeconds, "2");
    Settings::Set(TransferTimeouts::kConnectTimeoutSeconds, "3");
    const Download_Ref ref = ChooseCS220();
    Publish("CS220", MakePackage("CS220", 4u << 20));
    Start(ref);
    ASSERT_TRUE(run->RunUntil([&] {
        return State().counter == "2 of 2" && State().progress == "In Progress";
    })) << service->Log();
    // The service stops sending but keeps the connection open.
    ASSERT_EQ(::kill(service->pid(), SIGSTOP), 0);
    // Frames are cheap here, so the bound is wall-clock time, far beyond the 2 s limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The loop runs up to 60 frames at a time and looks at the clock in between. `failed` keeps
    // the last answer, so leaving through the deadline is told apart from leaving through the
    // pop-up.
    bool failed = false;
    while (!(failed = PopupShown()) && std::chrono::steady_clock::now() < deadline)
        run->RunUntil([] { return PopupShown(); }, 60);
    ::kill(service->pid(), SIGCONT);
    // Asserted after the service has been continued: a failed assertion leaves the test here, and
    // a stopped process does not act on an ordinary termination signal until it runs again.
    ASSERT_TRUE(failed) << "no failure within 30 s of a 2 s stall limit";
    EXPECT_EQ(Popup(), kConnectionError);
    EXPECT_FALSE(fs::exists(ref.directory));
}

TEST_F(Download, PresentPackageOpensWithTheServiceStopped) {
    const Download_Ref ref = ChooseCS220();
    const PackageFiles files = MakePackage("CS220");
    Publish("CS220", files);
    Start(ref);
    ASSERT_TRUE(RunRecording([&] { return Opened(); }));
    ReturnFromPlayer();
    EXPECT_EQ(service->Stop(), 0);
    // Wipes what the first opening left behind: the scene count, the module data and the loaded
    // bundle. What the later checks find must then come from the second opening, which has just
    // the disk to read from.
    procedureScenes = 0;
    AppManager::Instance()->modelSourceData = ModelSourceData{};
    AppManager::Instance()->moduleBundle.reset();

    const Download_Ref again = ChooseCS220();
    ASSERT_TRUE(AssertBundleManager::IsPackagePresent(again));
    // Dropped so that the first state recorded below belongs to this opening and not to the
    // download before it.
    states.clear();
    store().OpenPackage(again);
    ASSERT_TRUE(RunRecording([&] { return Opened(); }));
    EXPECT_EQ(AppManager::Instance()->modelSourceData.modelName, "CS220");
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), (PanelState{true, "Loading", "", false})) << "only the loading screen";
    for (const PanelState& s : states) EXPECT_NE(s.progress, "Started");
}

// Content that arrives whole (its digests match) but cannot be opened is the model's fault, not the
// network's: it is reported as damaged, removed with its saved product, and the log gives the real
// cause. A package stored before digests were kept is caught the same way when opened offline.
TEST_F(Download, ContentThatCannotBeOpenedIsReportedDamagedWithItsCauseNotAsAConnectionError) {
    const PackageFiles good = MakePackage("CS220");
    std::string noEnglish = good.moduleData;
    // The 14 characters are exactly "languageId":0 with its quotes, and the replacement is as
    // long, so the text stays valid JSON and merely lacks the block with id 0.
    noEnglish.replace(noEnglish.find("\"languageId\":0"), 14, "\"languageId\":1");
    ZipWriter sceneless;
    // A readable bundle whose manifest lists no scenes, so loading it succeeds and looking for a
    // scene is what fails.
    sceneless.Add("manifest.json", R"({"name":"CS220","scenes":[],"assets":[]})");
    const std::string noScene = sceneless.Finish().value();
    const struct {
        const char* what;
        PackageFiles sent;
        const char* cause;
    } cases[] = {
        {"a truncated bundle",
         {good.moduleData, good.archive, good.bundle.substr(0, good.bundle.size() / 2)},
         "the content bundle does not load"},
        {"module data that is not module data", {"{garbage", good.archive, good.bundle}, "cannot be read"},
        {"module data without an English block",
         {noEnglish, good.archive, good.bundle},
         "the module data file has no English block"},
        {"a bundle without a scene",
         {good.moduleData, good.archive, noScene},
         "the content bundle holds no scene"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each round, so a cause logged by an earlier case cannot satisfy this
        // one.
        LogCapture log;
        procedureScenes = 0;
        // The digests are taken from the broken files themselves, so the transfer checks out and
        // the fault comes to light only on opening. The flipped-byte test further down does the
        // reverse.
        Publish("CS220", c.sent);
        const Download_Ref ref = ChooseCS220();
        Start(ref);
        ASSERT_TRUE(run->RunUntil([] { return PopupShown(); })) << service->Log();
        run->Frames(3);
        EXPECT_EQ(Popup(), DamagedPopup("downloaded"));
        EXPECT_TRUE(log.Contains(c.cause)) << "the real cause is logged";
        EXPECT_FALSE(fs::exists(ref.directory)) << "the damaged package is removed";
        EXPECT_EQ(SavedCount(" CS220"), 0u);
        EXPECT_FALSE(panel().gameObject()->activeInHierarchy()) << "the loading screen is not left up";
        EXPECT_TRUE(SceneManager::GetSceneByName(ConstantVariable::mainSceneName));
        ASSERT_TRUE(run->driver().Click(FirstButtonPath()).ok);
    }

    // A package kept from before digests were recorded, opened with the service gone.
    Publish("CS220", good);
    const Download_Ref ref = ChooseCS220();
    Start(ref);
    ASSERT_TRUE(RunRecording([&] { return Opened(); })) << service->Log();
    ReturnFromPlayer();
    EXPECT_EQ(service->Stop(), 0);
    // The digest record has to go first. With it in place, the replaced bundle would be caught by
    // the comparison, and the opening itself would not be what finds the missing scene.
    fs::remove(fs::path(ref.directory) / PackageDigests::kDigestsName);
    testsupport::WriteFile(fs::path(ref.directory) / "CS220.corvex", noScene);
    LogCapture log;
    store().OpenPackage(ChooseCS220());
    ASSERT_TRUE(run->RunUntil([] { return PopupShown(); }));
    EXPECT_EQ(Popup(), DamagedPopup("stored"));
    EXPECT_TRUE(log.Contains("the content bundle holds no scene"));
    EXPECT_FALSE(fs::exists(ref.directory));
    EXPECT_EQ(SavedCount(" CS220"), 0u);
    EXPECT_FALSE(panel().gameObject()->activeInHierarchy());
}

TEST_F(SlowDownload, ASecondDownloadStopsTheFirst) {
    // The first package is large and the second small, so the first is still on its bundle when
    // the second starts.
    Publish("CS220", MakePackage("CS220", 4u << 20));
    Publish("CS440", MakePackage("CS440"));
    const Download_Ref first = ChooseCS220();
    Start(first);
    ASSERT_TRUE(run->RunUntil([&] { return State().counter == "2 of 2"; }));
    // The list of models is still the one ChooseCS220 fetched, so moving the index is enough to
    // select the other server.
    json().UpdateModelIndex(1);
    json().UpdateCurrentModelType();
    const Download_Ref second = store().GetModelDownloadRef(*json().currentModelType);
    Start(second);
    ASSERT_TRUE(RunRecording([&] { return Opened(); }));
    EXPECT_TRUE(AssertBundleManager::IsPackagePresent(second));
    EXPECT_FALSE(AssertBundleManager::IsPackagePresent(first)) << "the stopped download is not a package";
    // Exactly one opening, so the stopped download did not go on to open its model later.
    EXPECT_EQ(procedureScenes, 1);
}

TEST_F(Download, ThePositionPictureComesFromTheCataloguePictureFolder) {
    const Download_Ref ref = ChooseCS220();
    // Removes the copy in PositionImage and asserts that the one in ProductImgage exists, so a
    // fetched picture can only have come from the latter.
    fs::remove(service->root() / "bucket/PositionImage/Cimrat_CS220_Position.png");
    ASSERT_TRUE(fs::exists(service->root() / "bucket/ProductImgage/Cimrat_CS220_Position.png"));
    Publish("CS220", MakePackage("CS220"));
    Start(ref);
    // The picture is fetched by a coroutine of its own, which may still be running when the model
    // opens, so the wait covers both.
    ASSERT_TRUE(run->RunUntil([&] { return Opened() && !downloads().imageDownload.running(); }));
    EXPECT_TRUE(fs::exists(ref.positionPath)) << "fetched from ProductImgage/";
}

TEST_F(Download, ThePositionPictureIsStoredOnlyWhenItDecodes) {
    const Download_Ref ref = ChooseCS220();
    ASSERT_FALSE(fs::exists(ref.positionPath));
    Publish("CS220", MakePackage("CS220"));
    Start(ref);
    ASSERT_TRUE(run->RunUntil([&] { return Opened() && !downloads().imageDownload.running(); }));
    ASSERT_TRUE(fs::exists(ref.positionPath)) << "the packed position picture is fetched";
    ReturnFromPlayer();
    // The good picture from the first download must go, or its file would still be there to be
    // found after the bad one is fetched.
    fs::remove(ref.positionPath);

    testsupport::WriteFile(service->root() / "bucket/ProductImgage/Cimrat_CS220_Position.png",
                           "not a picture");
    procedureScenes = 0;
    Start(ref);
    ASSERT_TRUE(run->RunUntil([&] { return Opened() && !downloads().imageDownload.running(); }));
    EXPECT_FALSE(fs::exists(ref.positionPath));
    // Searches the folder by part of the name, so a temporary file left by the refused picture is
    // noticed as well as the picture itself.
    for (const auto& entry : fs::directory_iterator(fs::path(ref.positionPath).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("Cimrat_CS220"), std::string::npos) << entry.path();
}

// Turns over the lowest bit of one byte, for example 0x30 into 0x31. The length stays the same, so
// a length check passes and just the digest can tell. The argument is a copy, and a position past
// the end throws.
std::string FlipByte(std::string bytes, std::size_t at) {
    bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x01);
    return bytes;
}

// `stage` is "downloaded" or "stored", depending on whether the fault came with the transfer or
// was found in a kept package. The model name is fixed, so this text fits tests of CS220 alone.
PopupTexts DamagedPopup(const std::string& stage) {
    return {"Damaged Download",
            "The " + stage +
                " files of CS220 are damaged and have been removed. Please download the model again.",
            "Ok"};
}

TEST_F(Download, VersionFilesWithAndWithoutDigestsDownloadAndOpen) {
    const PackageFiles files = MakePackage("CS220");
    const struct {
        const char* what;
        std::string version;
    } cases[] = {
        {"old version file: numbers only",
         R"({"iosBundleVersion":1,"androidBundleVersion":1,"databaseVersion":1,"jsonVersion":1})"},
        {"version file with lengths and digests", VersionWithDigests(files)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        procedureScenes = 0;
        const Download_Ref ref = ChooseCS220();
        // Removes the package of the previous round, so that the files and digests checked below
        // come from this download.
        fs::remove_all(ref.directory);
        Publish("CS220", files);
        testsupport::WriteFile(service->root() / "bucket/BundleVersion/CS220.json", c.version);
        Start(ref);
        ASSERT_TRUE(RunRecording([&] { return Opened(); })) << service->Log();
        EXPECT_FALSE(PopupShown());
        // What the download kept is recorded, so later openings check it too.
        EXPECT_TRUE(fs::exists(fs::path(ref.directory) / PackageDigests::kDigestsName));
        // This holds for the version file with numbers only as well. That file offers no digests,
        // so the record must have been made from the received bytes.
        EXPECT_TRUE(PackageDigests::VerifyStored(ref.directory).IsOk());
        ReturnFromPlayer();
    }
}

TEST_F(Download, AFileThatArrivesDamagedIsFoundBeforeTheBundleIsOpened) {
    const PackageFiles files = MakePackage("CS220");
    const struct {
        const char* what;
        std::string served;
        PackageFiles sent;
    } cases[] = {
        {"module data with a flipped byte",
         "CS220_1.json",
         {FlipByte(files.moduleData, 10), files.archive, files.bundle}},
        {"archive with a flipped byte",
         "CS220_1.zip",
         {files.moduleData, FlipByte(files.archive, 200), files.bundle}},
        {"bundle with a flipped byte",
         "A-CS220_1.corvex",
         {files.moduleData, files.archive, FlipByte(files.bundle, files.bundle.size() / 2)}},
        {"bundle one byte short",
         "A-CS220_1.corvex",
         {files.moduleData, files.archive, files.bundle.substr(0, files.bundle.size() - 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Publish("CS220", c.sent);
        // The service now has the damaged files while the version file describes the good ones.
        // The flipped bytes disagree in their digest alone; the short bundle disagrees in its
        // length too.
        testsupport::WriteFile(service->root() / "bucket/BundleVersion/CS220.json",
                               VersionWithDigests(files));
        const Download_Ref ref = ChooseCS220();
        Start(ref);
        ASSERT_TRUE(run->RunUntil([] { return PopupShown(); })) << service->Log();
        run->Frames(3);
        EXPECT_EQ(Popup(), DamagedPopup("downloaded"));
        EXPECT_FALSE(Opened());
        // The pointer is null here only if nothing was loaded, and that holds from the second
        // round on because each round releases its bundle at the end.
        EXPECT_EQ(AppManager::Instance()->moduleBundle, nullptr) << "the bundle was never loaded";
        EXPECT_FALSE(fs::exists(ref.directory)) << "the damaged package is removed";
        EXPECT_EQ(SavedCount(" CS220"), 0u);
        EXPECT_TRUE(PanelShown(MainPanelEnum::ModelSelectionPanel))
            << "where the model can be downloaded again";
        EXPECT_FALSE(panel().gameObject()->activeInHierarchy());
        EXPECT_FALSE(downloads().downloadProuctCoroutine.running());
        ASSERT_TRUE(run->driver().Click(FirstButtonPath()).ok);

        // Downloading again, now that the service has the right files, opens the model.
        Publish("CS220", files);
        // The same selection is downloaded once more after the failure, which shows that the
        // damaged attempt left nothing behind that blocks a good one.
        Start(ChooseCS220());
        ASSERT_TRUE(RunRecording([&] { return Opened(); })) << service->Log();
        ReturnFromPlayer();
        procedureScenes = 0;
        AppManager::Instance()->moduleBundle.reset();
        fs::remove_all(ref.directory);
        OfflineManager::Instance()->RemoveProduct(" CS220");
    }
}

TEST_F(Download, AStoredFileThatChangedIsFoundBeforeTheBundleIsOpened) {
    const PackageFiles files = MakePackage("CS220");
    const struct {
        const char* what;
        const char* file;
        bool truncate;
    } cases[] = {
        {"bundle with a flipped byte", "CS220.corvex", false},
        {"module data with a flipped byte", "CS220Data.json", false},
        {"bundle cut short", "CS220.corvex", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Publish("CS220", files);
        testsupport::WriteFile(service->root() / "bucket/BundleVersion/CS220.json",
                               VersionWithDigests(files));
        const Download_Ref ref = ChooseCS220();
        Start(ref);
        ASSERT_TRUE(RunRecording([&] { return Opened(); })) << service->Log();
        ReturnFromPlayer();
        procedureScenes = 0;
        // Released so that the null check after OpenPackage speaks about that call and not about
        // the bundle loaded by the download.
        AppManager::Instance()->moduleBundle.reset();
        ASSERT_EQ(SavedCount(" CS220"), 1u);

        // Changes the installed file under its local name and leaves the digest record alone, so
        // the two no longer agree. The flipped cases keep the length; the cut one does not.
        const fs::path file = fs::path(ref.directory) / c.file;
        std::string bytes = testsupport::ReadFile(file);
        testsupport::WriteFile(
            file, c.truncate ? bytes.substr(0, bytes.size() / 2) : FlipByte(bytes, bytes.size() / 3));
        const Download_Ref again = ChooseCS220();
        // The refusal is visible in the return value already, before a frame has run; the pop-up
        // is waited for separately.
        EXPECT_FALSE(store().OpenPackage(again));
        ASSERT_TRUE(run->RunUntil([] { return PopupShown(); }));
        EXPECT_EQ(Popup(), DamagedPopup("stored"));
        run->Frames(3);
        EXPECT_FALSE(Opened());
        EXPECT_EQ(AppManager::Instance()->moduleBundle, nullptr) << "the bundle was never loaded";
        EXPECT_FALSE(fs::exists(ref.directory)) << "the damaged package is removed";
        EXPECT_EQ(SavedCount(" CS220"), 0u) << "and its saved product with it";
        EXPECT_FALSE(panel().gameObject()->activeInHierarchy()) << "no loading screen is left up";
        ASSERT_TRUE(run->driver().Click(FirstButtonPath()).ok);
    }
}

}  // namespace

namespace {

// The statuses the service's access log gives for GETs of `name`, in order.
std::vector<int> Statuses(const std::string& log, const std::string& name) {
    // The status is taken to follow the name and one space, so from "GET /content/A-CS220_1.corvex
    // 206" atoi reads 206 and stops at the next non-digit. The space in the marker also keeps a
    // longer file name from matching. Repeated requests give one number each, oldest first.
    std::vector<int> statuses;
    const std::string marker = "GET /content/" + name + " ";
    for (std::size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1))
        statuses.push_back(std::atoi(log.c_str() + at + marker.size()));
    return statuses;
}

}  // namespace

// A download cut off part way through its bundle continues, when the model is downloaded again,
// from the bytes already here, and ends with the very package a clean download gives; a file that
// changed on the service in between is fetched again from its first byte.
TEST_F(SlowDownload, ACutDownloadContinuesWhereItStoppedUnlessTheFileChanged) {
    const Download_Ref ref = ChooseCS220();
    const PackageFiles first = MakePackage("CS220", 2u << 20);
    Publish("CS220", first);
    const std::string bundleName = "A-CS220_1.corvex";
    // Found by the bundle's name on the service, not by the model. It outlasts the cancelled or
    // failed package, which is what makes continuing possible.
    const fs::path partial = *PackageSpace::PartialFile(bundleName);
    struct Case {
        const char* what;
        double at;         // the share of the bundle that is held when the download starts again
        bool killService;  // the service dies; else the user cancels (the connection is dropped)
        bool changeFile;   // the service's bundle is replaced meanwhile
    } cases[] = {
        {"10 %, the service killed", 0.10, true, false},
        {"50 %, the connection dropped", 0.50, false, false},
        {"99 %, the service killed", 0.99, true, false},
        {"50 %, the file changed in between", 0.50, false, true},
    };
    // Keeps the fixtures of killed services alive, since later services go on using the root
    // folder the first one owns.
    std::vector<std::unique_ptr<testsupport::ServiceFixture>> killed;
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The changed bundle has the same name and version number as the old one, so the app
        // cannot tell from the version number that the bytes it holds belong to another file.
        const PackageFiles served = c.changeFile ? MakePackage("CS220", (2u << 20) + 4096) : first;
        Start(ref);
        // Cut no later than half way: the service sends in pieces too coarse to stop in the last
        // hundredth, so a later cut is made by giving the partial file the prefix it would hold.
        ASSERT_TRUE(run->RunUntil([&] {
            // The share is capped at one half: the 10 % case goes on at a tenth of the bundle, the
            // 99 % case already at 50 %, and the rest is written by hand below.
            return State().counter == "2 of 2" && fs::exists(partial) &&
                   fs::file_size(partial) >=
                       static_cast<std::uintmax_t>(first.bundle.size() * std::min(c.at, 0.5));
        })) << service->Log();
        if (c.killService) {
            ASSERT_EQ(::kill(service->pid(), SIGKILL), 0);
            ASSERT_TRUE(run->RunUntil([] { return PopupShown(); }));
            EXPECT_EQ(Popup(), kConnectionError);
            ASSERT_TRUE(run->driver().Click(FirstButtonPath()).ok);
        } else {
            ASSERT_TRUE(run->driver().Click(panel().cancelBut->Path()).ok);
            ASSERT_TRUE(run->driver().Click(FirstButtonPath()).ok);  // "Yes"
        }
        ASSERT_FALSE(downloads().downloadProuctCoroutine.running());
        EXPECT_FALSE(AssertBundleManager::IsPackagePresent(ref));
        ASSERT_TRUE(fs::exists(partial)) << "the bytes that arrived are kept";
        // For a bundle of 2,100,000 bytes the 99 % case wants 2,079,000, while little more than
        // 1,050,000 may have arrived. The file is then replaced by that longer prefix of the same
        // bundle. When more has arrived than wanted, it is left as it is.
        const auto wanted = static_cast<std::size_t>(static_cast<double>(first.bundle.size()) * c.at);
        if (fs::file_size(partial) < wanted) testsupport::WriteFile(partial, first.bundle.substr(0, wanted));
        // Measured again rather than taken from `wanted`, because the partial file may be longer.
        // The size question below has to show this figure.
        const std::uint64_t held = fs::file_size(partial);
        // Continuing appends to these bytes, so they must be an exact prefix of the published
        // bundle.
        EXPECT_TRUE(testsupport::ReadFile(partial) == first.bundle.substr(0, held));

        if (c.killService) {
            testsupport::ServiceFixture::Options options;
            options.root = service->root();
            options.salt = service->salt();  // the app keeps the salt it started with
            options.extraSettings = "\"downloadBytesPerSecond\": " + std::to_string(bytesPerSecond);
            // The killed service's fixture owns the root: it stays until the test ends.
            killed.push_back(std::move(service));
            // The new service serves the same root with the same salt, and the settings are then
            // pointed at its address, since the app is still running with those of the dead one.
            service = std::make_unique<testsupport::ServiceFixture>(options);
            ASSERT_TRUE(service->ok()) << service->error();
            PointSettingsAt(service->BaseUrl());
        }
        if (c.changeFile) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // The replaced bundle stays on the service, and `first` is not published again in
            // later rounds. This case therefore has to be the last in the table.
            Publish("CS220", served);
        }
        if (!c.changeFile) {
            // Asked again, the download question tells the size and what of it is here already.
            auto* question = FindObjectOfType<DownloadPopUpPanelUI>(true);
            ASSERT_NE(question, nullptr);
            MainPanelSwitcher::Current()->SwitchPanels(MainPanelEnum::ServiceTagPanel);
            question->gameObject()->SetActive(true);  // as the service tag panel shows it
            question->LoadData();
            ASSERT_TRUE(run->RunUntil([&] { return !question->sizeTxt->text.empty(); })) << service->Log();
            // The total covers all three files, but of the bytes already here just the partial
            // bundle counts.
            EXPECT_EQ(question->sizeTxt->text,
                      DownloadPopUpPanelUI::SizeText(
                          first.moduleData.size() + first.archive.size() + first.bundle.size(), held));
            question->gameObject()->SetActive(false);
            MainPanelSwitcher::Current()->SwitchPanels(MainPanelEnum::ModelSelectionPanel);
        }
        // Takes the count before starting and waits for it to rise, so the openings of earlier
        // rounds do not matter.
        const int opened = procedureScenes;
        Start(ref);
        ASSERT_TRUE(run->RunUntil([&] { return procedureScenes > opened; }, 20000)) << service->Log();
        ExpectFileIs(fs::path(ref.directory) / ref.File(Download_Ref::kBundle), served.bundle);
        ExpectFileIs(fs::path(ref.directory) / ref.File(Download_Ref::kModuleData), served.moduleData);
        EXPECT_FALSE(fs::exists(partial));
        EXPECT_FALSE(fs::exists(WebRequest::ResumeNotePath(partial)));
        const std::vector<int> statuses = Statuses(service->Log(), bundleName);
        ASSERT_FALSE(statuses.empty()) << service->Log();
        // 206 is the HTTP answer to a request for part of a file, 200 the one that sends it whole.
        // Where the user cancelled, the same log also holds the first request, so the last status
        // is the one that counts.
        EXPECT_EQ(statuses.back(), c.changeFile ? 200 : 206) << service->Log();
        ++round;
        ReturnFromPlayer();
        // Downloaded afresh next round.
        ASSERT_TRUE(AssertBundleManager::DeletePackage(ref));
        OfflineManager::Instance()->RemoveProduct(ref.productModelName);
    }
    EXPECT_EQ(round, 4);
}

TEST(DownloadTexts, TheSizeQuestionAndTheTimeLeftReadAtAGlance) {
    struct SizeCase {
        // Sizes are told in units of 1,000,000 bytes, so 212,000,000 reads as 212 MB, and under a
        // thousand the bytes are given as they are. Bytes held are mentioned when there are some
        // but not all.
        std::uint64_t bytes, held;
        const char* text;
    } sizes[] = {
        {212'000'000, 0, "Download 212 MB?"},
        {212'000'000, 80'000'000, "Download 212 MB? 80 MB of it are already here."},
        {212'000'000, 212'000'000, "Download 212 MB?"},  // all held: the file is checked again
        {999, 0, "Download 999 bytes?"},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DownloadPopUpPanelUI::SizeText(c.bytes, c.held), c.text);
    }
    // From one minute on, the time is rounded up to whole minutes: 61 s reads as 2 minutes, and
    // 3601 s becomes 61 minutes, told as 1 hour 1 minute. 8400 s is 140 minutes, so 2 hours 20
    // minutes. A negative value is treated like zero.
    struct TextCase {
        double seconds;
        const char* text;
    } texts[] = {
        {0, "Less than a minute left"},       {59.9, "Less than a minute left"},
        {60, "About 1 minute left"},          {61, "About 2 minutes left"},
        {3540, "About 59 minutes left"},      {3600, "About 1 hour left"},
        {3601, "About 1 hour 1 minute left"}, {2 * 3600 + 20 * 60, "About 2 hours 20 minutes left"},
        {-5, "Less than a minute left"},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TimeLeft::Text(c.seconds), c.text);
    }
}

// The pace is the bytes that came since Begin divided by the time since Begin, and the time left
// is the missing bytes divided by that pace. Counting the 40 held before would make a resumed file
// look far quicker than it is.
TEST(DownloadTexts, TheTimeLeftComesFromThePaceSinceTheStartNotFromBytesHeldBefore) {
    TimeLeft t;
    EXPECT_EQ(t.Seconds(10, 100, 5), std::nullopt) << "not begun";
    // A resumed file: 40 of 100 were there when the count began at time 10.
    t.Begin(40, 10);
    struct Case {
        double done, now;
        std::optional<double> left;
    } cases[] = {
        {45, 10.5, std::nullopt},  // under a second: no figure yet
        {40, 12, std::nullopt},    // nothing has come
        {50, 12, 10.0},            // 10 in 2 s: 50 to go at 5 a second
        {70, 13, 3.0},             // 30 in 3 s: 30 to go at 10 a second
        {100, 16, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        auto left = t.Seconds(c.done, 100, c.now);
        // Compared first, so that both values are known to be there, or both absent, before either
        // is dereferenced.
        ASSERT_EQ(left.has_value(), c.left.has_value());
        if (left) {
            EXPECT_DOUBLE_EQ(*left, *c.left);
        }
    }
}

namespace {

// The saved-procedures tile of the first saved product.
OfflineModelSelectionCallback& SavedTile() {
    // Looked up anew on every call, so callers need not hold a tile across panel switches. With no
    // saved product listed, at(0) throws.
    OfflineModelPanelUI& panel = *UIManager_Main::Instance->offlineModelPanelUIRef;
    return *panel.modelObjList.at(0)->GetComponent<OfflineModelSelectionCallback>();
}

}  // namespace

// The three numbers are compared one by one, and a single greater one is enough. In the last case
// module data went from 2 down to 1 while the bundle went from 4 to 5, which is still an update.
TEST(UpdateMarks, ANewerNumberForAnyFileOfThePackageIsAnUpdate) {
    struct Case {
        const char* what;
        int json, database, bundle;  // on the service
        bool update;
    } cases[] = {
        {"the same numbers", 2, 3, 4, false}, {"newer module data", 3, 3, 4, true},
        {"a newer archive", 2, 4, 4, true},   {"a newer bundle", 2, 3, 5, true},
        {"all older", 1, 2, 3, false},        {"one older, one newer", 1, 3, 5, true},
    };
    const InstalledVersion installed{"CS220", 2, 3, 4};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProductVersion remote;
        remote.jsonVersion = c.json;
        remote.databaseVersion = c.database;
        remote.androidBundleVersion = c.bundle;
        EXPECT_EQ(installed.OlderThan(remote), c.update);
    }
}

// Saved Procedures mark a package whose version on the service is newer; a tap updates it in
// place: the installed package stays, whole and openable, until the new one has arrived and been
// verified; a damaged update leaves it as it was.
TEST_F(SlowDownload, AnUpdateMarkedInSavedProceduresReplacesThePackageOnlyOnceTheNewOneIsVerified) {
    const Download_Ref ref = ChooseCS220();
    // The sizes differ by 999 bytes of padding, and since the size is the seed, the bundles differ
    // in their bytes throughout. ExpectFileIs can therefore tell for certain which of the two is
    // installed.
    const PackageFiles v1 = MakePackage("CS220", 2u << 20), v2 = MakePackage("CS220", (2u << 20) + 999);
    Publish("CS220", v1, 1);
    Start(ref);
    ASSERT_TRUE(run->RunUntil([&] { return Opened(); }, 20000)) << service->Log();
    ReturnFromPlayer();
    const fs::path dir = *AssertBundleManager::ModelDirectory(ref);
    const fs::path bundle = dir / ref.File(Download_Ref::kBundle);
    auto recorded = InstalledVersion::Read(dir);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->key, "CS220");
    EXPECT_EQ(recorded->androidBundleVersion, 1);

    // The mark, from the package's record and the service's version file.
    struct MarkCase {
        // The cases run in order on one package and build on each other. Version 2 stays published
        // after the second, so in the third the service is still ahead and the missing record
        // alone explains why there is no mark.
        const char* what;
        std::function<void()> arrange;
        bool marked;
    } marks[] = {
        {"the service has the same version", [] {}, false},
        {"the service has a newer version", [&] { Publish("CS220", v2, 2); }, true},
        {"the package records no version",
         [&] { fs::rename(dir / InstalledVersion::kFileName, dir / "aside.json"); }, false},
    };
    for (const auto& c : marks) {
        SCOPED_TRACE(c.what);
        c.arrange();
        MainPanelSwitcher::Current()->SwitchPanels(MainPanelEnum::OfflineModelPanel);
        run->Frames(5);
        // For an unmarked case the wait uses up all 300 frames and returns false, so the absence
        // is checked over time and not in a single frame.
        const bool marked = run->RunUntil([] { return SavedTile().updateButObj->activeSelf(); }, 300);
        EXPECT_EQ(marked, c.marked);
        MainPanelSwitcher::Current()->SwitchPanels(MainPanelEnum::ModelSelectionPanel);
    }
    // Puts the record back that the third case moved aside; the update below needs the mark again.
    fs::rename(dir / "aside.json", dir / InstalledVersion::kFileName);

    // The update: the installed package stays whole while the new one arrives.
    MainPanelSwitcher::Current()->SwitchPanels(MainPanelEnum::OfflineModelPanel);
    ASSERT_TRUE(run->RunUntil([] { return SavedTile().updateButObj->activeSelf(); }, 300));
    const int opened = procedureScenes;
    ASSERT_TRUE(run->driver().Click(SavedTile().updateButObj->Path()).ok);
    // The new package arrives in a folder of its own, so the installed one is not touched until
    // the exchange.
    const fs::path staging =
        *AssertBundleManager::ModelDirectory(AssertBundleDownloadManager::StagingRef(ref));
    ASSERT_TRUE(run->RunUntil([&] { return State().counter == "2 of 2" && fs::exists(staging); }))
        << service->Log();
    // Checked in the middle of the transfer: the installed files must still be complete, pass
    // their digests and be those of the first version.
    EXPECT_TRUE(AssertBundleManager::IsPackagePresent(ref));
    EXPECT_TRUE(PackageDigests::VerifyStored(dir)) << "the installed package is whole and opens";
    ExpectFileIs(bundle, v1.bundle);
    ASSERT_TRUE(run->RunUntil([&] { return procedureScenes > opened; }, 20000)) << service->Log();
    ExpectFileIs(bundle, v2.bundle);
    EXPECT_EQ(InstalledVersion::Read(dir)->androidBundleVersion, 2);
    // The exchange must leave neither the staging folder nor the old package under its ".old"
    // name.
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(fs::exists(dir.string() + ".old"));
    EXPECT_EQ(SavedCount(ref.productModelName), 1u);
    EXPECT_TRUE(fs::exists(dir / OfflineManager::kPackageRecordName)) << "the package keeps its saved record";
    ReturnFromPlayer();

    // A damaged update goes; the installed package and its saved product stay.
    PackageFiles v3 = MakePackage("CS220", (2u << 20) + 5000);
    Publish("CS220", v3, 3);
    // Written after Publish, so the version file describes the good bundle. Swapping the last byte
    // keeps the length, which leaves the digest to find the damage.
    service->AddContentFile("A-CS220_3.corvex", v3.bundle.substr(0, v3.bundle.size() - 1) + "X");
    MainPanelSwitcher::Current()->SwitchPanels(MainPanelEnum::OfflineModelPanel);
    ASSERT_TRUE(run->RunUntil([] { return SavedTile().updateButObj->activeSelf(); }, 300));
    ASSERT_TRUE(run->driver().Click(SavedTile().updateButObj->Path()).ok);
    ASSERT_TRUE(run->RunUntil([] { return PopupShown(); }, 20000)) << service->Log();
    EXPECT_EQ(Popup().header, "Damaged Download");
    // The failed update must leave the second version in place, with its saved entry, where a
    // failed first download removes both.
    ExpectFileIs(bundle, v2.bundle);
    EXPECT_TRUE(AssertBundleManager::IsPackagePresent(ref));
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_EQ(SavedCount(ref.productModelName), 1u);
    // The update was started from Saved Procedures, so the user is left there and not on the model
    // selection panel.
    EXPECT_TRUE(PanelShown(MainPanelEnum::OfflineModelPanel));
}
