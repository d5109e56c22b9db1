/*
 * Packs the sample sources with ContentPacker and checks the tree it leaves: module data, data set
 * archives, bundles, pictures and clips. The PackedPackages tests share one packed tree, so they
 * only read from it and can run in whatever order. They work inwards: the catalogue and the
 * version files give the expected file names, the files are opened with the readers used here, and
 * their contents are compared with the samples. The last two tests need no shared tree. One builds
 * a small archive by hand, the other packs a damaged copy of the samples per case and expects a
 * refusal.
 */
#include "tools/pack/PackagePacker.h"

#include <gtest/gtest.h>

#include "ar/ArDataSetFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "codec/Json.h"
#include "codec/Zip.h"
#include "formats/ModelSourceData.h"
#include "kit/Extensions.h"
#include "support/TestSupport.h"
#include "tools/pack/CatalogueModels.h"
#include "tools/pack/ContentPacker.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The PackedPackages suite packs straight from this folder, while the test that edits a source
// copies it first, so the samples stay as they are.
const fs::path kSamples = testsupport::SourceDir() / "samples";

// Holds the one packed tree for the suite. A test that wrote into it would change what the tests
// after it see.
class PackedPackages : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. A failed pack is only stored here, and SetUp
    // reports it.
    static void SetUpTestSuite() {
        dir = new TempDir();
        result = new ContentPacker::Result(ContentPacker().Pack(kSamples, dir->path() / "root"));
    }
    // The tree is needed until the last test has read from it, so it is released here and not in a
    // per-test TearDown.
    static void TearDownTestSuite() {
        delete result;
        delete dir;
    }
    // A fatal failure in SetUp keeps the test body from running, so a failed pack shows its own
    // error text instead of a trail of missing files.
    void SetUp() override { ASSERT_TRUE(result->ok) << result->error.Text(); }
    static fs::path Root() { return dir->path() / "root"; }
    static std::string Read(const std::string& rel) { return ReadFile(Root() / rel); }

    // Pointers, so that nothing is packed while static objects are being initialised. They are
    // null until SetUpTestSuite runs, and TearDownTestSuite owns the deletes.
    static TempDir* dir;
    static ContentPacker::Result* result;
};
TempDir* PackedPackages::dir = nullptr;
ContentPacker::Result* PackedPackages::result = nullptr;

// A set drops the order of the entries, so callers compare which names are present and not how the
// archive lays them out.
std::set<std::string> EntryNames(const ZipReader& zip) {
    std::set<std::string> names;
    for (const auto& e : zip.entries()) names.insert(e.name);
    return names;
}

