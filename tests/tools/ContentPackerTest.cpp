/*
 * Exercises the packer from source folder to published files, using the samples. The PackedSamples
 * tests share one packed root, built once for the suite, and only read it: they parse the outputs
 * with the app's record types and check names, sizes and digests against each other. The
 * ContentPackerTest cases pack into temporary roots, often from an edited copy of the samples, to
 * see what is rewritten, removed, warned about or refused, and compare whole roots through Tree.
 * The last test tries PackOutput's path rules alone, without packing anything.
 */
#include "codec/Crypto.h"
#include "tools/pack/ContentPacker.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "codec/Json.h"
#include "engine/ImageConversion.h"
#include "formats/LanguageEnum.h"
#include "formats/ProductTools_enum.h"
#include "support/TestSupport.h"
#include "tools/pack/PicturePainter.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const fs::path kSamples = testsupport::SourceDir() / "samples";

// Every file of a tree (the packer's own .pack/ left out), by relative path.
std::map<std::string, std::string> Tree(const fs::path& root) {
    // Contents are kept along with the names, so comparing two of these maps with == tells whether
    // two roots are the same byte for byte.
    std::map<std::string, std::string> files;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = e.path().lexically_relative(root).generic_string();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "bucket/.pack/x" would still be listed.
        if (e.is_regular_file() && rel.rfind(".pack/", 0) != 0) files[rel] = ReadFile(e.path());
    }
    return files;
}

// The size in pixels as the picture's header gives it.
struct Png {
    int width = 0, height = 0;
};
// Reads the header without decoding the pixels, and gives nothing for bytes that are not a PNG.
// The signature is checked by hand because stb_image would also accept other formats, such as
// JPEG.
std::optional<Png> PngInfo(const std::string& bytes) {
    Png p;
    int comp = 0;
    // The length comes first, since compare throws when its start lies past the end of the string.
    // Byte 0 of a PNG is not a letter; the name stands in bytes 1 to 3.
    if (bytes.size() < 8 || bytes.compare(1, 3, "PNG") != 0) return std::nullopt;
    if (!stbi_info_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()), &p.width, &p.height, &comp))
        return std::nullopt;
    return p;
}

// One packing of the samples shared by the tests that only read it.
class PackedSamples : public ::testing::Test {
protected:
    // GoogleTest calls this once before the suite's first test, so the packing is paid for once.
    // The tests must therefore leave the root as they find it, or they would affect each other.
    static void SetUpTestSuite() {
        dir = new TempDir();
        result = new ContentPacker::Result(ContentPacker().Pack(kSamples, dir->path() / "root"));
    }
    static void TearDownTestSuite() {
        delete result;
        delete dir;
    }
    // A fatal failure here skips the test's body, so a failed packing shows its own error in each
    // test instead of a string of missing files.
    void SetUp() override { ASSERT_TRUE(result->ok) << result->error.Text(); }
    static fs::path Root() { return dir->path() / "root"; }
    static std::string Read(const std::string& rel) { return ReadFile(Root() / rel); }

    // Static because the suite-wide set-up has no test object to store them in. They are plain
    // pointers so that the tear-down decides when they go.
    static TempDir* dir;
    static ContentPacker::Result* result;
};
TempDir* PackedSamples::dir = nullptr;
ContentPacker::Result* PackedSamples::result = nullptr;

