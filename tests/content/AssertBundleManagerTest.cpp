/*
 * Checks how the package store turns a catalogue entry or a saved record into a Download_Ref, and
 * what it does with the folder that reference names. A test first sets the current product,
 * category and model on the JSON manager. GetModelDownloadRef then builds the reference and also
 * keeps it as the store's current one, which ExtractDataBase and LoadBundle use without being
 * given it. Presence and deletion take a reference directly and refuse one that ModelDirectory
 * does not accept. Failures come back as results or, when a bundle does not open, through a
 * callback.
 */
#include "content/AssertBundleManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/AppManager.h"
#include "catalogue/JsonManager.h"
#include "codec/Zip.h"
#include "content/AssertBundleLoad.h"
#include "content/ContentTestSupport.h"
#include "core/Debug.h"
#include "engine/AssetBundle.h"
#include "engine/Scene.h"
#include "kit/ConstantVariable.h"
#include "storage/FileSystem.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using contenttest::StoreEnv;

// The display name is copied from m.ModelName because the parameter has been moved from by then.
// The position picture's name is derived from the picture's: "AB" gives "AB_Position".
ModelType Model(std::string name, std::string picture, bool hasTypes = false) {
    ModelType m;
    m.ModelName = std::move(name);
    m.ModelDisplayName = m.ModelName;
    m.ModelImageName = picture;
    m.ModelPositionImageName = picture + "_Position";
    m.IsTypeAvaiable = hasTypes;
    return m;
}

Product MakeProduct(std::string name, bool factors, bool categories) {
    Product p;
    p.ProductName = std::move(name);
    p.ProductDisplayName = p.ProductName;
    p.isFactorAvaiable = factors;
    p.isCategoryAvailable = categories;
    return p;
}

// A saved product's record as far as the store reads it.
struct Saved {
    // This type is local to the test, so GetModelDownloadRef_Offline must be a template that finds
    // these fields by name; renaming one here breaks the call. The tables below fill the struct by
    // position, so the order of the fields counts too.
    std::string ProductModelName;
    std::string typeName;
    bool isTypeAvailable = false;
    Download_Ref download_Ref;
};

// GoogleTest builds a new fixture object for each test, so each test starts with its own StoreEnv.
class PackageStore : public ::testing::Test {
protected:
    std::string Main() const { return AssertBundleManager::GetMainDirectory(); }
    // The picture folders sit beside the version folder, not inside it. The result ends in a slash
    // so that a file name can be appended to it.
    std::string Pictures(const char* leaf) const {
        return FileSystem::persistentDataPath().string() + "/SupportFiles/" + leaf + "/";
    }

    StoreEnv env;
};

TEST_F(PackageStore, VersionFolderSitsUnderSupportFilesWithoutATrailingSeparator) {
    // References add "//" and a folder name to this text, so a separator at its end would change
    // every directory string the tests below expect.
    EXPECT_EQ(Main(), FileSystem::persistentDataPath().string() + "/SupportFiles/1.5.1");
}

// One naming rule: the product, category flag, current model and entry go in, and the remaining
// fields are what must come out.
struct NameCase {
    const char* what;
    Product product;
    std::optional<bool> categoryFactorDependent;  // a current category, and its flag
    std::optional<ModelType> owner;               // the current model, when set before the call
    ModelType entry;
    std::string directory;  // after the version folder
    std::string productModelName;
    std::string base;
    std::string picture;  // the owner's picture name
};

