/*
 * Exercises process-wide settings that come from a JSON file, from calls to Set and from
 * environment variables. A lookup asks the environment first and then the stored values, where a
 * later Set replaces what Load put there. Load swaps in a whole new set when it succeeds and
 * leaves the current one alone when it fails, explaining the failure in an optional error text.
 * The fixture clears the stored values after each test because they would otherwise outlive it.
 */
#include "storage/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "EnvVar.h"
#include "support/TestSupport.h"

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void TearDown() override { Settings::Clear(); }
    TempDir dir;
};

TEST_F(SettingsTest, LoadsTextNumbersAndBooleans) {
    WriteFile(dir / "settings.json",
              R"({"catalogueBaseUrl": "http://127.0.0.1:8080/bucket/", "port": 8080, "verify": true,
                  "ratio": 0.5, "unset": null})");
    std::string error;
    ASSERT_TRUE(Settings::Load(dir / "settings.json", &error)) << error;
    EXPECT_EQ(Settings::GetString("catalogueBaseUrl"), "http://127.0.0.1:8080/bucket/");
    EXPECT_EQ(Settings::GetString("port"), "8080");
    EXPECT_EQ(Settings::GetInt("port"), 8080);
    EXPECT_EQ(Settings::GetString("verify"), "true");
    EXPECT_EQ(Settings::GetString("ratio"), "0.5");
    // The number 0.5 can be read as text, but GetInt does not round it and returns the default.
    EXPECT_EQ(Settings::GetInt("ratio", -1), -1);  // not an integer
    // A null in the file counts as no value at all.
    EXPECT_FALSE(Settings::Has("unset"));
    EXPECT_EQ(Settings::GetString("missing", "fallback"), "fallback");
    EXPECT_FALSE(Settings::Find("CatalogueBaseUrl"));  // keys are case-sensitive

    // Loading another file replaces everything.
    WriteFile(dir / "other.json", R"({"port": "9"})");
    ASSERT_TRUE(Settings::Load(dir / "other.json"));
    EXPECT_FALSE(Settings::Has("catalogueBaseUrl"));
    // The file holds "9" as text; GetInt converts it.
    EXPECT_EQ(Settings::GetInt("port"), 9);
}

// A FIFO would block the read until something writes to it; a directory is no settings file.
TEST_F(SettingsTest, PathsThatAreNotRegularFilesAreRefusedWithoutReading) {
    // Stored before the failing loads, so its survival shows that a refused file does not clear or
    // replace anything.
    Settings::Set("kept", "yes");
    ASSERT_EQ(mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    for (const std::string& path : {(dir / "fifo.json").string(), dir.str()}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(Settings::Load(path, &error));
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(Settings::GetString("kept"), "yes");
    }
}

TEST_F(SettingsTest, BadFilesFailWithoutRevealingValuesAndKeepCurrentSettings) {
    Settings::Set("kept", "yes");
    struct Case {
        std::string text;
        std::string fragment;
    };
    // Messages for broken syntax give a position, those for a wrong type give the key or the kind
    // found. Naming the key is allowed, quoting its value is not.
    const std::vector<Case> cases = {
        {R"({"tokenSalt": "s3cret-salt)", "parse error at line 1"},
        {R"({"tokenSalt": s3cret-salt})", "parse error"},
        {R"(["s3cret-salt"])", "expected a JSON object, found array"},
        {R"({"tokenSalt": ["s3cret-salt"]})", "value of \"tokenSalt\" must be text"},
        {R"({"tokenSalt": {"v": "s3cret-salt"}})", "value of \"tokenSalt\" must be text"},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "bad.json", c.text);
        std::string error;
        EXPECT_FALSE(Settings::Load(dir / "bad.json", &error)) << c.text;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
        EXPECT_NE(error.find("bad.json"), std::string::npos) << error;
        // Looks for just the beginning of the value, so a message that quotes a shortened piece of
        // it fails too.
        EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
        EXPECT_EQ(Settings::GetString("kept"), "yes");
    }
    std::string error;
    EXPECT_FALSE(Settings::Load(dir / "missing.json", &error));
    EXPECT_NE(error.find("missing.json"), std::string::npos);
}

TEST_F(SettingsTest, EnvironmentOverridesFileAndSet) {
    struct Case {
        const char* key;
        const char* env;
    };
    // Names get the prefix and capitals, with an underscore where a capital follows a small letter
    // or digit: "v2Host" becomes V2_HOST. A run of capitals stays together until its last one
    // starts a new word, so "URLBase" becomes URL_BASE. Dots and hyphens turn into underscores.
    const std::vector<Case> names = {
        {"tokenSalt", "FIXLANE_TOKEN_SALT"},
        {"caFile", "FIXLANE_CA_FILE"},
        {"collectorURL", "FIXLANE_COLLECTOR_URL"},
        {"URLBase", "FIXLANE_URL_BASE"},
        {"privacyPolicyUrl", "FIXLANE_PRIVACY_POLICY_URL"},
        {"v2Host", "FIXLANE_V2_HOST"},
        {"smtp.host-name", "FIXLANE_SMTP_HOST_NAME"},
        {"already_snake", "FIXLANE_ALREADY_SNAKE"},
        {"x", "FIXLANE_X"},
    };
    for (const auto& n : names) EXPECT_EQ(Settings::EnvironmentName(n.key), n.env) << n.key;

    WriteFile(dir / "settings.json", R"({"tokenSalt": "from-file", "caFile": "/etc/ca.pem"})");
    ASSERT_TRUE(Settings::Load(dir / "settings.json"));
    EXPECT_EQ(Settings::GetString("tokenSalt"), "from-file");
    {
        // Overrides the variable until the end of this block. Set still stores its value
        // meanwhile, though hidden, and it shows once the block ends.
        EnvVar salt("FIXLANE_TOKEN_SALT", "from-env");
        EXPECT_EQ(Settings::GetString("tokenSalt"), "from-env");
        Settings::Set("tokenSalt", "from-set");
        EXPECT_EQ(Settings::GetString("tokenSalt"), "from-env");
        EnvVar only("FIXLANE_ONLY_IN_ENV", "e");
        // This key is in neither the file nor a Set call; the environment alone is enough to
        // define it.
        EXPECT_EQ(Settings::GetString("onlyInEnv"), "e");
    }
    EXPECT_EQ(Settings::GetString("tokenSalt"), "from-set");
    EnvVar empty("FIXLANE_CA_FILE", "");
    EXPECT_EQ(Settings::GetString("caFile"), "/etc/ca.pem");  // empty counts as unset
}

TEST_F(SettingsTest, DefaultPathFollowsXdg) {
    {
        EnvVar xdg("XDG_CONFIG_HOME", "/etc/xdg-home");
        EXPECT_EQ(Settings::DefaultPath(), std::filesystem::path("/etc/xdg-home/fixlane/settings.json"));
    }
    // Here nullptr makes the variable unset, so the path falls back to .config below HOME.
    EnvVar xdg("XDG_CONFIG_HOME", nullptr);
    EnvVar home("HOME", "/home/tech");
    EXPECT_EQ(Settings::DefaultPath(), std::filesystem::path("/home/tech/.config/fixlane/settings.json"));
}

}  // namespace