TEST_F(PackedSamples, TheCatalogueReadsBackWithTheAppsRecords) {
    const std::string text = Read("bucket/ProductsData_v1.5.4.json");
    // The catalogue is published byte for byte, without being parsed and written out again, so
    // even its spacing must match the source.
    EXPECT_EQ(text, ReadFile(kSamples / "catalogue.json"));
    std::string error;
    auto catalogue = JsonUtility::FromJson<ProductModule>(text, &error);
    ASSERT_TRUE(catalogue) << error;
    ASSERT_TRUE(catalogue->appVersionModule);
    EXPECT_EQ(catalogue->appVersionModule->andoridVersion, FIXLANE_APP_VERSION);

    // The shapes the app's panels must handle are all there.
    bool factors = false, categories = false, neither = false, dependent = false, independent = false;
    bool inactiveProduct = false, inactiveModel = false, typePanel = false, variantPanel = false;
    bool extraText = false, languageGap = false;
    for (const auto& p : catalogue->ProductList) {
        // The flags gather over the whole catalogue: one product of a shape is enough to set its
        // flag, and no later product can clear it.
        factors |= p.isFactorAvaiable;
        categories |= p.isCategoryAvailable;
        neither |= !p.isFactorAvaiable && !p.isCategoryAvailable;
        inactiveProduct |= !p.IsActive;
        // The conditional picks one of the two variables itself, not a copy, so the assignment
        // sets whichever flag fits the category.
        for (const auto& c : p.CategoryList) (c.isFactorDependent ? dependent : independent) = true;
    }
    for (const auto& m : CatalogueModels::List(*catalogue)) {
        // The list holds types as well as models. Type entries are passed over, since the checks
        // below are about the models.
        if (m.type) continue;
        inactiveModel |= !m.model->IsActive;
        // A model with types opens one of two panels, chosen by typeIndex: 0 for the type panel
        // and 1 for the variant panel. The samples must hold at least one of each.
        typePanel |= m.model->IsTypeAvaiable && m.model->typeIndex == 0;
        variantPanel |= m.model->IsTypeAvaiable && m.model->typeIndex == 1;
        extraText |= !m.model->AdditionalTxt.empty();
        const auto& ids = m.model->languageAvailableIDList;
        // Set when some model leaves language 1 out of its list, so that the samples cover a model
        // not offered in every language.
        languageGap |= std::find(ids.begin(), ids.end(), 1) == ids.end();
        EXPECT_TRUE(ProductToolsFromName(m.model->ModelToolsGroupName)) << m.where;
    }
    EXPECT_TRUE(factors && categories && neither && dependent && independent);
    EXPECT_TRUE(inactiveProduct && inactiveModel && typePanel && variantPanel && extraText && languageGap);
}

TEST_F(PackedSamples, TheLanguageFileReadsBackWithTheAppsRecords) {
    std::string error;
    auto language = JsonUtility::FromJson<LanguageSourceData>(Read("lang/VornFixlane_3.json"), &error);
    ASSERT_TRUE(language) << error;
    ASSERT_EQ(language->languageList.size(), 3u);
    // A language's id must equal its place in the list, so code that indexes by id finds the right
    // one.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(language->languageList[i].languageId, i);
    const auto& english = language->languageList[0];
    EXPECT_EQ(english.languageName, "English");
    // The default language must be complete: one block for each id from 0 to kLanguageEnumLast, in
    // order and none empty. The last language may have fewer, which the final check makes sure the
    // samples show.
    ASSERT_EQ(english.panelList.size(), static_cast<std::size_t>(kLanguageEnumLast + 1));
    for (int id = 0; id <= kLanguageEnumLast; ++id) {
        EXPECT_EQ(english.panelList[id].panelID, id);
        EXPECT_FALSE(english.panelList[id].panelDataList.empty());
    }
    EXPECT_LT(language->languageList[2].panelList.size(), english.panelList.size()) << "a partial language";
}