// White space is removed from model and type names, so "AB 12 34" becomes "AB1234". The
// productModelName is prefix, blank, name, which leaves a leading blank when there is no prefix: "
// AB1234", against "Ardrel Desktop AT3500" for a product with form factors.
TEST_F(PackageStore, DownloadReferencesFollowTheNameRules) {
    // Used as the current model, it turns the entry into one of its types: the folder becomes
    // M1/TypeA, while the pictures stay those of the model.
    const ModelType m1 = Model("M 1", "M1Picture", true);
    const std::vector<NameCase> cases = {
        {"plain model", MakeProduct("Cimrat Server", false, false), std::nullopt, std::nullopt,
         Model("AB 12 34", "AB"), "//AB1234/", " AB1234", "AB1234", "AB"},
        {"type of a model", MakeProduct("Cimrat Server", false, false), std::nullopt, m1,
         Model("Type A", "TypeAPicture"), "//M1/TypeA/", " M1 TypeA", "TypeA", "M1Picture"},
        {"form-factor prefix keeps the product's blanks", MakeProduct("Ardrel Desktop", true, false),
         std::nullopt, std::nullopt, Model("AT 3500", "AT"), "//AT3500/", "Ardrel Desktop AT3500", "AT3500",
         "AT"},
        {"factor-dependent category prefix", MakeProduct("Belkom Laptop", false, true), true, std::nullopt,
         Model("BR 13", "BR"), "//BR13/", "Belkom Laptop BR13", "BR13", "BR"},
        {"plain category: no prefix", MakeProduct("Belkom Laptop", false, true), false, std::nullopt,
         Model("BL 14", "BL"), "//BL14/", " BL14", "BL14", "BL"},
        {"both prefixes give the product name once", MakeProduct("Both", true, true), true, std::nullopt,
         Model("X 1", "X"), "//X1/", "Both X1", "X1", "X"},
        {"a type under a form-factor product has no prefix", MakeProduct("Ardrel Desktop", true, false),
         std::nullopt, Model("AT 3700", "AT37", true), Model("Air Cooled", "Air"), "//AT3700/AirCooled/",
         " AT3700 AirCooled", "AirCooled", "AT37"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        env.json->currentProduct = c.product;
        // Cleared first, so that a case without a category does not see the one set by the case
        // before.
        env.json->currentCategory.reset();
        if (c.categoryFactorDependent) {
            CategoryVariant category;
            category.isFactorDependent = *c.categoryFactorDependent;
            env.json->currentCategory = category;
        }
        // Assigned in each case, empty or not. GetModelDownloadRef stores the entry as the current
        // model when there is none, and the next case would otherwise start with that leftover.
        env.json->currentModelType = c.owner;
        Download_Ref ref = env.store->GetModelDownloadRef(c.entry);
        EXPECT_EQ(ref.directory, Main() + c.directory);
        EXPECT_EQ(ref.productModelName, c.productModelName);
        // All three names share one base and keep this order: archive, bundle, module data.
        // "Data.json" follows the base with no separator, as in "AB1234Data.json".
        EXPECT_EQ(ref.fileName,
                  (std::vector<std::string>{c.base + ".zip", c.base + ".corvex", c.base + "Data.json"}));
        // For a type this is the model's picture: "M1Picture.png", not "TypeAPicture.png".
        EXPECT_EQ(ref.imagePath, Pictures("ProductImage") + c.picture + ".png");
        EXPECT_EQ(ref.positionPath, Pictures("PositionImage") + c.picture + "_Position.png");
        EXPECT_EQ(env.store->download_Ref.directory, ref.directory) << "the reference becomes current";
        // ModelDirectory gives the clean form of the path. Normalising folds the double slash, and
        // parent_path drops the empty piece after the last one, so "//M1/TypeA/" ends as
        // "/M1/TypeA".
        EXPECT_EQ(AssertBundleManager::ModelDirectory(ref),
                  fs::path(ref.directory).lexically_normal().parent_path());
    }
    // Both picture folders have to exist once references have been handed out, since imagePath and
    // positionPath point into them.
    EXPECT_TRUE(fs::is_directory(Pictures("ProductImage")));
    EXPECT_TRUE(fs::is_directory(Pictures("PositionImage")));
}

// The counterpart of the owner cases above: the entry is stored under its full name, "P 2", with
// the blank that the folder name loses.
TEST_F(PackageStore, WithNoCurrentModelTheEntryBecomesIt) {
    env.json->currentModelType.reset();
    env.store->GetModelDownloadRef(Model("P 2", "P2"));
    ASSERT_TRUE(env.json->currentModelType.has_value());
    EXPECT_EQ(env.json->currentModelType->ModelName, "P 2");
}

TEST_F(PackageStore, NamesThatGiveNoPlainFolderAreRefusedAndTouchNothing) {
    // A package the refused references could be mistaken for, and the saved-products file.
    const fs::path other = fs::path(Main()) / "Other";
    testsupport::WriteFile(other / "Other.corvex", "bundle");
    testsupport::WriteFile(fs::path(Main()) / "ProductDownloadData.gd", "saved");

    struct Refused {
        const char* what;
        std::optional<ModelType> owner;
        ModelType entry;
    };
    // The names are judged after white space is removed: ". ." turns into "..", and a name made of
    // blanks, a tab and the wide space U+3000 turns into nothing. With an owner set, the owner's
    // name and the type's name each have to pass.
    const std::vector<Refused> cases = {
        {"empty model name", std::nullopt, Model("", "e")},
        {"white space only", std::nullopt, Model(" \t\u3000", "w")},
        {"dot dot", std::nullopt, Model(". .", "d")},
        {"a separator", std::nullopt, Model("../Other", "s")},
        {"a backslash", std::nullopt, Model("a\\b", "b")},
        {"type of white space", Model("M 1", "m", true), Model("  ", "t")},
        {"owner of white space", Model(" ", "m", true), Model("Type A", "t")},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        env.json->currentModelType = c.owner;
        Download_Ref ref = env.store->GetModelDownloadRef(c.entry);
        // A refusal shows as an empty directory in the returned reference; there is no separate
        // error to look at.
        EXPECT_EQ(ref.directory, "");
        EXPECT_FALSE(AssertBundleManager::ModelDirectory(ref).has_value());
        EXPECT_FALSE(AssertBundleManager::IsPackagePresent(ref));
        EXPECT_FALSE(AssertBundleManager::DeletePackage(ref));
        // Takes no argument and works on the store's current reference, so a refused name has to
        // stop it as well.
        EXPECT_FALSE(env.store->ExtractDataBase());
    }
    // Deleting by "../Other", or by a reference that fell back to the version folder, would have
    // removed these.
    EXPECT_TRUE(fs::exists(other / "Other.corvex"));
    EXPECT_TRUE(fs::exists(fs::path(Main()) / "ProductDownloadData.gd"));
}

// An accepted directory is the version folder, "//", then one or two names, each followed by "/".
// Each case breaks one part of that. The last one begins with the same characters as the version
// folder but lies in a sibling, "1.5.1x", so comparing text prefixes is not enough.
TEST_F(PackageStore, ForgedDirectoriesAreNotModelDirectories) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"the version folder itself", Main() + "//"},
        {"the version folder, one separator", Main() + "/"},
        {"outside", FileSystem::persistentDataPath().string() + "/"},
        {"dot dot inside", Main() + "//../"},
        {"three levels", Main() + "//a/b/c/"},
        {"no trailing separator", Main() + "//a"},
        {"empty piece", Main() + "//a//"},
        {"another root with the same prefix", Main() + "x//a/"},
    };
    for (const auto& [what, directory] : cases) {
        SCOPED_TRACE(what);
        Download_Ref ref;
        ref.directory = directory;
        EXPECT_FALSE(AssertBundleManager::ModelDirectory(ref).has_value());
        Result<void> removed = AssertBundleManager::DeletePackage(ref);
        ASSERT_FALSE(removed);
        // The exact text shows that the reference itself was turned down, and not that a delete
        // was tried and failed on a folder that does not exist.
        EXPECT_EQ(removed.ErrorText(), "the reference names no model directory");
    }
    // The "outside" case names this very directory, so it would be gone if that delete had run.
    EXPECT_TRUE(fs::exists(FileSystem::persistentDataPath()));
}

