// The app as its users run it: the real `fixlane` program, headless, driven by a script, against
// the real content service over the packed samples.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/ImageConversion.h"
#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Each test gets its own service and work folder. Runs within one test share the data folder, so a
// second run starts with what the first one saved.
class HeadlessApp : public ::testing::Test {
protected:
    testsupport::ServiceFixture service;
    TempDir work;

    void SetUp() override {
        ASSERT_TRUE(service.ok()) << service.error();
        // The addresses and the salt come from the running fixture, so the program talks to this
        // service and not to its default ones.
        WriteFile(work / "settings.json",
                  R"({"storageBucketUrl": ")" + service.BucketUrl() + R"(", "tokenServiceUrl": ")" +
                      service.TokenUrl() + R"(", "languageFileUrl": ")" + service.LanguageUrl() +
                      R"(", "clipHostUrl": ")" + service.ClipsUrl() + R"(", "welcomeVideoUrl": ")" +
                      service.WelcomeUrl() + R"(", "tokenSalt": ")" + service.salt() + R"("})");
    }

    // Runs the app headless with `script`; returns its exit code and fills `output`.
    int RunScript(const std::string& name, const std::string& script, std::string* output) {
        // The name keeps the scripts of several runs apart; settings, data and screenshots stay in
        // the same places.
        WriteFile(work / (name + ".script"), script);
        return testsupport::Run(
            {(testsupport::BinaryDir() / "src/desktop/fixlane").string(), "--headless", "--script",
             (work / (name + ".script")).string(), "--screenshot-dir", (work / "shots").string(),
             "--data-dir", (work / "data").string(), "--settings", (work / "settings.json").string()},
            output);
    }

    // How many pixels of the screenshot have the primary colour of headers and proceed buttons.
    long PrimaryPixels(const std::string& file) {
        // Compares the exact RGB value and leaves alpha out, four bytes to a pixel. A file that
        // does not decode gives -1, which fails any "greater than" check; a wrong size is reported
        // but the count still goes on.
        auto png = ReadFile(work / "shots" / file);
        auto tex = ImageConversion::Decode(png);
        if (!tex) return -1;
        EXPECT_EQ(tex->width(), 540);
        EXPECT_EQ(tex->height(), 960);
        long n = 0;
        const auto& px = tex->pixels();
        for (std::size_t i = 0; i + 3 < px.size(); i += 4)
            if (px[i] == 0x0B && px[i + 1] == 0x6E && px[i + 2] == 0x79) ++n;
        return n;
    }
};

TEST_F(HeadlessApp, FirstStartThroughTheTermsToHomeThenStraightHomeNextTime) {
    // The folder for the screenshots is made before the program starts.
    std::filesystem::create_directories(work / "shots");
    std::string out;
    int rc =
        RunScript("first",
                  "# first start: logo, welcome, terms, home\n"
                  "wait shown MainScene/Canvas/WelcomePanel 30\n"
                  "expect hidden MainScene/Canvas/HomeScreenPanel\n"
                  "click MainScene/Canvas/WelcomePanel/Body/TermsAndConditionBut\n"
                  "wait shown MainScene/Canvas/TermsAndConditionsPanel 5\n"
                  "click MainScene/Canvas/TermsAndConditionsPanel/Body/Iagree\n"
                  "wait shown MainScene/Canvas/HomeScreenPanel 5\n"
                  "expect text MainScene/Canvas/HomeScreenPanel/Body/VersionTxt \"Fixlane Version 1.5.4\"\n"
                  "screenshot home.png\n",
                  &out);
    ASSERT_EQ(rc, 0) << out;
    // 540 * 40 is 21600 pixels, as much as a band 40 rows high across the full width.
    EXPECT_GT(PrimaryPixels("home.png"), 540 * 40)
        << "the header and the proceed button draw in the primary colour";

    out.clear();
    // The same data folder is used again, so the agreement given in the first run must have been
    // kept for the home panel to come up without the welcome. The last line would fail if it ran,
    // as that panel is hidden, so status 0 also proves that `quit` ends the script there.
    rc = RunScript("second",
                   "wait shown MainScene/Canvas/HomeScreenPanel 30\n"
                   "expect hidden MainScene/Canvas/WelcomePanel\n"
                   "screenshot again.png\n"
                   "quit\n"
                   "expect shown MainScene/Canvas/WelcomePanel\n",
                   &out);
    EXPECT_EQ(rc, 0) << out;
    // The picture comes before `quit`, so its file shows that the script got that far and did not
    // end early.
    EXPECT_TRUE(std::filesystem::exists(work / "shots/again.png"));
}

TEST_F(HeadlessApp, AFailedStepNamesItsLineAndWhatWasThere) {
    std::string out;
    int rc = RunScript("fail",
                       "wait shown MainScene/Canvas/WelcomePanel 30\n"
                       "expect text MainScene/Canvas/WelcomePanel/Header/Title \"Goodbye\"\n",
                       &out);
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("line 2"), std::string::npos) << out;
    EXPECT_NE(out.find("Welcome"), std::string::npos) << out;
}

TEST_F(HeadlessApp, ADeadServiceLeavesTheLogoUnderTheRetryPopUp) {
    // Stopped after SetUp has written the settings, so the program still has valid addresses but
    // nothing answers at them.
    service.Stop();
    std::string out;
    int rc = RunScript("dead",
                       "wait shown MainScene/Canvas/NotificationUIManager/NotificationPopup 30\n"
                       "expect shown MainScene/Canvas/LogoPanel\n"
                       "expect text MainScene/Canvas/NotificationUIManager/NotificationPopup/Card/Header "
                       "\"Internet Connection Error\"\n",
                       &out);
    // Status 0 here means that the script's checks held: the program kept running and showed the
    // pop-up, rather than ending because the service was gone.
    EXPECT_EQ(rc, 0) << out;
}

}  // namespace