TEST_F(PackedSamples, EveryModelHasItsVersionFileAndPictures) {
    auto catalogue = JsonUtility::FromJson<ProductModule>(Read("bucket/ProductsData_v1.5.4.json"));
    ASSERT_TRUE(catalogue);
    for (const auto& m : CatalogueModels::List(*catalogue)) {
        SCOPED_TRACE(m.key);
        // With exceptions turned off, bad JSON gives a discarded value that is not an object, so
        // the next line fails cleanly for this key instead of ending the whole test.
        auto version = nlohmann::json::parse(Read("bucket/BundleVersion/" + m.key + ".json"), nullptr, false);
        ASSERT_TRUE(version.is_object());
        for (const char* k : {"iosBundleVersion", "androidBundleVersion", "databaseVersion", "jsonVersion"})
            EXPECT_TRUE(version[k].is_number_integer()) << k;
        // A packaged model's version file also describes each published file exactly.
        const struct {
            // The file names are built from the versions just read. For the key "Ardrel
            // Desktop_AT3500" with JSON version 4, database version 2 and Android version 3 they
            // end in AT3500_4.json, AT3500_2.zip and AT3500_3.corvex, the last with "A-" before
            // the key.
            const char* member;
            std::string file;
        } published[] = {
            {"json", "content/" + m.key + "_" + std::to_string(version.value("jsonVersion", 0)) + ".json"},
            {"database",
             "content/" + m.key + "_" + std::to_string(version.value("databaseVersion", 0)) + ".zip"},
            {"androidBundle", "content/A-" + m.key + "_" +
                                  std::to_string(version.value("androidBundleVersion", 0)) + ".corvex"},
        };
        // Either the four versions alone, or those four plus a length and a digest for each of the
        // three published files, 4 + 3 * 2 = 10. Nothing in between is allowed, so a package is
        // described in full or not at all.
        EXPECT_TRUE(version.size() == 4u || version.size() == 10u) << version.dump();
        for (const auto& f : published) {
            SCOPED_TRACE(f.file);
            const std::string length = std::string(f.member) + "Length",
                              sha = std::string(f.member) + "Sha256";
            // A version file without digests promises no package, so finding the file on disk
            // would mean it was published undescribed.
            if (!version.contains(length)) {
                EXPECT_FALSE(fs::exists(Root() / f.file)) << "a published file without its digest";
                continue;
            }
            const std::string bytes = Read(f.file);
            EXPECT_EQ(version[length].get<std::uint64_t>(), bytes.size());
            EXPECT_EQ(version[sha].get<std::string>(), Crypto::HexEncode(Crypto::Sha256(bytes)));
        }
        // An entry with a type takes its pictures from that type, not from the model it belongs
        // to.
        const ModelType& entry = m.type ? *m.type : *m.model;
        for (std::string path : {"bucket/ProductImgage/" + entry.ModelImageName + ".png",
                                 "bucket/ProductImgage/" + entry.ModelPositionImageName + ".png",
                                 "bucket/PositionImage/" + entry.ModelPositionImageName + ".png"}) {
            auto png = PngInfo(Read(path));
            ASSERT_TRUE(png) << path;
            // Every picture has the painter's size, whether it was drawn from a recipe or rendered
            // from a machine's parts.
            EXPECT_EQ(png->width, PicturePainter::kWidth);
            EXPECT_EQ(png->height, PicturePainter::kHeight);
        }
    }
    // Keys as the app builds them: the product name with its blank for form factors, the type.
    EXPECT_EQ(
        Read("bucket/BundleVersion/Ardrel Desktop_AT3500.json")
            .rfind(R"({"iosBundleVersion":3,"androidBundleVersion":3,"databaseVersion":2,"jsonVersion":4,)",
                   0),
        0u);
    // A type's name follows its model's after another underscore, giving a key of three pieces.
    EXPECT_TRUE(fs::exists(Root() / "bucket/BundleVersion/Ardrel Desktop_AT3700_LiquidCooled.json"));
    EXPECT_TRUE(fs::exists(Root() / "bucket/BundleVersion/BelkomLaptop_BR11.json"));  // factor-dependent
    EXPECT_TRUE(fs::exists(Root() / "bucket/BundleVersion/BL14_NonTouch.json"));      // plain category
    EXPECT_TRUE(fs::exists(Root() / "bucket/BundleVersion/CS220.json"));              // neither
}