TEST_F(PackageStore, SavedProductsAreRebuiltForTheCurrentDataDirectory) {
    // A record saved when the data lived elsewhere. The file names of the two pictures are all
    // that carries over from these paths; the folders are worked out again for the current data
    // directory.
    Download_Ref stored;
    stored.directory = "/old/place/SupportFiles/1.5.1//whatever/";
    stored.imagePath = "/old/place/SupportFiles/ProductImage/Pic.png";
    stored.positionPath = "/old/place/SupportFiles/PositionImage/Pos.png";

    struct OfflineCase {
        const char* what;
        Saved record;
        std::vector<std::string> files;
        std::string directory;
    };
    // Without a type the folder is the archive name up to its first dot: "Model.R2.zip" gives
    // "Model". With a type the model folder is the first non-blank piece of ProductModelName,
    // "M1", and the type folder is the type name without its blanks, "TypeA".
    const std::vector<OfflineCase> cases = {
        {"no type: folder from the archive name before its first dot",
         {"Model.R2", "", false, {}},
         {"Model.R2.zip", "Model.R2.corvex", "Model.R2Data.json"},
         "//Model/"},
        {"type: leading blank skipped",
         {" M1 TypeA", "Type A", true, {}},
         {"TypeA.zip", "TypeA.corvex", "TypeAData.json"},
         "//M1/TypeA/"},
        {"type: first piece",
         {"M1 TypeA", "Type A", true, {}},
         {"TypeA.zip", "TypeA.corvex", "TypeAData.json"},
         "//M1/TypeA/"},
    };
    // Taken by value, because the stored reference is filled into the record before the call.
    for (OfflineCase c : cases) {
        SCOPED_TRACE(c.what);
        c.record.download_Ref = stored;
        c.record.download_Ref.fileName = c.files;
        c.record.download_Ref.productModelName = c.record.ProductModelName;
        Download_Ref ref = env.store->GetModelDownloadRef_Offline(c.record);
        EXPECT_EQ(ref.directory, Main() + c.directory);
        // The saved file names are used as they are, even where the folder name is a shortened
        // form of them.
        EXPECT_EQ(ref.fileName, c.files);
        EXPECT_EQ(ref.productModelName, c.record.ProductModelName);
        EXPECT_EQ(ref.imagePath, Pictures("ProductImage") + "Pic.png");
        EXPECT_EQ(ref.positionPath, Pictures("PositionImage") + "Pos.png");
        EXPECT_EQ(env.store->download_Ref.directory, ref.directory);
    }
}

