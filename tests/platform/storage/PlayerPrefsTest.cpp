/*
 * Exercises a static store of strings and integers that is kept in a single JSON file. The fixture
 * opens the store on a file inside a temporary folder and closes it afterwards, because the store
 * is shared by the whole process. Tests that need a prepared file close the store first, put the
 * file in place and open it again, since loading problems are reported by Open. The later tests
 * follow a damaged, unreadable or unwritable file: the problem is logged, stored values stay out
 * of the log, and the old content survives under another name.
 */
#include "storage/PlayerPrefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "codec/Json.h"
#include "core/Debug.h"
#include "storage/FileSystem.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

class PlayerPrefsTest : public ::testing::Test {
protected:
    void SetUp() override { PlayerPrefs::Open(file); }
    // Some tests end with the store already closed, so Close has to accept being called again
    // here.
    void TearDown() override { PlayerPrefs::Close(); }
    TempDir dir;
    // Built from dir, so it must stay declared after it. The fixture does not create the prefs
    // folder; the first write has to.
    fs::path file = dir / "prefs/PlayerPrefs.json";
};

TEST_F(PlayerPrefsTest, StoresStringsAndIntegersByKey) {
    EXPECT_FALSE(PlayerPrefs::HasKey("TermsViewed"));
    EXPECT_EQ(PlayerPrefs::GetInt("TermsViewed"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("TermsViewed", 7), 7);
    EXPECT_EQ(PlayerPrefs::GetString("LanguageID"), "");
    EXPECT_EQ(PlayerPrefs::GetString("LanguageID", "en"), "en");

    PlayerPrefs::SetInt("TermsViewed", 1);
    // Quotes need escaping in JSON and the last two bytes are one UTF-8 character; both must come
    // back unchanged.
    PlayerPrefs::SetString("LanguageID", "de \"quoted\" \xc3\xbc");
    PlayerPrefs::SetInt("min", std::numeric_limits<int>::min());
    PlayerPrefs::SetInt("max", std::numeric_limits<int>::max());
    EXPECT_TRUE(PlayerPrefs::HasKey("TermsViewed"));
    EXPECT_EQ(PlayerPrefs::GetInt("TermsViewed"), 1);
    EXPECT_EQ(PlayerPrefs::GetString("LanguageID"), "de \"quoted\" \xc3\xbc");
    EXPECT_EQ(PlayerPrefs::GetInt("min"), std::numeric_limits<int>::min());
    EXPECT_EQ(PlayerPrefs::GetInt("max"), std::numeric_limits<int>::max());

    // One kind of value per key: the other getter answers with its default.
    EXPECT_EQ(PlayerPrefs::GetString("TermsViewed", "d"), "d");
    EXPECT_EQ(PlayerPrefs::GetInt("LanguageID", -1), -1);
    // Setting a key to the other kind replaces the integer instead of storing a second value
    // beside it, so GetInt falls back to -1.
    PlayerPrefs::SetString("TermsViewed", "now text");
    EXPECT_EQ(PlayerPrefs::GetInt("TermsViewed", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("TermsViewed"), "now text");

    PlayerPrefs::DeleteKey("TermsViewed");
    EXPECT_FALSE(PlayerPrefs::HasKey("TermsViewed"));
    // Deleting an absent key must be harmless.
    PlayerPrefs::DeleteKey("never there");
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("LanguageID"));
    EXPECT_EQ(PlayerPrefs::path(), file);
}

TEST_F(PlayerPrefsTest, EveryChangeIsOnDiskAndSurvivesARestart) {
    PlayerPrefs::SetInt("TermsViewed", 1);
    // Written at once, without Save: read the file as another process would.
    auto onDisk = JsonUtility::Parse(ReadFile(file));
    // Stops the test here when the text does not parse, because the next line dereferences the
    // result.
    ASSERT_TRUE(onDisk);
    EXPECT_EQ((*onDisk)["TermsViewed"], 1);

    PlayerPrefs::SetString("LanguageID", "fr");
    PlayerPrefs::SetString("gone", "x");
    PlayerPrefs::DeleteKey("gone");
    PlayerPrefs::Close();  // as if the app ended here

    // Reopening makes the values come from the file instead of memory, so this also shows that the
    // deletion of "gone" was written.
    PlayerPrefs::Open(file);
    EXPECT_EQ(PlayerPrefs::GetInt("TermsViewed"), 1);
    EXPECT_EQ(PlayerPrefs::GetString("LanguageID"), "fr");
    EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
    EXPECT_TRUE(PlayerPrefs::Save());
}

TEST_F(PlayerPrefsTest, DefaultFileLivesInTheDataDirectory) {
    // Drops the path the fixture opened; from here the store finds its file through the persistent
    // data directory, without a call to Open.
    PlayerPrefs::Close();
    FileSystem::SetPersistentDataPath(dir / "data");
    EXPECT_EQ(PlayerPrefs::path(), dir / "data/PlayerPrefs.json");
    PlayerPrefs::SetInt("k", 3);
    EXPECT_TRUE(fs::exists(dir / "data/PlayerPrefs.json"));

    // Moving the data directory moves the preferences with it.
    FileSystem::SetPersistentDataPath(dir / "other");
    EXPECT_FALSE(PlayerPrefs::HasKey("k"));
    EXPECT_EQ(PlayerPrefs::path(), dir / "other/PlayerPrefs.json");
    // Going back finds 3 again: the switch to "other" neither carried the values along nor touched
    // the first file.
    FileSystem::SetPersistentDataPath(dir / "data");
    EXPECT_EQ(PlayerPrefs::GetInt("k"), 3);
}

TEST_F(PlayerPrefsTest, CorruptFileIsReportedAndKeptAside) {
    PlayerPrefs::Close();
    // Some entries are valid JSON and fail on shape or type: 99999999999 is above the int maximum
    // of 2147483647, and 1.5 is neither text nor an integer. One bad value rejects the whole file,
    // which is why the well-formed "b" beside it must not be loaded either.
    const std::vector<std::string> corrupt = {
        R"({"LanguageID": "secret-value)",     // cut short
        R"(["secret-value"])",                 // not an object
        R"({"a": 1.5, "b": "secret-value"})",  // a value of neither kind
        R"({"a": {"b": "secret-value"}})",
        R"({"a": 99999999999, "b": "secret-value"})",  // past int
        "\x00\x01secret-value",
    };
    for (const auto& bytes : corrupt) {
        // Frees the name for this round. With the previous copy still there, the new one would go
        // to a numbered name and the comparison below would read the old bytes. In the first round
        // nothing exists and fs::remove just returns false.
        fs::remove(dir / "prefs/PlayerPrefs.json.corrupt");
        WriteFile(file, bytes);
        // Created before Open and anew in each round, so the count of one error covers this file
        // alone.
        LogCapture cap;
        PlayerPrefs::Open(file);
        ASSERT_EQ(cap.Errors().size(), 1u) << bytes;
        EXPECT_TRUE(cap.Contains("not a valid preferences file")) << bytes;
        EXPECT_TRUE(cap.Contains(file.string())) << bytes;
        // The log must name the file but not quote it, since preferences can hold private values.
        EXPECT_FALSE(cap.Contains("secret-value")) << cap.Errors()[0];
        EXPECT_FALSE(PlayerPrefs::HasKey("LanguageID"));
        EXPECT_FALSE(PlayerPrefs::HasKey("b"));
        EXPECT_EQ(ReadFile(file.string() + ".corrupt"), bytes);
        // The bad file is moved, not copied, which leaves its old place free for the next write.
        EXPECT_FALSE(fs::exists(file));

        PlayerPrefs::SetInt("TermsViewed", 1);
        EXPECT_EQ(ReadFile(file.string() + ".corrupt"), bytes);  // the new file does not replace it
        // Closing and reopening proves that the file written after the move is valid and loads
        // normally.
        PlayerPrefs::Close();
        PlayerPrefs::Open(file);
        EXPECT_EQ(PlayerPrefs::GetInt("TermsViewed"), 1);
        PlayerPrefs::Close();
    }
}

