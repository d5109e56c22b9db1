#include "service/ServiceSettings.h"

#include <gtest/gtest.h>

#include <map>

#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

struct Env {
    std::map<std::string, std::string> vars;
    ServiceSettings::Environment Get() const {
        return [this](const char* name) -> const char* {
            auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        };
    }
};

class ServiceSettingsTest : public ::testing::Test {
protected:
    ServiceSettings Base() const {
        ServiceSettings s;
        s.root = dir.path();
        return s;
    }
    TempDir dir;
};

TEST_F(ServiceSettingsTest, ReadsTheFileAndLetsTheEnvironmentWin) {
    auto file = dir / "service.json";
    WriteFile(file, R"({"tokenSalt": "abcdefghijklmn", "serviceSecret": "file-secret-0123456789",
                       "urlLifetimeSeconds": 60, "tokenWindowSeconds": 30, "threads": 3})");
    Env env{{{"FIXLANE_SERVICE_SECRET", "env-secret-abcdefghijkl"}, {"FIXLANE_URL_LIFETIME", "120"}}};
    std::string error;
    auto s = ServiceSettings::Load(Base(), file.string(), env.Get(), &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->tokenSalt, "abcdefghijklmn");
    EXPECT_EQ(s->serviceSecret, "env-secret-abcdefghijkl");
    EXPECT_EQ(s->urlLifetimeSeconds, 120);
    EXPECT_EQ(s->tokenWindowSeconds, 30);
    EXPECT_EQ(s->EffectiveThreads(), 3);
}

TEST_F(ServiceSettingsTest, RefusesMissingOrMalformedSecretsWithoutShowingThem) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        const char* fragment;
    };
    const Case cases[] = {
        {"no salt", {{"FIXLANE_SERVICE_SECRET", "0123456789abcdef"}}, "tokenSalt"},
        {"salt too short",
         {{"FIXLANE_TOKEN_SALT", "short-salt"}, {"FIXLANE_SERVICE_SECRET", "0123456789abcdef"}},
         "14 printable"},
        {"salt not printable",
         {{"FIXLANE_TOKEN_SALT", "abcdefghijklm\t"}, {"FIXLANE_SERVICE_SECRET", "0123456789abcdef"}},
         "14 printable"},
        {"no secret", {{"FIXLANE_TOKEN_SALT", "abcdefghijklmn"}}, "serviceSecret"},
        {"short secret",
         {{"FIXLANE_TOKEN_SALT", "abcdefghijklmn"}, {"FIXLANE_SERVICE_SECRET", "tooshort"}},
         "16"},
        {"bad lifetime",
         {{"FIXLANE_TOKEN_SALT", "abcdefghijklmn"},
          {"FIXLANE_SERVICE_SECRET", "0123456789abcdef"},
          {"FIXLANE_URL_LIFETIME", "x"}},
         "FIXLANE_URL_LIFETIME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Env env{c.env};
        std::string error;
        EXPECT_FALSE(ServiceSettings::Load(Base(), "", env.Get(), &error));
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
        for (const auto& [name, value] : c.env) EXPECT_EQ(error.find(value), std::string::npos) << error;
    }
}

TEST_F(ServiceSettingsTest, ReportsAnUnreadableOrMistypedFile) {
    std::string error;
    EXPECT_FALSE(ServiceSettings::Load(Base(), (dir / "absent.json").string(), nullptr, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
    WriteFile(dir / "bad.json", R"({"tokenSalt": 5})");
    EXPECT_FALSE(ServiceSettings::Load(Base(), (dir / "bad.json").string(), nullptr, &error));
    EXPECT_NE(error.find("\"tokenSalt\" must be a string"), std::string::npos) << error;
}

}  // namespace
