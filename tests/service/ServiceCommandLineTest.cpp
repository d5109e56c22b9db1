#include "service/ServiceCommandLine.h"

#include <gtest/gtest.h>

#include "support/ProgramAnswers.h"
#include "support/TestSupport.h"

namespace {

TEST(ServiceCommandLine, OptionsAndErrors) {
    using A = ServiceCommandLine::Action;
    struct Case {
        std::vector<std::string> args;
        A action;
        const char* error;
    } cases[] = {
        {{"--root", "r", "--port", "0"}, A::Serve, ""},
        {{"--root=r", "--port=8080", "--bind", "::1", "--quiet"}, A::Serve, ""},
        {{"--help"}, A::Help, ""},
        {{"--root", "r", "--version"}, A::Version, ""},
        {{"--version", "--bogus"}, A::Error, "unknown option '--bogus'"},
        {{"--root", "r"}, A::Error, "--port is required"},
        {{"--root", "r", "--port"}, A::Error, "option '--port' needs a value"},
        {{"--root", "r", "--port", "80x"}, A::Error, "--port needs a number"},
        {{"--root", "r", "--port", "70000"}, A::Error, "--port needs a number"},
        {{"--root", "", "--port", "1"}, A::Error, "option '--root' needs a value"},
        {{"--root", "r", "--port", "1", "extra"}, A::Error, "unexpected argument 'extra'"},
        {{"--root", "r", "--port", "1", "--out", "f"}, A::Error, "belongs to export-analytics"},
        {{"--root", "r", "--port", "1", "--verbose", "--quiet"}, A::Error, "cannot be used together"},
        {{"export-analytics", "--root", "r", "--out", "f"}, A::ExportAnalytics, ""},
        {{"export-analytics", "--root", "r", "--port", "1"},
         A::Error,
         "export-analytics takes no option '--port'"},
        {{"export-analytics", "--help"}, A::Help, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto cl = ServiceCommandLine::Parse(c.args);
        EXPECT_EQ(cl.action, c.action) << cl.error;
        EXPECT_NE(cl.error.find(c.error), std::string::npos) << cl.error;
    }
    const auto cl =
        ServiceCommandLine::Parse({"--root=r", "--port=8080", "--bind", "::1", "--settings", "s.json",
                                   "--tls-cert", "c.pem", "--tls-key", "k.pem", "--verbose"});
    EXPECT_EQ(cl.root, "r");
    EXPECT_EQ(cl.port, 8080);
    EXPECT_EQ(cl.bind, "::1");
    EXPECT_EQ(cl.settings, "s.json");
    EXPECT_EQ(cl.tlsCert, "c.pem");
    EXPECT_EQ(cl.tlsKey, "k.pem");
    EXPECT_TRUE(cl.verbose);
}

TEST(ServiceCommandLine, TheProgramAnswersHelpAndVersionOnStdoutAndRefusesWithTwo) {
    testsupport::ExpectProgramAnswers(
        (testsupport::BinaryDir() / "service" / "fixlane-content-service").string(),
        ServiceCommandLine::HelpText(),
        {
            {{"--help"}, 0, std::nullopt, ""},
            {{"--version"}, 0, "fixlane-content-service " FIXLANE_APP_VERSION "\n", ""},
            {{"--root", "r", "--port", "1", "--frobnicate"},
             2,
             "",
             "fixlane-content-service: unknown option '--frobnicate'\nTry 'fixlane-content-service --help'"},
            {{"--root", "r"}, 2, "", "--port is required"},
        });
}

TEST(ServiceCommandLine, AnUnknownSettingsKeyIsRefusedWithTheNearestKnownOne) {
    const std::string program = (testsupport::BinaryDir() / "service" / "fixlane-content-service").string();
    testsupport::TempDir dir;
    struct Case {
        const char* settings;
        const char* err;
    } cases[] = {
        {R"({"tokenSlat": "x"})", R"(unknown setting "tokenSlat" (did you mean "tokenSalt"?))"},
        {R"({"smtpPasword": "x"})", R"(unknown setting "smtpPasword" (did you mean "smtpPassword"?))"},
        {R"({"colour": 1})", R"(unknown setting "colour")"},
        {R"({"logLevel": "loud", "tokenSalt": "abcdefghijklmn", "serviceSecret": "0123456789abcdef"})",
         "logLevel must be debug, info, warning or error"},
        {R"({"trustedProxies": ["10.0.0.0/99"], "tokenSalt": "abcdefghijklmn", "serviceSecret": "0123456789abcdef"})",
         "trustedProxies: \"10.0.0.0/99\" is no IP address or network"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        testsupport::WriteFile(dir / "s.json", c.settings);
        std::string out, err;
        testsupport::RunOptions run;
        run.out = &out;
        run.err = &err;
        EXPECT_EQ(
            testsupport::RunWith(
                {program, "--root", dir.str(), "--port", "0", "--settings", (dir / "s.json").string()}, run),
            2);
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        EXPECT_EQ(err.find("abcdefghijklmn"), std::string::npos) << "a secret in the message";
    }
}

}  // namespace