// Walks the whole catalogue and checks both directions: a downloadable model has its files, and
// other models have none.
TEST_F(PackedPackages, EveryDownloadableModelHasItsThreeFilesUnderItsRemoteNames) {
    auto catalogue = JsonUtility::FromJson<ProductModule>(Read("bucket/ProductsData_v1.5.4.json"));
    ASSERT_TRUE(catalogue);
    int packed = 0;
    std::set<std::string> expected;
    for (const auto& m : CatalogueModels::List(*catalogue)) {
        // Product and model must both be active. A model with IsTypeAvaiable set counts only
        // through an entry that carries a type: its entry without one is false here, while a model
        // without types passes with m.type null.
        const bool downloadable =
            m.product->IsActive && m.model->IsActive && (!m.model->IsTypeAvaiable || m.type);
        SCOPED_TRACE(m.key);
        // Read before the downloadable check, so a version file is expected for every key listed.
        // The names built from it are also needed to show that an inactive model's files are
        // absent.
        auto version = nlohmann::json::parse(Read("bucket/BundleVersion/" + m.key + ".json"));
        // Each of the three names carries its own version number. Key CS220 with jsonVersion 1
        // gives content/CS220_1.json, and raising databaseVersion would rename only the archive.
        const std::string data =
            "content/" + m.key + "_" + std::to_string(version["jsonVersion"].get<int>()) + ".json";
        const std::string archive =
            "content/" + m.key + "_" + std::to_string(version["databaseVersion"].get<int>()) + ".zip";
        const std::string bundle = "content/A-" + m.key + "_" +
                                   std::to_string(version["androidBundleVersion"].get<int>()) + ".corvex";
        // Comparing with the flag instead of expecting true makes a file packed for an inactive
        // model fail as well.
        EXPECT_EQ(fs::exists(Root() / data), downloadable);
        EXPECT_EQ(fs::exists(Root() / archive), downloadable);
        EXPECT_EQ(fs::exists(Root() / bundle), downloadable);
        if (!downloadable) continue;
        ++packed;
        expected.insert(data);
        expected.insert(archive);
        expected.insert(bundle);
        // A type's own entry takes precedence over its model's, so the names below are the type's
        // where there is one.
        const ModelType& entry = m.type ? *m.type : *m.model;
        // This name, without spaces, is the folder inside the archive and the stem of the scene
        // and mesh files in the bundle.
        const std::string base = Extensions::RemoveWhitespace(entry.ModelName);

        // The module data reads with the app's records: a block per language the model offers.
        std::string error;
        auto module = JsonUtility::FromJson<ModelSourceData>(Read(data), &error);
        ASSERT_TRUE(module) << error;
        EXPECT_EQ(module->modelName, entry.ModelDisplayName);
        // Language 0 is expected even when the model does not list it, and listing it as well
        // changes nothing in a set. The list comes from the model even when the entry is a type.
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
            // rfind with position 0 can match only at the very start, so this is a prefix test: 0
            // when the name begins with the folder, npos otherwise.
            EXPECT_EQ(e.name.rfind(base + "/", 0), 0u) << e.name;
            EXPECT_EQ(ZipExtract::CheckEntryName(e.name), "");
        }
        // The archive itself decides which name is expected. With CS220/CS220_Chassis.xml present,
        // CS220/CS220_Chassis.dat must be there too; without such a file, the one ending in
        // _Base.dat must be.
        EXPECT_TRUE(zip->Find(base + "/" + base + "_" +
                              (zip->Find(base + "/" + base + "_Chassis.xml") ? "Chassis" : "Base") + ".dat"));

        // The bundle's manifest names the module scene, its meshes and its pictures (the model, and
        // a card and a part confirmation per procedure, an option tile per variant).
        auto container = ZipReader::Open(Read(bundle), &error);
        ASSERT_TRUE(container) << error;
        auto manifest = nlohmann::json::parse(container->Read("manifest.json", 1 << 20).value());
        EXPECT_EQ(manifest["scenes"], nlohmann::json::array({"scenes/" + base + ".scene.json"}));
        // Starts with the entries that are not pictures; the loop below adds the textures the
        // manifest lists.
        std::set<std::string> entries = {"manifest.json", "scenes/" + base + ".scene.json",
                                         "meshes/" + base + ".gltf", "meshes/" + base + ".bin"};
        int pictures = 0;
        for (const auto& asset : manifest["assets"])
            if (asset["kind"] == "texture") {
                entries.insert(asset["path"].get<std::string>());
                ++pictures;
            }
        // Equality catches both a picture that is listed but not packed and one that is packed but
        // not listed.
        EXPECT_EQ(EntryNames(*container), entries);
        EXPECT_TRUE(entries.count("textures/model.png"));
        EXPECT_TRUE(entries.count("textures/procedure0.png") && entries.count("textures/part0.png"));
        // One procedure with two variants already gives 5: the model, a card, a confirmation and
        // two tiles.
        EXPECT_GE(pictures, 5);
    }
    // Ties the test to the samples, so an empty catalogue list cannot pass by skipping the loop.
    // The number has to follow when a sample model is added or switched off.
    EXPECT_EQ(packed, 11);
    std::set<std::string> content;
    for (const auto& e : fs::directory_iterator(Root() / "content"))
        content.insert("content/" + e.path().filename().string());
    // The loop above looks only for names it knows. This comparison finds strays: 11 models with
    // three files each leave 33 names and no room for another.
    EXPECT_EQ(content, expected) << "nothing but the packages";
}

