#include "service/ServiceSettings.h"

#include "service/ServiceDatabase.h"

#include <gtest/gtest.h>

#include <map>

#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// A made-up environment, mapping variable names to values. The function that Get returns captures
// this object by pointer and hands out pointers into its strings, so the Env must outlive the
// calls made through that function.
struct Env {
    std::map<std::string, std::string> vars;
    ServiceSettings::Environment Get() const {
        return [this](const char* name) -> const char* {
            // A name missing from the map yields null, as getenv does, which keeps an unset
            // variable distinct from one set to an empty string.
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

// The secret stands in both places and must come from the environment. The lifetime likewise moves
// from 60 to 120, while the salt, the window and the thread count, which only the file sets, come
// through as written.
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
    // Each case leaves out or spoils one setting. The tab case is 13 letters plus the tab, so its
    // length of 14 is right and only the unprintable character can be the reason; "short-salt" has
    // 10 characters and "tooshort" 8.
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
        // No value supplied, good or bad, may be repeated in the message. For the lifetime "x"
        // this is strict: the error may not contain a small x anywhere.
        for (const auto& [name, value] : c.env) EXPECT_EQ(error.find(value), std::string::npos) << error;
    }
}

TEST_F(ServiceSettingsTest, ADatabaseUrlComesFromTheFileOrTheEnvironmentAndIsRefusedWithoutShowingIt) {
    const std::map<std::string, std::string> secrets = {{"FIXLANE_TOKEN_SALT", "abcdefghijklmn"},
                                                        {"FIXLANE_SERVICE_SECRET", "0123456789abcdef"}};
    struct Case {
        const char* what;
        const char* file;      // settings file text
        const char* envUrl;    // FIXLANE_DATABASE_URL, or none
        const char* url;       // the databaseUrl read; none: refused
        const char* fragment;  // of the refusal
    };
    const Case cases[] = {
        {"from the file", R"({"databaseUrl": "postgresql://svc:s3cret-1@db.internal:5432/fixlane"})", nullptr,
         "postgresql://svc:s3cret-1@db.internal:5432/fixlane", ""},
        {"the environment wins", R"({"databaseUrl": "postgresql://svc:s3cret-1@a/fixlane"})",
         "postgres://svc:s3cret-2@b/fixlane", "postgres://svc:s3cret-2@b/fixlane", ""},
        {"not PostgreSQL", R"({"databaseUrl": "mysql://svc:s3cret-3@a/fixlane"})", nullptr, nullptr,
         "databaseUrl (FIXLANE_DATABASE_URL) must be a postgresql:// address"},
        {"a file and an address",
         R"({"database": "/var/lib/x.db", "databaseUrl": "postgresql://svc:s3cret-4@a/x"})", nullptr, nullptr,
         "not both"},
        {"none: the SQLite file", "{}", nullptr, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "service.json", c.file);
        Env env{secrets};
        if (c.envUrl) env.vars["FIXLANE_DATABASE_URL"] = c.envUrl;
        std::string error;
        auto s = ServiceSettings::Load(Base(), (dir / "service.json").string(), env.Get(), &error);
        if (c.url) {
            ASSERT_TRUE(s) << error;
            EXPECT_EQ(s->databaseUrl, c.url);
        } else {
            EXPECT_FALSE(s);
            EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
            EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
        }
    }
}

TEST(DatabaseUrl, ThePasswordIsRedactedWhereverTheAddressCarriesIt) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://svc:pa%40ss:w@db:5432/fixlane", "postgresql://svc:***@db:5432/fixlane"},
        {"postgres://svc@db/fixlane", "postgres://svc@db/fixlane"},
        {"postgresql://db/fixlane?user=svc&password=pw&sslmode=require",
         "postgresql://db/fixlane?user=svc&password=***&sslmode=require"},
        {"postgresql://svc:a@b@db/x", "postgresql://svc:***@db/x"},
        {"postgresql://svc:pw@db1:5432,db2:5432/x?password=other",
         "postgresql://svc:***@db1:5432,db2:5432/x?password=***"},
        {"postgresql:///x?host=/run/postgresql", "postgresql:///x?host=/run/postgresql"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ServiceDatabase::RedactUrl(c.url), c.shown);
    }
}