TEST_F(PackageStore, SavedProductsNamingPathsOutsideTheStoreAreRefused) {
    // Here a Download_Ref is filled by position: directory, file names, product model name, then
    // the two picture paths. In the third case a type folder of ".." would turn "//M1/../" back
    // into the version folder. The last case has one file name where three are needed.
    const std::vector<std::pair<const char*, Saved>> cases = {
        {"archive name climbing out",
         {"x", "", false, {"", {"../../x.zip", "x.corvex", "xData.json"}, "x", "", ""}}},
        {"bundle name with a separator",
         {"x", "", false, {"", {"x.zip", "../x.corvex", "xData.json"}, "x", "", ""}}},
        {"type name of dots",
         {" M1 ..", "..", true, {"", {"a.zip", "a.corvex", "aData.json"}, " M1 ..", "", ""}}},
        {"too few file names", {"x", "", false, {"", {"x.zip"}, "x", "", ""}}},
    };
    for (const auto& [what, record] : cases) {
        SCOPED_TRACE(what);
        Download_Ref ref = env.store->GetModelDownloadRef_Offline(record);
        EXPECT_EQ(ref.directory, "");
        EXPECT_FALSE(AssertBundleManager::IsPackagePresent(ref));
    }
}

TEST_F(PackageStore, APackageIsPresentOnlyWithItsBundleFile) {
    env.json->currentModelType.reset();
    // "AB 12" gives the folder and file base "AB12", which the file names written below have to
    // match.
    Download_Ref ref = env.store->GetModelDownloadRef(Model("AB 12", "AB"));
    EXPECT_FALSE(AssertBundleManager::IsPackagePresent(ref)) << "no directory";
    fs::create_directories(ref.directory);
    testsupport::WriteFile(fs::path(ref.directory) / "AB12Data.json", "{}");
    // The partial file begins with the bundle's full name, so presence has to be decided by the
    // exact name and not by how a name starts.
    testsupport::WriteFile(fs::path(ref.directory) / "AB12.corvex.part-abc123", "half a bundle");
    EXPECT_FALSE(AssertBundleManager::IsPackagePresent(ref)) << "a download that stopped part way";
    testsupport::WriteFile(fs::path(ref.directory) / "AB12.corvex", "bundle");
    EXPECT_TRUE(AssertBundleManager::IsPackagePresent(ref));
    Result<void> removed = AssertBundleManager::DeletePackage(ref);
    EXPECT_TRUE(removed) << removed.ErrorText();
    // The whole folder goes, including the module data and the partial file, not just the bundle.
    EXPECT_FALSE(fs::exists(ref.directory));
    EXPECT_TRUE(fs::is_directory(Main())) << "the version folder stays";
}