TEST_F(PackedSamples, AModelWithAMachineIsPicturedByTheRendererFromItsParts) {
    // The CS 220's machine is in packages.json: its picture is the renderer's (the view's
    // background in the corners, the machine's colours in the middle), not a drawn card.
    auto png = ImageConversion::Decode(Read("bucket/ProductImgage/Cimrat_CS220.png"));
    ASSERT_NE(png, nullptr);
    auto at = [&](int x, int y) {
        // The pixels are read as four bytes each, row after row, so (2, 2) starts at byte (2 *
        // width + 2) * 4. The fourth byte is left out of the comparison.
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(png->width()) +
                               static_cast<std::size_t>(x)) *
                              4;
        return std::array<int, 3>{png->pixels()[i], png->pixels()[i + 1], png->pixels()[i + 2]};
    };
    // Opposite corners, each two pixels in from the edges, must show the plain background. The
    // centre must differ from it, which an empty rendering would not.
    EXPECT_EQ(at(2, 2), (std::array<int, 3>{0xF5, 0xF7, 0xF8}));
    EXPECT_EQ(at(png->width() - 3, png->height() - 3), (std::array<int, 3>{0xF5, 0xF7, 0xF8}));
    EXPECT_NE(at(png->width() / 2, png->height() / 2), (std::array<int, 3>{0xF5, 0xF7, 0xF8}));
    // Its position picture is still drawn by its recipe.
    EXPECT_NE(Read("bucket/PositionImage/Cimrat_CS220_Position.png"),
              Read("bucket/ProductImgage/Cimrat_CS220.png"));
}

TEST_F(PackedSamples, TheWelcomeClipIsAShortMp4) {
    const fs::path clip = Root() / "welcome" / "WelcomeAssistantOverView.mp4";
    const std::string bytes = ReadFile(clip);
    ASSERT_GT(bytes.size(), 1000u);
    // An MP4 file starts with a box whose first four bytes are its length and whose next four are
    // its type, "ftyp".
    EXPECT_EQ(bytes.substr(4, 4), "ftyp");
    std::string out;
    // These options make ffprobe print the bare number of seconds, with no section lines and no
    // key, so that the text can go straight to stod. The test needs ffprobe at this path.
    ASSERT_EQ(testsupport::Run({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                "default=noprint_wrappers=1:nokey=1", clip.string()},
                               &out),
              0)
        << out;
    // The tolerance leaves room for a length that is rounded to whole frames.
    EXPECT_NEAR(std::stod(out), 4.0, 0.1);
}

TEST(ContentPackerTest, RepackingIsIdempotentAndRemovesWhatNoSourceMakes) {
    TempDir dir;
    const fs::path root = dir / "root";
    ContentPacker packer;
    auto first = packer.Pack(kSamples, root);
    ASSERT_TRUE(first.ok) << first.error.Text();
    const auto tree = Tree(root);
    // On an empty root each file counts as written, so the count also shows that the packer
    // reports all that it made.
    EXPECT_EQ(first.stats.written, tree.size());

    // Three kinds of change to a finished root: a file no source makes, an output with the wrong
    // bytes, and a file in the service's own data folder.
    WriteFile(root / "bucket" / "stale.json", "{}");
    WriteFile(root / "bucket" / "ProductImgage" / "Ardrel_AT3500.png", "scribbled over");
    WriteFile(root / "data" / "analytics.jsonl", "{\"name\":\"kept\"}\n");
    auto second = packer.Pack(kSamples, root);
    ASSERT_TRUE(second.ok) << second.error.Text();
    // The one file written is the scribbled picture. The sources have not changed, so the packer
    // must have noticed the damage from the output itself. The one file removed is stale.json.
    EXPECT_EQ(second.stats.written, 1u);
    EXPECT_EQ(second.stats.removed, 1u);
    auto after = Tree(root);
    // Erasing does two jobs: the count of 1 proves the service's file survived, and taking it out
    // lets the rest be compared with the first tree.
    EXPECT_EQ(after.erase("data/analytics.jsonl"), 1u) << "the service's data is not the packer's";
    EXPECT_TRUE(after == tree);

    auto third = packer.Pack(kSamples, root);
    ASSERT_TRUE(third.ok);
    // With nothing changed, a run must write no file at all and count each one as unchanged.
    EXPECT_EQ(third.stats.written, 0u);
    EXPECT_EQ(third.stats.unchanged, tree.size());
}