// The first path was never written; the second file is well-formed JSON with a number where text
// belongs. Both loads pass no environment function at all.
TEST_F(ServiceSettingsTest, ReportsAnUnreadableOrMistypedFile) {
    std::string error;
    EXPECT_FALSE(ServiceSettings::Load(Base(), (dir / "absent.json").string(), nullptr, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
    WriteFile(dir / "bad.json", R"({"tokenSalt": 5})");
    EXPECT_FALSE(ServiceSettings::Load(Base(), (dir / "bad.json").string(), nullptr, &error));
    EXPECT_NE(error.find("\"tokenSalt\" must be a string"), std::string::npos) << error;
}

}  // namespace

namespace {

TEST_F(ServiceSettingsTest, ReadsTheHttpLimitsAndRatesAndRefusesValuesOutOfRange) {
    // Ends in a comma, so at least one more member has to follow it for the JSON to be well
    // formed.
    const std::string secrets = R"("tokenSalt": "abcdefghijklmn", "serviceSecret": "0123456789abcdef", )";
    auto file = dir / "limits.json";
    // The limits differ from one another, so a mix-up between two members would show. 2.5 proves
    // that seconds may be fractions, and 0 that a drain time of zero is within range.
    WriteFile(file, "{" + secrets +
                        R"("maxConnections": 50, "maxHeaderBytes": 4096, "maxHeaderCount": 20,
                           "requestHeadSeconds": 2.5, "idleSeconds": 7, "drainSeconds": 0,
                           "downloadBytesPerSecond": 65536, "database": "/tmp/elsewhere.db"})");
    Env env{{{"FIXLANE_STATIC_BYTES_PER_SECOND", "1000"}}};
    std::string error;
    auto s = ServiceSettings::Load(Base(), file.string(), env.Get(), &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->maxConnections, 50);
    EXPECT_EQ(s->maxHeaderBytes, 4096);
    EXPECT_EQ(s->maxHeaderCount, 20);
    EXPECT_DOUBLE_EQ(s->requestHeadSeconds, 2.5);
    EXPECT_DOUBLE_EQ(s->idleSeconds, 7);
    EXPECT_DOUBLE_EQ(s->drainSeconds, 0);
    EXPECT_EQ(s->downloadBytesPerSecond, 65536);
    EXPECT_EQ(s->staticBytesPerSecond, 1000);
    EXPECT_EQ(s->DatabaseFile(), "/tmp/elsewhere.db");
    // Without a database member the path falls back to data/service.db below the root. The
    // temporary Env lives until the end of this whole expression, which covers the load that calls
    // its function.
    EXPECT_EQ(ServiceSettings::Load(Base(), "",
                                    Env{{{"FIXLANE_TOKEN_SALT", "abcdefghijklmn"},
                                         {"FIXLANE_SERVICE_SECRET", "0123456789abcdef"}}}
                                        .Get(),
                                    &error)
                  ->DatabaseFile(),
              dir.path() / "data" / "service.db");

    struct Case {
        const char* what;
        std::string members;
        std::map<std::string, std::string> env;
        const char* fragment;
    };
    // Range and type are refused with different messages: -1 breaks the range, 1.5 the type. A
    // drain time of 100000 from the environment is reported under the setting's name, whereas text
    // that is no number is reported under the variable's name.
    const Case cases[] = {
        {"no connections", R"("maxConnections": 0)", {}, "maxConnections must lie between"},
        {"tiny header limit", R"("maxHeaderBytes": 100)", {}, "maxHeaderBytes must lie between"},
        {"negative rate", R"("downloadBytesPerSecond": -1)", {}, "downloadBytesPerSecond must lie between"},
        {"fractional rate",
         R"("downloadBytesPerSecond": 1.5)",
         {},
         "\"downloadBytesPerSecond\" must be an integer"},
        {"deadline as text", R"("requestHeadSeconds": "10")", {}, "\"requestHeadSeconds\" must be a number"},
        {"rate in the environment not a number",
         "",
         {{"FIXLANE_DOWNLOAD_BYTES_PER_SECOND", "fast"}},
         "FIXLANE_DOWNLOAD_BYTES_PER_SECOND must be an integer"},
        {"drain in the environment too long",
         "",
         {{"FIXLANE_DRAIN_SECONDS", "100000"}},
         "drainSeconds must lie between"},
        {"certificate without key", R"("tlsCert": "/x.pem")", {}, "--tls-key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases that spoil only the environment bring no members, so a thread count fills the
        // place after the trailing comma.
        WriteFile(file, "{" + secrets + (c.members.empty() ? R"("threads": 0)" : c.members) + "}");
        Env caseEnv{c.env};
        EXPECT_FALSE(ServiceSettings::Load(Base(), file.string(), caseEnv.Get(), &error));
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

}  // namespace
