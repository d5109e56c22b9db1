#include "tools/pack/PackagePacker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/Extensions.h"
#include "codec/Json.h"
#include "codec/Zip.h"
#include "player/ModelSourceData.h"
#include "support/TestSupport.h"
#include "tools/pack/CatalogueModels.h"
#include "tools/pack/ContentPacker.h"
#include "tools/pack/StoredZip.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const fs::path kSamples = testsupport::SourceDir() / "samples";

class PackedPackages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir();
        result = new ContentPacker::Result(ContentPacker().Pack(kSamples, dir->path() / "root"));
    }
    static void TearDownTestSuite() {
        delete result;
        delete dir;
    }
    void SetUp() override { ASSERT_TRUE(result->ok) << result->error.Text(); }
    static fs::path Root() { return dir->path() / "root"; }
    static std::string Read(const std::string& rel) { return ReadFile(Root() / rel); }

    static TempDir* dir;
    static ContentPacker::Result* result;
};
TempDir* PackedPackages::dir = nullptr;
ContentPacker::Result* PackedPackages::result = nullptr;

std::set<std::string> EntryNames(const ZipReader& zip) {
    std::set<std::string> names;
    for (const auto& e : zip.entries()) names.insert(e.name);
    return names;
}

TEST_F(PackedPackages, EveryDownloadableModelHasItsThreeFilesUnderItsRemoteNames) {
    auto catalogue = JsonUtility::FromJson<ProductModule>(Read("bucket/ProductsData_v1.5.4.json"));
    ASSERT_TRUE(catalogue);
    int packed = 0;
    std::set<std::string> expected;
    for (const auto& m : CatalogueModels::List(*catalogue)) {
        const bool downloadable =
            m.product->IsActive && m.model->IsActive && (!m.model->IsTypeAvaiable || m.type);
        SCOPED_TRACE(m.key);
        auto version = nlohmann::json::parse(Read("bucket/BundleVersion/" + m.key + ".json"));
        const std::string data =
            "content/" + m.key + "_" + std::to_string(version["jsonVersion"].get<int>()) + ".json";
        const std::string archive =
            "content/" + m.key + "_" + std::to_string(version["databaseVersion"].get<int>()) + ".zip";
        const std::string bundle = "content/A-" + m.key + "_" +
                                   std::to_string(version["androidBundleVersion"].get<int>()) + ".corvex";
        EXPECT_EQ(fs::exists(Root() / data), downloadable);
        EXPECT_EQ(fs::exists(Root() / archive), downloadable);
        EXPECT_EQ(fs::exists(Root() / bundle), downloadable);
        if (!downloadable) continue;
        ++packed;
        expected.insert(data);
        expected.insert(archive);
        expected.insert(bundle);
        const ModelType& entry = m.type ? *m.type : *m.model;
        const std::string base = Extensions::RemoveWhitespace(entry.ModelName);

        // The module data reads with the app's records: a block per language the model offers.
        std::string error;
        auto module = JsonUtility::FromJson<ModelSourceData>(Read(data), &error);
        ASSERT_TRUE(module) << error;
        EXPECT_EQ(module->modelName, entry.ModelDisplayName);
        std::set<int> languages = {0};
        for (int id : m.model->languageAvailableIDList) languages.insert(id);
        std::set<int> blocks;
        for (const auto& block : module->languageList) {
            blocks.insert(block.languageId);
            EXPECT_FALSE(block.sequenceList.empty());
            EXPECT_FALSE(block.procedureList.empty());
        }
        EXPECT_EQ(blocks, languages);

        // The archive holds the data sets in the model's base folder, and nothing else.
        auto zip = ZipReader::Open(Read(archive), &error);
        ASSERT_TRUE(zip) << error;
        for (const auto& e : zip->entries()) {
            EXPECT_EQ(e.name.rfind(base + "/", 0), 0u) << e.name;
            EXPECT_EQ(ZipExtract::CheckEntryName(e.name), "");
        }
        EXPECT_TRUE(zip->Find(base + "/" + base + "_" +
                              (zip->Find(base + "/" + base + "_Chassis.xml") ? "Chassis" : "Base") + ".dat"));

        // The bundle's manifest names the module scene and its meshes.
        auto container = ZipReader::Open(Read(bundle), &error);
        ASSERT_TRUE(container) << error;
        auto manifest = nlohmann::json::parse(container->Read("manifest.json", 1 << 20).value());
        EXPECT_EQ(manifest["scenes"], nlohmann::json::array({"scenes/" + base + ".scene.json"}));
        EXPECT_EQ(EntryNames(*container),
                  (std::set<std::string>{"manifest.json", "scenes/" + base + ".scene.json",
                                         "meshes/" + base + ".gltf", "meshes/" + base + ".bin"}));
    }
    EXPECT_EQ(packed, 11);
    std::set<std::string> content;
    for (const auto& e : fs::directory_iterator(Root() / "content"))
        content.insert("content/" + e.path().filename().string());
    EXPECT_EQ(content, expected) << "nothing but the packages";
}