TEST(ContentPackerTest, UsesAGivenPictureAsItIs) {
    TempDir dir;
    fs::copy(kSamples, dir / "src", fs::copy_options::recursive);
    PictureRecipe recipe;
    recipe.title = "Hand-made";
    const std::string png = PicturePainter::Paint(recipe, nullptr).value();
    // This model has a machine in packages.json and would otherwise get a rendered picture, so the
    // test also shows that a given file comes before the renderer.
    WriteFile(dir / "src" / "pictures" / "Cimrat_CS220.png", png);
    auto r = ContentPacker().Pack(dir / "src", dir / "root");
    ASSERT_TRUE(r.ok) << r.error.Text();
    // Compared inside EXPECT_TRUE so that a failure does not print two whole pictures as text.
    EXPECT_TRUE(ReadFile(dir / "root" / "bucket" / "ProductImgage" / "Cimrat_CS220.png") == png);
}

TEST(ContentPackerTest, WarnsWhenTheDefaultLanguageReadsOtherwiseThanTheAppsOwnTexts) {
    TempDir dir;
    auto same = ContentPacker().Pack(kSamples, dir / "same");
    ASSERT_TRUE(same.ok) << same.error.Text();
    // The untouched samples may give other warnings; only this one must be absent. Without this
    // half, a packer that always warned would pass.
    for (const auto& w : same.warnings)
        EXPECT_EQ(w.find("differs from the app's own"), std::string::npos) << w;

    fs::copy(kSamples, dir / "src", fs::copy_options::recursive);
    auto j = nlohmann::ordered_json::parse(ReadFile(dir / "src" / "language.json"));
    // Changes a single text of block 2, which is enough for the whole block to be named.
    j["languageList"][0]["panelList"][2]["panelDataList"][2] = "Choose Your System";
    WriteFile(dir / "src" / "language.json", j.dump(2));
    // A difference is only a warning, so the packing must still succeed.
    auto other = ContentPacker().Pack(dir / "src", dir / "root");
    ASSERT_TRUE(other.ok) << other.error.Text();
    const std::string expected =
        "language.json: the default language's block 2 (HomePanel) differs from the app's own English texts";
    EXPECT_NE(std::find(other.warnings.begin(), other.warnings.end(), expected), other.warnings.end());
}

// Edits of one source file, each of which the packer must refuse with the file and the reason.
struct BadSource {
    const char* what;
    // The file the error must name exactly, relative to the source folder. The reason below need
    // only occur somewhere in the error's text.
    const char* file;
    std::function<void(const fs::path& src)> edit;
    const char* reason;
};

// Reads, edits and writes back one source file. The ordered JSON type keeps the members in their
// order, so the edit is the only change of content; the layout may differ.
void EditJson(const fs::path& file, const std::function<void(nlohmann::ordered_json&)>& edit) {
    auto j = nlohmann::ordered_json::parse(ReadFile(file));
    edit(j);
    WriteFile(file, j.dump(2));
}

// Returns a reference into the given document, so assigning through it edits the catalogue in
// place. It relies on the first sample product having form factors.
nlohmann::ordered_json& FirstModel(nlohmann::ordered_json& c) {
    return c["ProductList"][0]["FactorList"][0]["ModelList"][0];
}

