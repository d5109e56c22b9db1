// The real app, headless, fetching its catalogue from the service over HTTPS, trusting the test's
// own certificate authority through its caFile setting.
#include <gtest/gtest.h>

#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// Runs the desktop program headless against a content service that speaks TLS, and judges each run
// from two sides: the exit code of the script and the request log of the service. The fixture
// makes two certificate sets in one temporary folder; the service presents the first, and the
// authority file passed to RunApp decides whether the app can accept it. RunApp takes its
// addresses and salt from the running service, so SetUp has to succeed first.
class ServiceTlsApp : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto made = testsupport::MakeTestCertificates(work.path(), "Fixlane", &error);
        ASSERT_TRUE(made) << error;
        certs = *made;
        // Made only for its authority file: the service never presents this set, so an app that is
        // given this authority has no ground to accept the connection.
        auto other = testsupport::MakeTestCertificates(work.path(), "Other", &error);
        ASSERT_TRUE(other) << error;
        otherCa = other->caFile;
        testsupport::ServiceFixture::Options o;
        o.extraArgs = {"--tls-cert", certs.certFile.string(), "--tls-key", certs.keyFile.string()};
        service = std::make_unique<testsupport::ServiceFixture>(o);
        ASSERT_TRUE(service->ok()) << service->error();
        // Without this check a service on plain HTTP would let the catalogue test pass and prove
        // nothing about certificates.
        ASSERT_EQ(service->scheme(), "https");
    }

    int RunApp(const std::filesystem::path& caFile, const std::string& script, std::string* output) {
        const auto settings = work / "settings.json";
        WriteFile(settings,
                  R"({"storageBucketUrl": ")" + service->BucketUrl() + R"(", "tokenServiceUrl": ")" +
                      service->TokenUrl() + R"(", "languageFileUrl": ")" + service->LanguageUrl() +
                      R"(", "clipHostUrl": ")" + service->ClipsUrl() + R"(", "welcomeVideoUrl": ")" +
                      service->WelcomeUrl() + R"(", "tokenSalt": ")" + service->salt() + R"(", "caFile": ")" +
                      caFile.string() + R"("})");
        WriteFile(work / "app.script", script);
        // The data folder takes the stem of the authority file, so runs with different authorities
        // do not share stored data.
        return testsupport::Run(
            {(testsupport::BinaryDir() / "src/desktop/fixlane").string(), "--headless", "--script",
             (work / "app.script").string(), "--data-dir",
             (work / ("data-" + caFile.stem().string())).string(), "--settings", settings.string()},
            output);
    }

    TempDir work;
    testsupport::TestCertificates certs;
    std::filesystem::path otherCa;
    // Declared last and so destroyed first, while the folder with its certificate files still
    // exists.
    std::unique_ptr<testsupport::ServiceFixture> service;
};

TEST_F(ServiceTlsApp, TheCatalogueArrivesOverHttpsWithTheTestAuthority) {
    std::string out;
    int rc = RunApp(certs.caFile, "wait shown MainScene/Canvas/WelcomePanel 30\n", &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(service->Log().find("GET /bucket/ProductsData_v1.5.4.json 200 "), std::string::npos)
        << service->Log();
}

// Clips stream over the same https service: the welcome overview clip opens trusting the authority
// of the caFile setting, as the catalogue does.
TEST_F(ServiceTlsApp, TheOverviewClipStreamsOverHttpsWithTheTestAuthority) {
    std::string out;
    int rc = RunApp(certs.caFile,
                    "wait shown MainScene/Canvas/WelcomePanel 30\n"
                    "click MainScene/Canvas/WelcomePanel/Body/VideoOverViewBut\n"
                    "wait shown MainScene/LandscapeCanvas/FullScreenVideo 5\n"
                    "seconds 3\n",
                    &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out.find("Cannot open video"), std::string::npos) << out;
    // The cut-off "20" accepts status 200 as well as 206, so a clip sent in ranges counts too.
    EXPECT_NE(service->Log().find("GET /welcome/WelcomeAssistantOverView.mp4 20"), std::string::npos)
        << service->Log();
}

TEST_F(ServiceTlsApp, AnotherAuthorityIsRefusedAndTheCatalogueNeverFetched) {
    std::string out;
    int rc = RunApp(otherCa,
                    "wait shown MainScene/Canvas/NotificationUIManager/NotificationPopup 30\n"
                    "expect shown MainScene/Canvas/LogoPanel\n"
                    "expect hidden MainScene/Canvas/WelcomePanel\n",
                    &out);
    EXPECT_EQ(rc, 0) << out;
    // No status in the search text: a request logged with whatever outcome would fail the test.
    EXPECT_EQ(service->Log().find("GET /bucket/ProductsData_v1.5.4.json"), std::string::npos)
        << service->Log();
}

}  // namespace