// Pins one desktop package value by value, so a change to the texts or the order in the samples
// has to be matched here.
TEST_F(PackedPackages, TheModuleDataCarriesLanguagesNestedStepsOptionsAndClips) {
    // The 4 at the end is the data version of this key. Raising it in the samples renames the file
    // and this path with it.
    auto module = JsonUtility::FromJson<ModelSourceData>(Read("content/Ardrel Desktop_AT3500_4.json"));
    ASSERT_TRUE(module);
    // Fatal, because the three references below index the list directly.
    ASSERT_EQ(module->languageList.size(), 3u);
    const LanguageSelectionData& en = module->languageList[0];
    const LanguageSelectionData& de = module->languageList[1];
    const LanguageSelectionData& es = module->languageList[2];
    EXPECT_EQ(en.languageName, "English");
    EXPECT_EQ(de.languageId, 1);
    EXPECT_EQ(en.sequenceList.at(0).sequneceName, "Side Cover");
    EXPECT_EQ(de.sequenceList.at(0).sequneceName, "Seitenabdeckung");
    EXPECT_EQ(es.sequenceList.at(0).sequneceName, "Cubierta lateral");
    // Different texts show that the German block has its own wording here and did not fall back to
    // the English one.
    EXPECT_NE(de.sequenceList.at(0).removeStepList.at(1).stepInforTxt,
              en.sequenceList.at(0).removeStepList.at(1).stepInforTxt);
    EXPECT_EQ(en.sequenceList.at(0).removeVideoURl, "RemoveSideCover");
    EXPECT_EQ(en.sequenceList.at(0).removeStepList.at(1).flagTxt, "Latch");
    EXPECT_EQ(de.sequenceList.at(0).removeStepList.at(1).flagTxt, "Riegel");

    // Position and id are separate things: the second sequence in the list has id 3.
    const ProcedureSequenceData& drive = en.sequenceList.at(1);
    EXPECT_EQ(drive.sequenceId, 3);
    EXPECT_TRUE(drive.isOptional_Sequence);
    EXPECT_EQ(drive.optionSequenceList, (std::vector<std::string>{"3.5-inch drive", "2.5-inch drive"}));
    // One step that groups two others. The inner steps name their own clips, and the flag sits on
    // the outer step.
    const SequenceStepsData& cables = drive.removeStepList.at(0);
    EXPECT_TRUE(cables.isNestedStep);
    ASSERT_EQ(cables.nestedStepList.size(), 2u);
    EXPECT_EQ(cables.nestedStepList[1].stepURl, "DisconnectPowerCable");
    EXPECT_EQ(cables.flagTxt, "SATA");
    EXPECT_TRUE(en.sequenceList.at(0).removeStepList.at(0).isCaustionAvailable == false);
    EXPECT_TRUE(en.sequenceList.at(4).removeStepList.at(0).isCaustionAvailable);
    EXPECT_TRUE(en.sequenceList.at(4).isOptional);

    // The SSD's second removal step has no clip of its own.
    auto ssd = std::find_if(en.sequenceList.begin(), en.sequenceList.end(),
                            [](const ProcedureSequenceData& s) { return s.sequenceId == 5; });
    ASSERT_NE(ssd, en.sequenceList.end());
    EXPECT_EQ(ssd->removeStepList.at(1).stepURl, "");

    // Español leaves the coin cell out; its procedure still lists it, under the English name.
    auto has = [](const LanguageSelectionData& block, int id) {
        return std::any_of(block.sequenceList.begin(), block.sequenceList.end(),
                           [id](const ProcedureSequenceData& s) { return s.sequenceId == id; });
    };
    EXPECT_TRUE(has(en, 17));
    EXPECT_TRUE(has(de, 17));
    EXPECT_FALSE(has(es, 17));
    const ProcedureModuleData& coinCell = es.procedureList.at(4);
    EXPECT_EQ(coinCell.procedureName, "Pila de botón");
    EXPECT_EQ(coinCell.sequnenceList.at(1).sequenecName, "Coin-Cell Battery");
    // The neighbouring entry is still Spanish, so the English name stands in for the missing
    // sequence alone and not for the whole procedure.
    EXPECT_EQ(coinCell.sequnenceList.at(0).sequenecName, "Cubierta lateral");

    const ProcedureModuleData& hardDrive = en.procedureList.at(0);
    EXPECT_EQ(hardDrive.procedureId, 0);
    ASSERT_EQ(hardDrive.sequnenceList.size(), 2u);
    EXPECT_EQ(hardDrive.sequnenceList[1].sequenecName, "Hard Drive")
        << "the entry carries the sequence's name";
    ASSERT_EQ(hardDrive.sequnenceList[1].optionSeqList.size(), 2u);
    // Options nest: the first choice for the hard drive holds its own list of sequences, beginning
    // with 14.
    EXPECT_EQ(hardDrive.sequnenceList[1].optionSeqList[0].optionSeqList.at(0).sequenceId, 14);
    EXPECT_EQ(hardDrive.sequnenceList[1].optionSeqList[1].optionName, "2.5-inch drive");
    // Option names are translated too, down to the German decimal comma.
    EXPECT_EQ(de.procedureList.at(0).sequnenceList[1].optionSeqList[1].optionName, "2,5-Zoll-Laufwerk");
    // Sixth in the list but with id 2, so a procedure's id cannot be taken from its position
    // either.
    EXPECT_EQ(en.procedureList.at(5).procedureId, 2) << "the system board procedure";

    // The raw file spells the keys as the format does.
    const std::string raw = Read("content/Ardrel Desktop_AT3500_4.json");
    // Searched in the raw text because a reader and a writer sharing a different spelling would
    // still agree with each other. The quotes in each key keep a longer word from matching.
    for (const char* key : {"\"sequneceName\"", "\"sequnenceList\"", "\"sequenecName\"", "\"removeVideoURl\"",
                            "\"caustionTxt\"", "\"stepInforTxt\"", "\"totalSequeceCount\"", "\"stepURl\""})
        EXPECT_NE(raw.find(key), std::string::npos) << key;
}