TEST(ContentPackerTest, RefusesMalformedSourcesAndLeavesTheRootAlone) {
    const BadSource cases[] = {
        {"catalogue not JSON", "catalogue.json",
         [](const fs::path& s) { WriteFile(s / "catalogue.json", "{\"ProductList\": ["); },
         "is not valid JSON"},
        {"catalogue value of the wrong type", "catalogue.json",
         [](const fs::path& s) {
             EditJson(s / "catalogue.json", [](auto& c) { c["ProductList"][0]["IsActive"] = "yes"; });
         },
         "ProductList[0].IsActive: expected boolean"},
        {"tools group that is no member", "catalogue.json",
         [](const fs::path& s) {
             EditJson(s / "catalogue.json",
                      [](auto& c) { FirstModel(c)["ModelToolsGroupName"] = "ardrel_d"; });
         },
         "names no ProductTools_enum member"},
        {"type panel index out of range", "catalogue.json",
         [](const fs::path& s) {
             EditJson(s / "catalogue.json",
                      [](auto& c) { c["ProductList"][0]["FactorList"][0]["ModelList"][1]["typeIndex"] = 2; });
         },
         "typeIndex must be 0 or 1"},
        {"two models with one key", "catalogue.json",
         [](const fs::path& s) {
             // The first model takes the name of another model under the same form factor, so both
             // would publish the same version file.
             EditJson(s / "catalogue.json", [](auto& c) { FirstModel(c)["ModelName"] = "AS1200"; });
         },
         "same model key"},
        {"picture name with a path", "catalogue.json",
         [](const fs::path& s) {
             EditJson(s / "catalogue.json", [](auto& c) { FirstModel(c)["ModelImageName"] = "../x"; });
         },
         "is not a plain file name"},
        {"missing language file", "language.json", [](const fs::path& s) { fs::remove(s / "language.json"); },
         "missing"},
        {"languages out of id order", "language.json",
         [](const fs::path& s) {
             // After the swap id 1 stands at place 0, which breaks the rule that a language's id
             // is its index.
             EditJson(s / "language.json",
                      [](auto& l) { std::swap(l["languageList"][0], l["languageList"][1]); });
         },
         "id order"},
        {"a block twice", "language.json",
         [](const fs::path& s) {
             // The second block takes the id of the first, 0, so one id would have two sets of
             // texts.
             EditJson(s / "language.json",
                      [](auto& l) { l["languageList"][1]["panelList"][1]["panelID"] = 0; });
         },
         "appears twice"},
        {"a block id past the last", "language.json",
         [](const fs::path& s) {
             EditJson(s / "language.json",
                      [](auto& l) { l["languageList"][0]["panelList"][0]["panelID"] = 31; });
         },
         "no LanguageEnum value"},
        {"texts that are not strings", "language.json",
         [](const fs::path& s) {
             EditJson(s / "language.json",
                      [](auto& l) { l["languageList"][0]["panelList"][0]["panelDataList"][0] = 7; });
         },
         "languageList[0].panelList[0].panelDataList[0]: expected string"},
        {"recipe for no catalogue picture", "pictures.json",
         [](const fs::path& s) {
             EditJson(s / "pictures.json",
                      [](auto& p) { p["pictures"]["Nobody"] = nlohmann::ordered_json::object(); });
         },
         "not a picture the catalogue names"},
        {"unknown shape", "pictures.json",
         [](const fs::path& s) {
             EditJson(s / "pictures.json", [](auto& p) { p["pictures"]["Cimrat_CS220"]["shape"] = "blob"; });
         },
         "shape \"blob\""},
        {"a picture that is no PNG", "pictures/Cimrat_CS220.png",
         [](const fs::path& s) { WriteFile(s / "pictures" / "Cimrat_CS220.png", "GIF89a..."); },
         "is not a PNG file"},
        {"versions for no model", "versions.json",
         [](const fs::path& s) {
             EditJson(s / "versions.json", [](auto& v) {
                 // This is the name of a picture, not a model key. The key holds the full product
                 // name, "Ardrel Desktop_AT3500", so the entry matches nothing and would otherwise
                 // be silently ignored.
                 v["models"]["Ardrel_AT3500"] = {{"jsonVersion", 2}};
             });
         },
         "names no model key"},
        {"a negative version", "versions.json",
         [](const fs::path& s) {
             // Zero is still allowed, so -1 is the nearest value that must be refused.
             EditJson(s / "versions.json", [](auto& v) { v["default"]["jsonVersion"] = -1; });
         },
         "must be an integer from 0"},
        {"a clip outside the video hosts", "clips.json",
         [](const fs::path& s) {
             EditJson(s / "clips.json", [](auto& c) { c["clips"][0]["path"] = "bucket/x.mp4"; });
         },
         "must be welcome/<name>.mp4"},
        {"a clip of no length", "clips.json",
         [](const fs::path& s) { EditJson(s / "clips.json", [](auto& c) { c["clips"][0]["seconds"] = 0; }); },
         "between 0 and 60 seconds"},
        {"a linked file to copy", "files/content/link.zip",
         [](const fs::path& s) {
             fs::create_directories(s / "files" / "content");
             // The link leads to a file outside the source folder. It must be refused as a link,
             // before its target's contents could be published under content/.
             fs::create_symlink("/etc/passwd", s / "files" / "content" / "link.zip");
         },
         "symbolic link"},
        {"a file outside the hosts", "files/secret/x.txt",
         [](const fs::path& s) { WriteFile(s / "files" / "secret" / "x.txt", "x"); },
         "not a plain file name in the service root"},
    };
    TempDir dir;
    const fs::path root = dir / "root";
    // The root starts with a good packing, so the comparison below covers files that a failed run
    // might delete or overwrite as well as new ones it might leave.
    ASSERT_TRUE(ContentPacker().Pack(kSamples, root).ok);
    const auto before = Tree(root);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so the edits do not pile up and each error comes from its
        // own edit alone.
        TempDir src;
        fs::copy(kSamples, src.path(), fs::copy_options::recursive);
        c.edit(src.path());
        auto r = ContentPacker().Pack(src.path(), root);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.file, c.file);
        EXPECT_NE(r.error.reason.find(c.reason), std::string::npos) << r.error.Text();
        // The root must stay whole even when the fault is in a file read late, so a refusal has to
        // come before the first change to it.
        EXPECT_TRUE(Tree(root) == before) << "a failed run changed the root";
    }
}