TEST_F(PlayerPrefsTest, WriteFailureIsReportedAndValueKeptForTheRun) {
    PlayerPrefs::Close();
    // The file's folder cannot be made (a file holds its name), so no write can succeed.
    WriteFile(dir / "blocked", "a file, not a folder");
    LogCapture cap;
    PlayerPrefs::Open(dir / "blocked/PlayerPrefs.json");
    PlayerPrefs::SetString("LanguageID", "secret-value");
    EXPECT_TRUE(cap.Contains("PlayerPrefs: could not save"));
    EXPECT_FALSE(cap.Contains("secret-value"));
    // The failed write does not undo the change in memory; Save then tries the disk again and
    // reports the failure through its result.
    EXPECT_EQ(PlayerPrefs::GetString("LanguageID"), "secret-value");
    EXPECT_FALSE(PlayerPrefs::Save());
    EXPECT_EQ(ReadFile(dir / "blocked"), "a file, not a folder");
}

TEST_F(PlayerPrefsTest, AFileThatCannotBeReadIsKeptAsideNeverOverwritten) {
    PlayerPrefs::Close();
    const std::string stored = R"({"TermsViewed": 1, "LanguageID": 3})";
    struct Case {
        std::string what;
        std::function<void()> make;        // puts something unreadable at the file's place
        std::function<void()> checkAside;  // what was there is still there, under its new name
    };
    // A file that cannot be read gets a different suffix from one that was read but could not be
    // parsed.
    const fs::path aside = file.string() + ".unreadable";
    // The lambdas capture file, aside and stored by reference, so they may run only while those
    // locals exist. Opening a FIFO for reading can block until a writer appears, so Open has to
    // recognise it without waiting.
    std::vector<Case> cases = {
        {"every read fails (EIO)", [&] { fs::create_symlink("/proc/self/mem", file); },
         [&] {
             // With an error code, a missing link gives an empty path and a failed comparison
             // instead of an exception.
             std::error_code ec;
             EXPECT_EQ(fs::read_symlink(aside, ec), "/proc/self/mem");
         }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         [&] { EXPECT_TRUE(fs::is_fifo(aside)); }},
        {"a folder", [&] { WriteFile(file / "inside.txt", stored); },
         [&] { EXPECT_EQ(ReadFile(aside / "inside.txt"), stored); }},
    };
    if (::geteuid() != 0)  // the superuser reads whatever the permissions say
        cases.push_back({"no permission to read",
                         [&] {
                             WriteFile(file, stored);
                             fs::permissions(file, fs::perms::none);
                         },
                         [&] {
                             // The moved file keeps its empty permissions, so they are widened
                             // before the test can read it back.
                             fs::permissions(aside, fs::perms::owner_all);
                             EXPECT_EQ(ReadFile(aside), stored);
                         }});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the file and the set-aside copy of the previous case. The folder is then made
        // again, because neither create_symlink nor mkfifo creates parent folders.
        fs::remove_all(dir / "prefs");
        fs::create_directories(dir / "prefs");
        c.make();
        LogCapture cap;
        PlayerPrefs::Open(file);
        ASSERT_EQ(cap.Errors().size(), 1u);
        EXPECT_TRUE(cap.Contains("cannot be read")) << cap.Errors()[0];
        EXPECT_TRUE(cap.Contains(aside.string())) << cap.Errors()[0];
        EXPECT_FALSE(PlayerPrefs::HasKey("TermsViewed"));

        // Any write now goes to a new file; what could not be read stays as it was.
        PlayerPrefs::SetInt("TermsViewed", 1);
        c.checkAside();
        // Comparing parsed values ignores spacing. If the file does not parse, value_or supplies a
        // default value, so the check fails without dereferencing an empty result.
        EXPECT_EQ(JsonUtility::Parse(ReadFile(file)).value_or(JsonValue()),
                  JsonUtility::Parse(R"({"TermsViewed":1})"));
        PlayerPrefs::Close();
    }
}

TEST_F(PlayerPrefsTest, AnEarlierCopyKeptAsideIsNeverReplaced) {
    PlayerPrefs::Close();
    WriteFile(file.string() + ".corrupt", "the first bad file");
    WriteFile(file, "the second bad file");
    LogCapture cap;
    PlayerPrefs::Open(file);
    // The name ".corrupt" is already taken, so the second file moves to ".corrupt-2" and the log
    // gives that actual name.
    EXPECT_EQ(ReadFile(file.string() + ".corrupt"), "the first bad file");
    EXPECT_EQ(ReadFile(file.string() + ".corrupt-2"), "the second bad file");
    EXPECT_TRUE(cap.Contains(file.string() + ".corrupt-2"));
}

}  // namespace