// Collects the clip names used in the data, in all languages and at all depths, and looks each up
// in the folder. Clips that no step names are allowed.
TEST_F(PackedPackages, EveryClipTheModuleDataNamesIsInTheModelsClipFolder) {
    // Pairs a data file with its clip folder. The pairs are written out because the two names
    // follow different patterns, as BL16_1 and BelkomLaptop show.
    struct Case {
        const char* data;
        const char* folder;
    } cases[] = {{"content/Ardrel Desktop_AT3500_4.json", "ArdrelDesktop_Tower"},
                 {"content/Ardrel Desktop_AS1200_1.json", "ArdrelDesktop_SmallFormFactor"},
                 {"content/BL16_1.json", "BelkomLaptop"},
                 {"content/BelkomLaptop_BR11_1.json", "BelkomLaptop_Clamshell"},
                 {"content/CS220_1.json", "CimratServer"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        auto module = JsonUtility::FromJson<ModelSourceData>(Read(c.data));
        ASSERT_TRUE(module);
        std::set<std::string> named = {"vorn"};  // what a step without a clip name plays
        // A std::function, so that the lambda can call itself through the captured reference and
        // reach nested steps at whatever depth.
        std::function<void(const std::vector<SequenceStepsData>&)> steps = [&](const auto& list) {
            for (const SequenceStepsData& s : list) {
                // An empty name is skipped, since the default clip already in the set covers such
                // steps.
                if (!s.stepURl.empty()) named.insert(s.stepURl);
                steps(s.nestedStepList);
            }
        };
        for (const LanguageSelectionData& block : module->languageList)
            for (const ProcedureSequenceData& s : block.sequenceList) {
                // Added without a check for empty, unlike a step's clip: an empty name would match
                // no file, so a sequence has to name both of its clips.
                named.insert(s.removeVideoURl);
                named.insert(s.installVideoURl);
                steps(s.removeStepList);
                steps(s.installStepList);
            }
        std::set<std::string> present;
        for (const auto& e : fs::directory_iterator(Root() / "clips" / c.folder))
            present.insert(e.path().stem().string());
        for (const std::string& name : named) EXPECT_TRUE(present.count(name)) << name;
    }
    // Clips are drawn from the model at the asked size and rate (the tests ask a small one), two
    // seconds a step: a step's own clip, and a sequence's of three steps.
    int width = 1280, height = 720, fps = 30;
    if (const char* format = std::getenv("FIXLANE_PACK_CLIP_FORMAT")) {
        // All three numbers must be read. A value such as 320x180@10 gives 3, while 320x180 gives
        // 2 and stops the test.
        ASSERT_EQ(std::sscanf(format, "%dx%d@%d", &width, &height, &fps), 3);
    }
    struct Clip {
        const char* name;
        double seconds;
    };
    for (const Clip& clip : {Clip{"LiftTopCover", 2.0}, Clip{"RemovePowerSupply", 6.0}}) {
        SCOPED_TRACE(clip.name);
        const fs::path path = Root() / "clips" / "CimratServer" / (std::string(clip.name) + ".mp4");
        std::string out;
        // Asks for bare values, one a line. The stream's width, height and frame rate are printed
        // before the container's duration, and the code below relies on that order.
        ASSERT_EQ(testsupport::Run({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                    "format=duration:stream=width,height,r_frame_rate", "-of",
                                    "default=noprint_wrappers=1:nokey=1", path.string()},
                                   &out),
                  0)
            << out;
        // The frame rate is printed as a fraction, so the defaults give 1280, 720 and 30/1 on
        // three lines.
        const std::string expected =
            std::to_string(width) + "\n" + std::to_string(height) + "\n" + std::to_string(fps) + "/1\n";
        EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
        // What follows the expected prefix is the duration. One frame at 30 per second lasts about
        // 0.033 seconds, so a clip one frame short falls outside the tolerance.
        EXPECT_NEAR(std::stod(out.substr(expected.size())), clip.seconds, 0.01) << out;
    }
}

TEST_F(PackedPackages, ADataSetIsTrackedByItsOwnPartsOrTheWholeStandingModel) {
    std::string error;
    auto zip = ZipReader::Open(Read("content/CS220_1.zip"), &error);
    ASSERT_TRUE(zip) << error;
    // The .dat entry is JSON with a list of parts; this returns their names without regard to
    // order.
    auto names = [&](const std::string& entry) {
        std::set<std::string> parts;
        const auto target = nlohmann::json::parse(zip->Read(entry, 1 << 20).value());
        for (const auto& p : target["parts"]) parts.insert(p["name"].get<std::string>());
        return parts;
    };
    // An exact set, so a part too many fails just as a missing one does.
    EXPECT_EQ(names("CS220/CS220_Board.dat"),
              (std::set<std::string>{"SystemBoard", "HeatSink", "MemoryBankLeft", "MemoryBankRight", "Riser",
                                     "ExpansionCard"}));
    const auto chassis = names("CS220/CS220_Chassis.dat");
    // Counts the parts of the server sample, so adding a part to its standing model changes this
    // number.
    EXPECT_EQ(chassis.size(), 21u) << "every part of the standing model";
    EXPECT_FALSE(chassis.count("PsuArrow")) << "a marker outside the model is not tracked";

    // Each data set records its own printed markers, and its sheet lies beside it.
    std::set<int> ids;
    for (const std::string set : {"CS220/CS220_Board", "CS220/CS220_Chassis"}) {
        SCOPED_TRACE(set);
        // A missing entry is handed on as empty text instead of throwing.
        auto content = ArDataSetFile::Parse(zip->Read(set + ".xml", 1 << 20).value_or(""),
                                            zip->Read(set + ".dat", 1 << 20).value_or(""), &error);
        ASSERT_TRUE(content) << error;
        EXPECT_EQ(content->markerDictionary, "DICT_4X4_250");
        EXPECT_EQ(content->markers.size(), 4u);
        for (const ArMarker& m : content->markers)
            EXPECT_TRUE(ids.insert(m.id).second) << "marker " << m.id << " twice";
        // A PDF begins with these bytes. A missing sheet becomes empty text, where the search
        // gives npos and the check fails.
        EXPECT_EQ(zip->Read(set + ".pdf", 1 << 22).value_or("").rfind("%PDF-", 0), 0u);
    }
}

// Follows the picture paths in each bundle's scene and checks that the files they name are in the
// same bundle.
TEST_F(PackedPackages, EveryCardTileAndConfirmationShowsItsOwnPictureOfTheModel) {
    for (const auto& entry : fs::directory_iterator(Root() / "content")) {
        if (entry.path().extension() != ".corvex") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::string error;
        const std::string bytes = ReadFile(entry.path());
        auto zip = ZipReader::Open(bytes, &error);
        ASSERT_TRUE(zip) << error;
        const std::string base = nlohmann::json::parse(zip->Read("manifest.json", 1 << 20).value())["name"];
        auto scene = nlohmann::json::parse(zip->Read("scenes/" + base + ".scene.json", 64 << 20).value());
        std::set<std::string> shown;
        // The fatal check leaves only this lambda, so the remaining cards are still looked at. The
        // set shown is new for each bundle, and a path inserted a second time is reported as
        // shared.
        auto picture = [&](const nlohmann::json& path, const std::string& what) {
            ASSERT_TRUE(path.is_string()) << what << " has no picture";
            EXPECT_TRUE(zip->Find(path.get<std::string>())) << what << ": " << path;
            EXPECT_TRUE(shown.insert(path.get<std::string>()).second) << what << " shares " << path;
        };
        int cards = 0, tiles = 0;
        // The data source components are looked for on the first object of the scene.
        for (const auto& c : scene["objects"][0]["components"]) {
            if (c["type"] == "ProcedureDataSource") {
                const auto& ui = c["fields"]["procedureUI"];
                picture(ui["modelSpr"], "the model");
                for (const auto& card : ui["procedureUIList"]) {
                    picture(card["procedureSprite"], "card " + card["procedureName"].get<std::string>());
                    picture(card["partSelectionSpr"],
                            "confirmation " + card["procedureName"].get<std::string>());
                    ++cards;
                }
            }
            if (c["type"] == "SequenceDataSource")
                for (const auto& record : c["fields"]["sequenceList"])
                    for (const auto& variant : record["optionsequenceList"]) {
                        ASSERT_TRUE(variant["subSequenceSpr"].is_string()) << variant.dump();
                        EXPECT_TRUE(zip->Find(variant["subSequenceSpr"].get<std::string>()));
                        ++tiles;
                    }
        }
        // Without these counts, a renamed component type would leave the loops with nothing to do
        // and the test would pass unchecked.
        EXPECT_GT(cards, 0);
        EXPECT_GT(tiles, 0) << "every sample kind has a sequence with variants";
    }
}

TEST(PackageZipTest, ArchivesReadBackAndAreTheSameBytesEveryTime) {
    // A ZIP date packs years since 1980 from bit 9, the month from bit 5 and the day below. For 1
    // January 2020 that is 40 * 512 + 32 + 1 = 20513, or 0x5021.
    constexpr std::uint16_t kDate = ((2020 - 1980) << 9) | (1 << 5) | 1;
    auto build = [] {
        ZipWriter zip;
        zip.SetFixedTime(kDate, 0);
        zip.AddDirectory("Base/");
        zip.Add("Base/a.xml", "<x/>");
        // 70000 bytes is more than the 65535 a 16-bit size could hold.
        zip.Add("Base/b.dat", std::string(70000, '\x7f'));
        return zip.Finish().value_or("");
    };
    const std::string bytes = build();
    // A failed Finish gives an empty string both times, which would also be equal; the header
    // count further down rules that out.
    EXPECT_EQ(bytes, build());
    // Every local header carries the fixed date and time, not the time of writing.
    int headers = 0;
    for (std::size_t at = bytes.find("PK\x03\x04"); at != std::string::npos;
         at = bytes.find("PK\x03\x04", at + 4)) {
        ++headers;
        // ZIP stores numbers low byte first, so bytes 0x21 and 0x50 make 0x5021. The casts to
        // unsigned char keep bytes from 0x80 up from turning negative. In a local header the time
        // is at offset 10 and the date at 12.
        auto u16 = [&](std::size_t o) {
            return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at + o]) |
                                              static_cast<unsigned char>(bytes[at + o + 1]) << 8);
        };
        EXPECT_EQ(u16(10), 0) << "time of entry " << headers;
        EXPECT_EQ(u16(12), kDate) << "date of entry " << headers;
    }
    // The directory has a header of its own beside the two files.
    EXPECT_EQ(headers, 3);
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