TEST(ContentPackerTest, TheCommandLineReportsTheFileAndTheReason) {
    TempDir dir;
    fs::copy(kSamples, dir / "src", fs::copy_options::recursive);
    // Valid JSON of the wrong kind: it parses, but its top level is an array and not an object.
    WriteFile(dir / "src" / "language.json", "[]");
    const std::string pack = (testsupport::BinaryDir() / "tools" / "fixlane-pack").string();
    std::string out;
    // Exit code 1 means the sources were refused, while 2 below means the command was called
    // wrongly, here without a root. Scripts can tell the two apart.
    EXPECT_EQ(testsupport::Run({pack, (dir / "src").string(), (dir / "root").string()}, &out), 1);
    EXPECT_NE(out.find("fixlane-pack: language.json: must hold a JSON object"), std::string::npos) << out;
    // Emptied so that the usage text must come from the second run.
    out.clear();
    EXPECT_EQ(testsupport::Run({pack, (dir / "src").string()}, &out), 2);
    EXPECT_NE(out.find("usage"), std::string::npos);
}

TEST(PackOutputTest, KeepsEveryOutputInsideTheHostFolders) {
    PackOutput out;
    PackError error;
    // Blanks and a subfolder are allowed, as in "clips/Folder/Step 1.mp4", as long as the path
    // starts with a host folder.
    for (const char* good :
         {"bucket/a.json", "content/A-x_1.corvex", "clips/Folder/Step 1.mp4", "welcome/W.mp4"})
        EXPECT_TRUE(out.AddBytes(good, "x", "test", &error)) << good;
    // Each path breaks one rule, such as a parent step, an empty piece, a leading slash, no file
    // name, a hidden name, a backslash or a folder that is not a host's. The data folder and
    // .pack/ are refused as well.
    for (const char* bad : {"bucket/../x", "bucket//a", "/bucket/a", "bucket/", "bucket", "data/a.jsonl",
                            ".pack/x", "bucket/.hidden", "lang/a\\b.json", "other/a.json"})
        EXPECT_FALSE(out.AddBytes(bad, "x", "test", &error)) << bad;
    // The first loop already added this path to the same PackOutput. A second source for it is an
    // error, not an overwrite, so the result cannot depend on which came last.
    EXPECT_FALSE(out.AddBytes("bucket/a.json", "y", "again", &error));
    EXPECT_NE(error.reason.find("produced twice"), std::string::npos);
}

}  // namespace