TEST_F(PackedPackages, TheModuleDataCarriesLanguagesNestedStepsOptionsAndClips) {
    auto module = JsonUtility::FromJson<ModelSourceData>(Read("content/Ardrel Desktop_AT3500_4.json"));
    ASSERT_TRUE(module);
    ASSERT_EQ(module->languageList.size(), 3u);
    const LanguageSelectionData& en = module->languageList[0];
    const LanguageSelectionData& de = module->languageList[1];
    EXPECT_EQ(en.languageName, "English");
    EXPECT_EQ(de.languageId, 1);
    EXPECT_EQ(en.sequenceList.at(0).sequneceName, "Side Cover");
    EXPECT_EQ(de.sequenceList.at(0).sequneceName, "Seitenabdeckung");
    EXPECT_EQ(de.sequenceList.at(0).installStepList.at(0).stepInforTxt,
              en.sequenceList.at(0).installStepList.at(0).stepInforTxt)
        << "a text without a German version falls back to the English one";
    EXPECT_EQ(en.sequenceList.at(0).removeVideoURl, "RemoveSideCover");

    const ProcedureSequenceData& drive = en.sequenceList.at(1);
    EXPECT_EQ(drive.sequenceId, 3);
    EXPECT_TRUE(drive.isOptional_Sequence);
    EXPECT_EQ(drive.optionSequenceList, (std::vector<std::string>{"3.5-inch drive", "2.5-inch drive"}));
    const SequenceStepsData& cables = drive.removeStepList.at(0);
    EXPECT_TRUE(cables.isNestedStep);
    ASSERT_EQ(cables.nestedStepList.size(), 2u);
    EXPECT_EQ(cables.nestedStepList[1].stepURl, "PowerCable");
    EXPECT_EQ(cables.flagTxt, "SATA");
    EXPECT_TRUE(en.sequenceList.at(0).removeStepList.at(0).isCaustionAvailable);

    const ProcedureModuleData& hardDrive = en.procedureList.at(0);
    EXPECT_EQ(hardDrive.procedureId, 0);
    ASSERT_EQ(hardDrive.sequnenceList.size(), 2u);
    EXPECT_EQ(hardDrive.sequnenceList[1].sequenecName, "Hard Drive")
        << "the entry carries the sequence's name";
    ASSERT_EQ(hardDrive.sequnenceList[1].optionSeqList.size(), 2u);
    EXPECT_EQ(hardDrive.sequnenceList[1].optionSeqList[0].optionSeqList.at(0).sequenceId, 14);
    EXPECT_TRUE(std::any_of(en.sequenceList.begin(), en.sequenceList.end(),
                            [](const ProcedureSequenceData& s) { return s.isOptional; }));

    // The raw file spells the keys as the format does.
    const std::string raw = Read("content/Ardrel Desktop_AT3500_4.json");
    for (const char* key : {"\"sequneceName\"", "\"sequnenceList\"", "\"sequenecName\"", "\"removeVideoURl\"",
                            "\"caustionTxt\"", "\"stepInforTxt\"", "\"totalSequeceCount\"", "\"stepURl\""})
        EXPECT_NE(raw.find(key), std::string::npos) << key;
}

TEST(StoredZipTest, ArchivesReadBackAndAreTheSameBytesEveryTime) {
    auto build = [] {
        StoredZip zip;
        zip.Add("Base/");
        zip.Add("Base/a.xml", "<x/>");
        zip.Add("Base/b.dat", std::string(70000, '\x7f'));
        return zip.Finish();
    };
    const std::string bytes = build();
    EXPECT_EQ(bytes, build());
    std::string error;
    auto zip = ZipReader::Open(bytes, &error);
    ASSERT_TRUE(zip) << error;
    EXPECT_EQ(zip->Read("Base/a.xml", 100).value_or(""), "<x/>");
    EXPECT_EQ(zip->Read("Base/b.dat", 100000).value_or("").size(), 70000u);
    TempDir dir;
    auto extracted = ZipExtract::ExtractTo(bytes, dir / "out");
    EXPECT_TRUE(extracted.ok) << extracted.error;
    EXPECT_EQ(ReadFile(dir / "out" / "Base" / "a.xml"), "<x/>");
}

TEST(PackagePackerTest, RefusesMalformedPackageSourcesWithThePlace) {
    struct Bad {
        const char* what;
        std::function<void(nlohmann::ordered_json&)> edit;
        const char* reason;
    };
    const std::vector<Bad> cases = {
        {"no English", [](auto& j) { j["languages"].erase(0); }, "English"},
        {"unknown default kind", [](auto& j) { j["models"]["default"] = "phone"; }, "models.default"},
        {"unknown model key", [](auto& j) { j["models"]["byKey"]["NoSuchModel"] = "tower"; },
         "names no model key"},
        {"sequence id out of range", [](auto& j) { j["kinds"]["tower"]["sequences"][0]["sequenceId"] = 90; },
         "1 to 89"},
        {"procedure naming a missing sequence",
         [](auto& j) { j["kinds"]["laptop"]["procedures"][0]["sequences"].push_back(42); }, "does not have"},
        {"part with a bad colour", [](auto& j) { j["kinds"]["tower"]["parts"][0]["color"] = "grey"; },
         "#RRGGBB"},
        {"part name with a separator", [](auto& j) { j["kinds"]["tower"]["parts"][0]["name"] = "../x"; },
         "unique name"},
        {"data set name with a separator", [](auto& j) { j["kinds"]["tower"]["dataSets"][0] = "a/b"; },
         "dataSets"},
        {"text of the wrong type", [](auto& j) { j["kinds"]["tower"]["sequences"][0]["name"] = 5; },
         "string or an object"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::copy(kSamples, dir / "src", fs::copy_options::recursive);
        auto j = nlohmann::ordered_json::parse(ReadFile(dir / "src" / "packages.json"));
        c.edit(j);
        WriteFile(dir / "src" / "packages.json", j.dump());
        auto result = ContentPacker().Pack(dir / "src", dir / "root");
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error.file, "packages.json");
        EXPECT_NE(result.error.reason.find(c.reason), std::string::npos) << result.error.Text();
        EXPECT_FALSE(fs::exists(dir / "root" / "content")) << "nothing is written";
    }
}

}  // namespace