// Each case damages packages.json in one place and expects an error that points there.
TEST(PackagePackerTest, RefusesMalformedPackageSourcesWithThePlace) {
    // The reason is matched as a substring, so it needs just enough of the message to tell this
    // refusal from others.
    struct Bad {
        const char* what;
        std::function<void(nlohmann::ordered_json&)> edit;
        const char* reason;
    };
    const std::vector<Bad> cases = {
        {"no English", [](auto& j) { j["languages"].erase(0); }, "English"},
        {"unknown default kind", [](auto& j) { j["models"]["default"] = "phone"; }, "models.default"},
        {"unknown model key", [](auto& j) { j["models"]["byKey"]["NoSuchModel"] = "desktop"; },
         "names no model key"},
        {"sequence id out of range",
         [](auto& j) { j["kinds"]["desktop"]["sequences"][0]["sequenceId"] = 90; }, "1 to 89"},
        {"procedure naming a missing sequence",
         [](auto& j) { j["kinds"]["laptop"]["procedures"][0]["sequences"].push_back(42); }, "does not have"},
        {"part with a bad colour", [](auto& j) { j["kinds"]["desktop"]["parts"][0]["color"] = "grey"; },
         "#RRGGBB"},
        {"part name with a separator", [](auto& j) { j["kinds"]["desktop"]["parts"][0]["name"] = "../x"; },
         "unique name"},
        {"data set name with a separator", [](auto& j) { j["kinds"]["desktop"]["dataSets"][0] = "a/b"; },
         "dataSets"},
        {"text of the wrong type", [](auto& j) { j["kinds"]["desktop"]["sequences"][0]["name"] = 5; },
         "string or an object"},
        {"step showing a part the kind lacks",
         [](auto& j) { j["kinds"]["server"]["sequences"][1]["remove"][0]["show"][0] = "Flux"; },
         "kinds.server.sequences[1].remove[0].show names \"Flux\", which is no part of the kind"},
        {"step without anything to show",
         [](auto& j) { j["kinds"]["server"]["sequences"][1]["remove"][0].erase("show"); },
         "kinds.server.sequences[1].remove[0].show must name the parts"},
        {"target naming no data set", [](auto& j) { j["kinds"]["laptop"]["sequences"][0]["target"] = "Lid"; },
         "kinds.laptop.sequences[0].target \"Lid\" names no data set"},
        {"step target in a sequence with one target",
         [](auto& j) { j["kinds"]["laptop"]["sequences"][0]["remove"][0]["target"] = "Base"; },
         "only read in a sequence with \"stepTargets\""},
        {"two ids standing for one sequence",
         [](auto& j) {
             // The copy differs only in its id, which is new and within 1 to 89, so what is left
             // to refuse is the second use of RemoveSSD.
             auto copy = j["kinds"]["desktop"]["sequences"][5];
             copy["sequenceId"] = 28;  // the SSD again
             j["kinds"]["desktop"]["sequences"].push_back(copy);
         },
         "stands for RemoveSSD, which another sequence of the kind already uses"},
        {"variant playing a sequence the kind lacks",
         [](auto& j) { j["kinds"]["desktop"]["sequences"][1]["variants"][1]["sequenceId"] = 77; },
         "variants[1].sequenceId must name a sequence of the kind"},
        {"unknown step kind",
         [](auto& j) { j["kinds"]["desktop"]["sequences"][0]["remove"][0]["kind"] = "Hammer"; },
         "\"Hammer\" is no step kind"},
        {"clip name with a separator",
         [](auto& j) { j["kinds"]["desktop"]["sequences"][0]["remove"][0]["clip"] = "../x"; },
         "must be a clip name"},
        {"a language list without English",
         [](auto& j) { j["kinds"]["desktop"]["sequences"][0]["languages"] = {1}; },
         "languages must include English"},
        {"data set tracked by a part outside the standing model",
         [](auto& j) { j["kinds"]["desktop"]["dataSets"][1]["parts"][0] = "CoverArrow"; },
         "kinds.desktop.dataSets[1].parts names \"CoverArrow\", which is no part of the standing model"},
        {"outline of no parts",
         [](auto& j) {
             // The key stays and holds an empty list, which is a different case from a missing
             // outline.
             j["kinds"]["desktop"]["sequences"][0]["outline"]["parts"] = nlohmann::ordered_json::array();
         },
         "outline.parts must name at least one part"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // A new copy per case, so that one edit cannot hide or cause the error of the next.
        fs::copy(kSamples, dir / "src", fs::copy_options::recursive);
        auto j = nlohmann::ordered_json::parse(ReadFile(dir / "src" / "packages.json"));
        c.edit(j);
        WriteFile(dir / "src" / "packages.json", j.dump());
        auto result = ContentPacker().Pack(dir / "src", dir / "root");
        EXPECT_FALSE(result.ok);
        // The file is given relative to the source folder, without the temporary path.
        EXPECT_EQ(result.error.file, "packages.json");
        EXPECT_NE(result.error.reason.find(c.reason), std::string::npos) << result.error.Text();
        EXPECT_FALSE(fs::exists(dir / "root" / "content")) << "nothing is written";
    }
}

}  // namespace