// Adds an archive, good or bad, in the place where the store looks for the one to unpack.
class Extraction : public PackageStore {
protected:
    // Makes "Type A" of "M 1" the store's current reference and writes the bytes as its TypeA.zip,
    // two levels below the version folder. The current model is set on each call, so it can be
    // used repeatedly in a loop.
    Download_Ref Prepare(const std::string& archiveBytes) {
        env.json->currentModelType = Model("M 1", "M1", true);
        Download_Ref ref = env.store->GetModelDownloadRef(Model("Type A", "TypeA"));
        fs::create_directories(ref.directory);
        testsupport::WriteFile(fs::path(ref.directory) / "TypeA.zip", archiveBytes);
        return ref;
    }
};

TEST_F(Extraction, UnpacksTheDataSetsIntoTheModelDirectoryAndDeletesTheArchive) {
    // The archive's own top folder is kept when it is unpacked, so the files land in
    // M1/TypeA/TypeA.
    ZipWriter zip;
    zip.AddDirectory("TypeA/");
    zip.Add("TypeA/Target.xml", "<QCARConfig/>");
    // Large and repetitive, so that the size check covers more than a few bytes of output.
    zip.Add("TypeA/Target.dat", std::string(50000, 'd'));
    Download_Ref ref = Prepare(zip.Finish().value());
    Result<void> extracted = env.store->ExtractDataBase();
    EXPECT_TRUE(extracted) << extracted.ErrorText();
    EXPECT_EQ(testsupport::ReadFile(fs::path(ref.directory) / "TypeA/Target.xml"), "<QCARConfig/>");
    EXPECT_EQ(fs::file_size(fs::path(ref.directory) / "TypeA/Target.dat"), 50000u);
    EXPECT_FALSE(fs::exists(fs::path(ref.directory) / "TypeA.zip"));
}

