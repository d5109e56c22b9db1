// The real `fixlane` program, headless, driven by a script: the slide-in menu, a language chosen
// through it, the help page, and an assistance request that arrives as an e-mail through the real
// content service's relay at a real SMTP server on loopback. Screenshots of each screen.
#include <gtest/gtest.h>

#include "support/ServiceFixture.h"
#include "support/SmtpServer.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Each piece feeds the next: the mail server's port goes into the service's environment, the
// service's URLs go into settings.json, and the settings and script paths go onto the program's
// command line. One run then walks the script, and its results are checked from two sides, the
// screenshots on disk and the message the mail server took in. The script finds panels and buttons
// by their path in the scene, so a renamed one has to be followed in the strings below.
TEST(SupportHeadless, MenuLanguageHelpAndAnAssistanceRequestThatArrivesAsAnEmail) {
    // Declared before the service, so it is destroyed after it and the relay has a server to talk
    // to for as long as the service lives. It also has to be started before the options are filled
    // in, because its port goes into them.
    testsupport::SmtpServer smtp;
    ASSERT_TRUE(smtp.Start());
    testsupport::ServiceFixture::Options options;
    // The mailbox here and the supportMailAddress in the settings below are different addresses,
    // so the recipient check at the end tells which of the two the request was sent to.
    options.extraEnv = {"FIXLANE_ASSISTANCE_MAILBOX=assist@fixlane.example", "FIXLANE_SMTP_SERVER=127.0.0.1",
                        "FIXLANE_SMTP_PORT=" + std::to_string(smtp.port()), "FIXLANE_SMTP_SECURITY=none"};
    testsupport::ServiceFixture service(options);
    ASSERT_TRUE(service.ok()) << service.error();
    testsupport::TempDir work;
    std::filesystem::create_directories(work / "shots");
    // The JSON is pasted together without escaping, so a value holding a quote or a backslash
    // would break the file. Each raw string ends with the quote that opens a value and the next
    // one starts with the quote that closes it. Nothing is put between BaseUrl() and
    // "support/assistance", so the base has to end in a slash itself.
    WriteFile(work / "settings.json",
              R"({"storageBucketUrl": ")" + service.BucketUrl() + R"(", "tokenServiceUrl": ")" +
                  service.TokenUrl() + R"(", "languageFileUrl": ")" + service.LanguageUrl() +
                  R"(", "clipHostUrl": ")" + service.ClipsUrl() + R"(", "welcomeVideoUrl": ")" +
                  service.WelcomeUrl() + R"(", "analyticsCollectorUrl": ")" + service.AnalyticsUrl() +
                  R"(", "assistanceRequestUrl": ")" + service.BaseUrl() +
                  R"(support/assistance", "supportMailAddress": "help@fixlane.example", "tokenSalt": ")" +
                  service.salt() + R"("})");
    // These prefixes end in a slash because the script appends the rest of a path directly.
    const std::string c = "MainScene/Canvas/";
    const std::string menu = c + "HamburgerMenuPanel/HamburgerBox/HamburgerContent/Entries/";
    const std::string form = c + "FAQAssistantPanel/Body/Viewport/Content/";
    const std::string popup = c + "NotificationUIManager/NotificationPopup/Card/Buttons/";
    // One command per line: adjacent literals are joined as they stand, so a missing \n would run
    // two commands together. The waits hold a step back until the panel it needs is up. After
    // LanguageToggle_1 is chosen, the titles "Start" and "Hilfe & FAQ" show that the new language
    // reached the header, the menu and the help page. Typed text with spaces is quoted, and the
    // "ü" in the message takes a non-ASCII letter all the way into the mail. The pause before quit
    // gives the request time to leave.
    const std::string script = "wait shown " + c +
                               "WelcomePanel 30\n"
                               "click " +
                               c +
                               "WelcomePanel/Body/TermsAndConditionBut\n"
                               "click " +
                               c +
                               "TermsAndConditionsPanel/Body/Iagree\n"
                               "wait shown " +
                               c +
                               "HomeScreenPanel 5\n"
                               "# the slide-in menu, then the language through it\n"
                               "click " +
                               c +
                               "HomeScreenPanel/Header/MenuBut\n"
                               "wait shown " +
                               menu +
                               "LanguageBut 5\n"
                               "screenshot menu.png\n"
                               "click " +
                               menu +
                               "LanguageBut\n"
                               "wait shown " +
                               c +
                               "LanguageSelectionPanel 5\n"
                               "click " +
                               c +
                               "LanguageSelectionPanel/Body/LanguageList/Viewport/Content/LanguageToggle_1\n"
                               "click " +
                               c +
                               "LanguageSelectionPanel/Body/NextBut\n"
                               "wait shown " +
                               c +
                               "HomeScreenPanel 5\n"
                               "expect text " +
                               c +
                               "HomeScreenPanel/Header/Title Start\n"
                               "click " +
                               c +
                               "HomeScreenPanel/Header/MenuBut\n"
                               "wait shown " +
                               menu +
                               "FAQ_But 5\n"
                               "expect text " +
                               menu +
                               "Home_But/Label Start\n"
                               "screenshot menu-de.png\n"
                               "# the help page with its questions expanded\n"
                               "click " +
                               menu +
                               "FAQ_But\n"
                               "wait shown " +
                               c +
                               "FAQPanel 5\n"
                               "expect text " +
                               c +
                               "FAQPanel/Header/Title \"Hilfe & FAQ\"\n"
                               "expect shown " +
                               c +
                               "FAQPanel/Body/FAQScroll/Viewport/Content/Bar_3/Content\n"
                               "screenshot help.png\n"
                               "# the assistance request\n"
                               "click " +
                               c +
                               "FAQPanel/Body/FAQScroll/Viewport/Content/Bar_1/Head\n"
                               "click " +
                               c +
                               "FAQPanel/Body/FAQScroll/Viewport/Content/Bar_1/Content/AssistantBut\n"
                               "wait shown " +
                               c +
                               "FAQAssistantPanel 5\n"
                               "type " +
                               form +
                               "nameInputField \"Ana Ruiz\"\n"
                               "type " +
                               form +
                               "emailInputField ana@example.com\n"
                               "type " +
                               form +
                               "contentInputField \"Der Lüfter klappert nach dem Tausch.\"\n"
                               "screenshot form.png\n"
                               "click " +
                               form +
                               "submitBut\n"
                               "wait shown " +
                               popup +
                               "FirstButton 5\n"
                               "screenshot confirm.png\n"
                               "click " +
                               popup +
                               "FirstButton\n"
                               "seconds 3\n"
                               "quit\n";
    WriteFile(work / "support.script", script);
    std::string out;
    int rc = testsupport::Run(
        {(testsupport::BinaryDir() / "src/desktop/fixlane").string(), "--headless", "--script",
         (work / "support.script").string(), "--screenshot-dir", (work / "shots").string(), "--data-dir",
         (work / "data").string(), "--settings", (work / "settings.json").string()},
        &out);
    // A step that fails in the script ends the test here, with the program's output as the
    // message; the checks below need the complete run.
    ASSERT_EQ(rc, 0) << out;
    // The names must match the screenshot commands in the script. file_size throws for a missing
    // file, which also fails the test, and the size limit catches a picture that was created but
    // holds next to nothing.
    for (const char* shot : {"menu.png", "menu-de.png", "help.png", "form.png", "confirm.png"})
        EXPECT_GT(std::filesystem::file_size(work / "shots" / shot), 1000u) << shot;

    // The request may still be on its way when the script ends; it is in the mailbox soon after.
    for (int i = 0; i < 200 && smtp.Messages().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop above stops at the first message or after 200 rounds of 50 ms, about ten seconds,
    // so the list can still be empty here. The size check has to be an ASSERT because the lines
    // after it read messages[0].
    auto messages = smtp.Messages();
    ASSERT_EQ(messages.size(), 1u) << service.Log();
    EXPECT_EQ(messages[0]["headers"]["Subject"], "Need Assistance");
    // The whole body is compared, so the labels, the blank lines between the fields and the "ü"
    // must all match. The labels are expected in English although the app was switched to another
    // language.
    EXPECT_EQ(messages[0]["body"],
              "Name :Ana Ruiz\n\nEmail :ana@example.com\n\nMessage :Der Lüfter klappert nach dem Tausch.");
    EXPECT_EQ(messages[0]["rcpt_tos"], nlohmann::json::array({"assist@fixlane.example"}));
    // With the variable unset nothing is copied. As the last step it is not reached when an ASSERT
    // above has ended the test.
    if (const char* keep = std::getenv("FIXLANE_KEEP_SHOTS"))
        std::filesystem::copy(
            work / "shots", keep,
            std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
}

}  // namespace