TEST_F(Extraction, BadArchivesFailAndWriteNothingOutsideTheModelDirectory) {
    struct Bad {
        const char* what;
        // A function, so that each archive is built when its case runs.
        std::function<std::string()> bytes;
    };
    const std::vector<Bad> cases = {
        {"not a zip", [] { return std::string("this is not an archive"); }},
        {"zip slip",
         [] {
             ZipWriter z;
             z.Add("TypeA/ok.xml", "fine");
             // Two levels up from M1/TypeA is the version folder, which is where the checks below
             // look for Escaped.txt. The harmless entry comes first, so the bad one is met part
             // way through the archive.
             z.Add("../../Escaped.txt", "out");
             return z.Finish().value();
         }},
        {"absolute entry",
         [] {
             ZipWriter z;
             z.Add("/tmp/Escaped.txt", "out");
             return z.Finish().value();
         }},
        {"symbolic link",
         [] {
             ZipWriter z;
             // Once unpacked, such a link would let a path below TypeA/link lead out of the model
             // directory.
             z.AddSymlink("TypeA/link", "/etc");
             return z.Finish().value();
         }},
        {"truncated",
         [] {
             ZipWriter z;
             z.Add("TypeA/big.dat", std::string(200000, 'x'), false);
             std::string b = z.Finish().value();
             // A zip keeps its central directory at the end, so cutting the file in half loses it
             // along with part of the data.
             return b.substr(0, b.size() / 2);
         }},
        {"crc mismatch",
         [] {
             ZipWriter z;
             // Passing false keeps the bytes as they are; the search below needs to find a run of
             // the letter in the finished archive.
             z.Add("TypeA/data.dat", std::string(5000, 'a'), false);
             std::string b = z.Finish().value();
             auto at = b.find(std::string(100, 'a'));
             // One byte changes inside the data, so the archive's structure stays readable and the
             // checksum alone no longer matches.
             b[at + 10] = 'b';
             return b;
         }},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        Download_Ref ref = Prepare(c.bytes());
        Result<void> extracted = env.store->ExtractDataBase();
        ASSERT_FALSE(extracted);
        EXPECT_FALSE(extracted.ErrorText().empty());
        EXPECT_FALSE(fs::exists(fs::path(ref.directory) / "TypeA.zip"))
            << "the archive is deleted either way";
        EXPECT_FALSE(fs::exists(fs::path(Main()) / "Escaped.txt"));
        // The same place as the check before, reached from the model directory by the path the
        // entry itself used.
        EXPECT_FALSE(fs::exists(fs::path(ref.directory) / ".." / ".." / "Escaped.txt"));
        // An entry whose checksum does not match must leave no file behind that could be taken for
        // good data.
        EXPECT_FALSE(fs::exists(fs::path(ref.directory) / "TypeA" / "data.dat"));
        // The cases share one model directory, so whatever a failed run left in it is cleared
        // before the next.
        fs::remove_all(ref.directory);
    }
}

// Loading the bundle hands it to the application manager, which loads the procedure scene.
TEST_F(PackageStore, LoadBundleHandsTheBundleOnAndRequestsTheProcedureScene) {
    bool procedureSceneBuilt = false;
    // The scene's builder does nothing but set the flag, which tells the test that the scene was
    // really built and not just requested.
    env.engine->RegisterScene(ConstantVariable::bundleSceneName, [&](Scene&) { procedureSceneBuilt = true; });
    env.json->currentModelType.reset();
    Download_Ref ref = env.store->GetModelDownloadRef(Model("AB 12", "AB"));
    fs::create_directories(ref.directory);
    // The name given to the bundle here is the scene name read back from it at the end.
    testsupport::WriteFile(fs::path(ref.directory) / "AB12.corvex", contenttest::MinimalBundle("ModelAB"));
    testsupport::WriteFile(
        fs::path(ref.directory) / "AB12Data.json",
        R"({"modelName":"AB 12","languageList":[{"languageId":0,"languageName":"English"}]})");

    env.store->OpenPackage(ref);
    // Checked before any frame has run: the module data is there as soon as OpenPackage returns,
    // while the scene may need frames to follow.
    EXPECT_EQ(env.app->modelSourceData.modelName, "AB 12") << "module data read before the bundle";
    // Runs one frame at a time and stops as soon as the scene is built; ten frames is the limit,
    // so a failure ends the loop instead of hanging it.
    for (int i = 0; i < 10 && !procedureSceneBuilt; ++i) env.Frames(1);
    ASSERT_NE(env.app->moduleBundle, nullptr);
    // The application manager holds the bundle through a more general type, so it is cast back to
    // ask for its scene names.
    auto* bundle = dynamic_cast<AssetBundle*>(env.app->moduleBundle.get());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetAllSceneNames(), std::vector<std::string>{"ModelAB"});
    EXPECT_TRUE(procedureSceneBuilt);
    EXPECT_NE(SceneManager::GetSceneByName(ConstantVariable::bundleSceneName), nullptr);
}

// Not based on the fixture, because each case needs an environment of its own: scenes registered
// for one case must not be there for the next.
TEST(PackageStoreOpening, BundlesThatDoNotOpenAreReportedAndRunTheFailureAction) {
    struct Case {
        const char* what;
        std::optional<std::string> bundle;  // none: no file
        // What the engine knows of the procedure scene: nothing, a builder that works, or one that
        // throws.
        enum { NoScene, Builds, Throws } scene;
    };
    const std::vector<Case> cases = {
        {"not a bundle", std::string("not a zip at all"), Case::Builds},
        {"a zip without a manifest",
         [] {
             // A well-formed zip with an unrelated entry: being readable as an archive is not
             // enough to count as a bundle.
             ZipWriter z;
             z.Add("readme.txt", "hello");
             return z.Finish().value();
         }(),
         Case::Builds},
        {"no file", std::nullopt, Case::Builds},
        {"procedure scene not registered", contenttest::MinimalBundle(), Case::NoScene},
        {"procedure scene fails to build", contenttest::MinimalBundle(), Case::Throws},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreEnv local;
        // NoScene matches neither condition, so nothing is registered for it.
        if (c.scene == Case::Builds)
            local.engine->RegisterScene(ConstantVariable::bundleSceneName, [](Scene&) {});
        if (c.scene == Case::Throws)
            local.engine->RegisterScene(ConstantVariable::bundleSceneName,
                                        [](Scene&) { throw std::runtime_error("no procedure scene here"); });
        local.json->currentModelType.reset();
        Download_Ref ref = local.store->GetModelDownloadRef(Model("AB 12", "AB"));
        fs::create_directories(ref.directory);
        if (c.bundle) testsupport::WriteFile(fs::path(ref.directory) / "AB12.corvex", *c.bundle);
        // Created before LoadBundle, so that the message is caught whether it is logged during the
        // call or in a later frame.
        LogCapture log;
        int failures = 0;
        local.store->LoadBundle([&] { ++failures; });
        local.Frames(5);
        // Exactly one call over the five frames: the failure action is neither skipped nor
        // repeated, whichever stage failed.
        EXPECT_EQ(failures, 1);
        // This holds in the last two cases as well, where the bundle is well formed and the scene
        // is what fails; the application must not be left holding it.
        EXPECT_EQ(local.app->moduleBundle, nullptr);
        // A scene whose builder threw must not stay registered as loaded.
        EXPECT_EQ(SceneManager::GetSceneByName(ConstantVariable::bundleSceneName), nullptr);
        EXPECT_TRUE(log.Contains("cannot open")) << "the failure is logged";
    }
}

TEST_F(PackageStore, ModuleDataThatIsNotModuleDataClearsThePreviousModel) {
    env.json->currentModelType.reset();
    Download_Ref ref = env.store->GetModelDownloadRef(Model("AB 12", "AB"));
    fs::create_directories(ref.directory);
    // Stands for the texts of a model opened earlier, so that the two kinds of failure below can
    // be told apart.
    env.app->modelSourceData.modelName = "previous model";
    EXPECT_FALSE(AssertBundleManager::ReadModuleData(ref)) << "missing file";
    EXPECT_EQ(env.app->modelSourceData.modelName, "previous model") << "a missing file keeps the data";
    // Valid JSON of the wrong shape, with a number where a list belongs, so it parses and fails
    // when its fields are read.
    testsupport::WriteFile(fs::path(ref.directory) / "AB12Data.json", "{\"languageList\": 3}");
    EXPECT_FALSE(AssertBundleManager::ReadModuleData(ref));
    EXPECT_EQ(env.app->modelSourceData.modelName, "") << "no other model's texts survive a broken file";
}

}  // namespace
