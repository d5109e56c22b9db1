// The assistance form and the e-mail client in the real main scene, through the content service's
// relay to a real SMTP server on loopback: what is sent, when submit is possible, and that no
// request is lost or mailed twice when the relay or the mail server is down.

#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RelayServer.h"
#include "SupportAppTest.h"
#include "app/AppStartup.h"
#include "app/PanelManager_Main.h"
#include "app/UIManager_Main.h"
#include "core/Debug.h"
#include "kit/ConstantVariable.h"
#include "storage/PlayerPrefs.h"
#include "storage/Settings.h"
#include "support/AppClassState.h"
#include "support/CloudEmailConfig.h"
#include "support/FAQAssistantPanelUI.h"
#include "support/SmtpServer.h"
#include "support/SupportSettings.h"
#include "ui/Button.h"
#include "ui/Image.h"

using namespace supportui;
using testsupport::SmtpServer;

namespace {

// Sender and recipient alike: the tests expect this address as envelope sender, as the one
// recipient and as Reply-To, so whatever the user types as an e-mail address must show up in the
// body alone.
constexpr const char* kMailbox = "assist@fixlane.example";

// The port is read from the server at the moment of the call, so the callers here start the server
// first. The relay keeps that number afterwards, even while the server is stopped.
MailSettings RelaySettings(const SmtpServer& smtp) {
    MailSettings s;
    s.assistanceMailbox = kMailbox;
    s.smtpServer = "127.0.0.1";
    s.smtpPort = smtp.port();
    s.smtpSecurity = MailSettings::Security::None;
    return s;
}

class AssistanceTest : public SupportAppTest {
protected:
    // Leaves the mail server running and the relay built but not started, so each test decides
    // whether the app meets a live relay or a dead one. The request URL and the accepted terms are
    // stored before any test starts the app.
    void SetUp() override {
        SupportAppTest::SetUp();
        // An ASSERT that fails inside the base SetUp returns from that function alone; without
        // this check the rest would run on a half-built fixture.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(smtp.Start());
        relay = std::make_unique<RelayServer>(RelaySettings(smtp));
        // The relay's URL is already usable although nothing is serving it yet. The tests of a
        // relay that is down rely on that: they send to this address first and call Start on the
        // relay later.
        Settings::Set(SupportSettings::kAssistanceRequestUrl, relay->Url());
        PlayerPrefs::SetString(ConstantVariable::TermsConditionViewedStatus, "true");
    }
    // The base fixture goes first, so the relay object still exists while the app side is being
    // taken down.
    void TearDown() override {
        SupportAppTest::TearDown();
        relay.reset();
    }
    // Starts the app and walks the user's way to the form: home screen, menu, the assistance
    // section of the help page, then its button. The form must end up as the one panel shown.
    void OpenForm() {
        StartAndWaitFor(MainPanelEnum::HomeScreenPanel);
        OpenMenu();
        ASSERT_TRUE(driver->Click(kMenuEntries + "NeedAssistance_But"));
        ASSERT_TRUE(driver->Click(kFaqBars + "Bar_1/Content/AssistantBut"));
        ASSERT_EQ(ShownPanels(), std::vector<std::string>{"FAQAssistantPanel"});
    }
    FAQAssistantPanelUI& form() { return *UIManager_Main::Instance->fAQAssistantPanelUIRef; }
    // Returns whether the submit button can be pressed and checks on the way that the images in
    // imgObjLists have the matching colour. A wrong colour is reported as a failure but does not
    // change the returned value.
    bool SubmitReady() {
        const bool interactable = form().submitBut->interactable;
        for (const auto& img : form().imgObjLists)
            EXPECT_EQ(img->color, interactable ? form().highlightColor : form().normalColor);
        return interactable;
    }
    // Types through the driver into the input fields, as a user would, and stops at the first
    // field that does not take its text, with the driver's message in the failure.
    void Fill(const std::string& name, const std::string& email, const std::string& message) {
        for (auto [field, text] : {std::pair{"nameInputField", name},
                                   {"emailInputField", email},
                                   {"contentInputField", message}}) {
            auto typed = driver->Type(kForm + "/Body/Viewport/Content/" + field, text, true);
            ASSERT_TRUE(typed) << typed.message;
        }
    }
    // As the app would start again over the same data directory.
    void RestartApp() {
        // The driver and the web client were built on the engine by reference, so they have to go
        // before it.
        driver.reset();
        web.reset();
        engine.reset();
        // Class-level state belongs to the process and not to the engine object, so it is reset on
        // its own before the second run. Nothing here touches the stored data, which is what the
        // restart is meant to find again.
        testsupport::ResetAppClassState();
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        web = std::make_unique<WebClient>(*engine);
        driver = std::make_unique<Driver>(*engine);
        StartAndWaitFor(MainPanelEnum::HomeScreenPanel);
    }

    // Declared before the relay and therefore destroyed after it.
    SmtpServer smtp;
    std::unique_ptr<RelayServer> relay;
};

TEST_F(AssistanceTest, SubmitIsPossibleOnlyWithAMessageAndAnEmailAddress) {
    // With the relay running, the zero count at the end means that the app sent nothing, not
    // merely that nobody was listening.
    relay->Start();
    OpenForm();
    EXPECT_FALSE(SubmitReady());
    // Submit depends on two fields, both non-empty: the fourth case is ready without a name, while
    // the first has name and address but no message and is not.
    struct Case {
        std::string name, email, message;
        bool ready;
    } cases[] = {
        {"Ana", "ana@example.com", "", false},
        {"Ana", "", "The fan rattles.", false},
        {"", "", "", false},
        {"", "ana@example.com", "The fan rattles.", true},
        {"Ana", "not an address", "x", true},  // the address needs no particular form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + "|" + c.email + "|" + c.message);
        // Switching to the panel counts as a new showing even though the form is already open, so
        // no case inherits the text of the one before.
        PanelManager_Main::Instance->SwitchPanels(MainPanelEnum::FAQAssistantPanel);
        EXPECT_FALSE(SubmitReady());  // emptied on every showing
        EXPECT_EQ(form().emailInputField->text(), "");
        Fill(c.name, c.email, c.message);
        EXPECT_EQ(SubmitReady(), c.ready);
        // The click is tried in the cases that are not ready too: the driver must fail to press
        // the button there, which checks the behaviour as well as the flag.
        EXPECT_EQ(bool(driver->Click(kForm + "/Body/Viewport/Content/submitBut")), c.ready);
        // A ready case has opened the confirmation. It is answered with "No", so the popup is gone
        // before the next case and no request leaves.
        if (c.ready) {
            ASSERT_TRUE(driver->Click(kPopup + "/Card/Buttons/SecondButton"));
        }
    }
    EXPECT_EQ(relay->requests(), 0);
}

TEST_F(AssistanceTest, TheConfirmedRequestArrivesWithTheSubjectAndTheBodyExactly) {
    relay->Start();
    OpenForm();
    Fill("José Müller", "jose@example.com", "Der Lüfter macht Geräusche — ¿qué hago?");
    ASSERT_TRUE(driver->Click(kForm + "/Body/Viewport/Content/submitBut"));
    EXPECT_EQ(TextAt(kPopup + "/Card/Header"), "Confirm Submission");
    EXPECT_EQ(TextAt(kPopup + "/Card/Message"),
              "Please confirm to submit the feedback for technical assistance.");
    EXPECT_EQ(TextAt(kPopup + "/Card/Buttons/FirstButton/Label"), "Yes");
    EXPECT_EQ(TextAt(kPopup + "/Card/Buttons/SecondButton/Label"), "No");

    // "No": nothing is sent and the form is as it was.
    ASSERT_TRUE(driver->Click(kPopup + "/Card/Buttons/SecondButton"));
    EXPECT_FALSE(driver->IsShown(kPopup));
    // The condition never holds, so RunUntil uses up its whole limit of 30. That gives a request
    // sent by mistake the time to reach the relay before the count is read.
    RunUntil([] { return false; }, 30);
    EXPECT_EQ(relay->requests(), 0);
    EXPECT_EQ(form().nameInputField->text(), "José Müller");

    ASSERT_TRUE(driver->Click(kForm + "/Body/Viewport/Content/submitBut"));
    ASSERT_TRUE(driver->Click(kPopup + "/Card/Buttons/FirstButton"));
    ASSERT_TRUE(RunUntil([&] { return smtp.Messages().size() == 1; })) << smtp.Log();
    auto m = smtp.Messages()[0];
    EXPECT_EQ(m["headers"]["Subject"], "Need Assistance");
    // The body is compared as a whole, with its blank lines and its characters outside ASCII, so a
    // changed separator or a wrong encoding on the way through app, relay and mail server fails
    // here.
    EXPECT_EQ(
        m["body"],
        "Name :José Müller\n\nEmail :jose@example.com\n\nMessage :Der Lüfter macht Geräusche — ¿qué hago?");
    EXPECT_EQ(m["mail_from"], kMailbox);
    EXPECT_EQ(m["rcpt_tos"], nlohmann::json::array({kMailbox}));
    EXPECT_EQ(m["headers"]["Reply-To"], kMailbox);
    // The form keeps its text after a send, and the request has left the device's outbox.
    EXPECT_EQ(form().contentInputField->text(), "Der Lüfter macht Geräusche — ¿qué hago?");
    // The mail can arrive before the app has handled the relay's answer, and the request stays
    // queued until then. The count is therefore waited for and not read at once.
    EXPECT_TRUE(RunUntil([] { return CloudEmailConfig::Instance()->QueuedRequests() == 0; }));
}

// In a mail header a line break ends the line, so typed text that got into one could add a
// recipient. The test puts such text into both fields and expects the recipients and headers
// unchanged and the text intact in the body.
TEST_F(AssistanceTest, LineBreaksInTheNameOrAddressStayInTheBody) {
    relay->Start();
    OpenForm();
    form().nameInputField->SetText("Eve\r\nBcc: victim@example.com");
    form().emailInputField->SetText("eve@example.com\nTo: other@example.com");
    form().contentInputField->SetText("hello");
    // The texts were set directly, without typing, so the end-of-edit handler is called by hand.
    // The next call goes straight to the form's submit method and skips the button and its popup.
    form().ValidationInputField_OnEndEdit();
    form().AssistantOk_But();
    ASSERT_TRUE(RunUntil([&] { return smtp.Messages().size() == 1; })) << smtp.Log();
    auto m = smtp.Messages()[0];
    EXPECT_EQ(m["rcpt_tos"], nlohmann::json::array({kMailbox}));
    EXPECT_FALSE(m["headers"].contains("Bcc"));
    EXPECT_EQ(m["headers"]["To"], kMailbox);
    EXPECT_EQ(m["body"],
              "Name :Eve\r\nBcc: victim@example.com\n\nEmail :eve@example.com\nTo: "
              "other@example.com\n\nMessage :hello");
}

// The relay is not started at first, so the first attempt fails to connect. The completion then
// reports false while the request stays queued: false means not mailed yet, not lost.
TEST_F(AssistanceTest, ARequestMadeWhileTheRelayIsDownIsMailedOnceWhenItComesBack) {
    OpenForm();
    std::vector<bool> results;
    CloudEmailConfig::Instance()->SendEmail("Need Assistance",
                                            "Name :\n\nEmail :a@b.example\n\nMessage :later",
                                            [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(CloudEmailConfig::Instance()->QueuedRequests(), 1u);

    relay->Start();
    // The outbox is tried again after its back-off.
    Seconds(31);
    ASSERT_TRUE(RunUntil([&] { return smtp.Messages().size() == 1; })) << smtp.Log();
    EXPECT_TRUE(RunUntil([] { return CloudEmailConfig::Instance()->QueuedRequests() == 0; }));
    EXPECT_EQ(results.size(), 1u);  // the completion ran once, for the first attempt
    // Goes on well past the 31 seconds that were enough for the retry, so a request sent a second
    // time would show up as a second message.
    Seconds(120);
    EXPECT_EQ(smtp.Messages().size(), 1u);
}

// The request is sent once, before the restart, and never again by the test. The mail that arrives
// can therefore only come from what the first run stored.
TEST_F(AssistanceTest, AQueuedRequestIsSentWhenTheAppStartsAgain) {
    OpenForm();
    CloudEmailConfig::Instance()->SendEmail("Need Assistance",
                                            "Name :\n\nEmail :a@b.example\n\nMessage :kept", nullptr);
    // There is no completion to wait for, so the app simply runs for the full limit before the
    // queue is checked.
    RunUntil([] { return false; }, 60);
    ASSERT_EQ(CloudEmailConfig::Instance()->QueuedRequests(), 1u);

    // Started only now, so the first run had no chance to deliver the request itself.
    relay->Start();
    RestartApp();
    ASSERT_TRUE(RunUntil([&] { return smtp.Messages().size() == 1; })) << smtp.Log();
    EXPECT_EQ(smtp.Messages()[0]["body"], "Name :\n\nEmail :a@b.example\n\nMessage :kept");
}

// Here the relay can be reached and the mail server cannot. An answer from the relay alone must
// not count as success: the completion is false and the request stays queued.
TEST_F(AssistanceTest, TheCompletionIsTrueOnlyOnceTheMailServerHasTheMessage) {
    relay->Start();
    smtp.Stop();  // the relay answers, the mail server does not
    OpenForm();
    std::vector<bool> results;
    CloudEmailConfig::Instance()->SendEmail("Need Assistance", "first",
                                            [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(CloudEmailConfig::Instance()->QueuedRequests(), 1u);

    // The relay still holds the port it was given in SetUp, so the restarted server has to be
    // found under the same number.
    ASSERT_TRUE(smtp.Start());
    CloudEmailConfig::Instance()->SendEmail("Need Assistance", "second",
                                            [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(RunUntil([&] { return results.size() == 2; }));
    // Two entries for two requests: the completion of "first" is not run again when that request
    // is finally mailed along with "second".
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    ASSERT_TRUE(RunUntil([&] { return smtp.Messages().size() == 2; }));
    EXPECT_EQ(smtp.Messages()[0]["body"], "first");  // oldest first
    EXPECT_EQ(smtp.Messages()[1]["body"], "second");
}

// Complements the test with the stopped mail server. The completion is false in both, but here the
// queue is empty afterwards, since trying again would not help; the log line with HTTP 422 is what
// remains of the request.
TEST_F(AssistanceTest, ARequestTheMailServerRefusesForGoodLeavesTheOutboxWithAnErrorLine) {
    SmtpServer refusing({SmtpServer::Mode::Plain, "", "", true});
    ASSERT_TRUE(refusing.Start());
    relay = std::make_unique<RelayServer>(RelaySettings(refusing));
    relay->Start();
    // The new relay replaces the one from SetUp and has a URL of its own, so the setting has to be
    // written again.
    Settings::Set(SupportSettings::kAssistanceRequestUrl, relay->Url());
    OpenForm();
    LogCapture log;
    std::vector<bool> results;
    CloudEmailConfig::Instance()->SendEmail("Need Assistance", "x", [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(CloudEmailConfig::Instance()->QueuedRequests(), 0u);
    EXPECT_TRUE(log.Contains("refused for good (HTTP 422)"));
}

// Lowers the relay's body limit to 1024 bytes so that a moderate text has to be split, then puts
// the parts together again and compares them with the original.
TEST_F(AssistanceTest, ARequestTooLargeForTheRelayIsMailedInPartsThatFit) {
    MailSettings small = RelaySettings(smtp);
    small.mailMaxBodyBytes = 1024;
    relay = std::make_unique<RelayServer>(small);
    relay->Start();
    Settings::Set(SupportSettings::kAssistanceRequestUrl, relay->Url());
    OpenForm();
    // One repeat is 15 bytes: 8 for the word and its space, 3 for the fraction and its space, 4
    // for the dash and its space. The loop thus stops after 200 repeats, at exactly 3000 bytes.
    std::string body;
    while (body.size() < 3000) body += "Lüfter ½ — ";  // characters of two and three bytes
    std::vector<bool> results;
    CloudEmailConfig::Instance()->SendEmail("Need Assistance", body, [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
    // One completion stands for the whole request, however many parts it was mailed in.
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(CloudEmailConfig::Instance()->QueuedRequests(), 0u);
    const auto messages = smtp.Messages();
    // Three parts of 1024 could hold 3072 bytes, yet four are expected: on average a part carries
    // 750 bytes of text, well below the limit.
    ASSERT_EQ(messages.size(), 4u);
    std::string joined;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i]["headers"]["Subject"], "Need Assistance (part " + std::to_string(i + 1) +
                                                         " of " + std::to_string(messages.size()) + ")");
        joined += messages[i]["body"].get<std::string>();
    }
    // The parts are joined with nothing between them, so none may add a separator, lose text or
    // repeat it, and they must arrive in order.
    EXPECT_EQ(joined, body);
}

// Something in front of the relay (a proxy, a server with a smaller body limit) that answers 400
// or 413 says nothing about the request itself: it is kept, and the requests behind it still go.
TEST_F(AssistanceTest, A400Or413FromInFrontOfTheRelayKeepsTheRequest) {
    struct Case {
        int status;
        const char* text;
    };
    const Case cases[] = {{413, "request body too large"}, {400, "malformed request"}};
    OpenForm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        httplib::Server front;
        front.Post("/support/assistance", [&](const httplib::Request& req, httplib::Response& res) {
            // Tells the two requests apart by size: the one with 3000 characters is over the
            // threshold and gets the error, the one with "short" passes.
            if (req.body.size() > 2000) {
                res.status = c.status;
                res.set_content(c.text, "text/plain");
                return;
            }
            res.status = 200;
            res.set_content(R"({"status":"sent","message":"ok"})", "application/json");
        });
        // Binding before the thread starts makes the port known in time for the setting below.
        const int port = front.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        std::thread serving([&] { front.listen_after_bind(); });
        Settings::Set(SupportSettings::kAssistanceRequestUrl,
                      "http://127.0.0.1:" + std::to_string(port) + "/support/assistance");
        LogCapture log;
        std::vector<bool> results;
        CloudEmailConfig::Instance()->SendEmail("Need Assistance", std::string(3000, 'x'),
                                                [&](bool ok) { results.push_back(ok); });
        CloudEmailConfig::Instance()->SendEmail("Need Assistance", "short",
                                                [&](bool ok) { results.push_back(ok); });
        // The result is kept and asserted only after the join. An ASSERT that returned at this
        // point would destroy a thread still joinable, which ends the whole test program.
        const bool answered = RunUntil([&] { return results.size() == 2; });
        front.stop();
        serving.join();
        ASSERT_TRUE(answered);
        // The large request fails first and the small one behind it still succeeds, so a kept
        // request does not block the queue.
        EXPECT_EQ(results, (std::vector<bool>{false, true}));
        EXPECT_EQ(CloudEmailConfig::Instance()->QueuedRequests(), 1u);
        EXPECT_TRUE(log.Contains("Assistance request kept: HTTP " + std::to_string(c.status)));
        EXPECT_FALSE(log.Contains("refused for good"));
        // Through the relay itself, the kept request is mailed after all.
        relay->Start();
        Settings::Set(SupportSettings::kAssistanceRequestUrl, relay->Url());
        // A new request makes the app go through its queue, so the kept one is mailed without
        // waiting for a back-off.
        CloudEmailConfig::Instance()->SendEmail("Need Assistance", "later", nullptr);
        ASSERT_TRUE(RunUntil([] { return CloudEmailConfig::Instance()->QueuedRequests() == 0; }));
        relay->Stop();
    }
    const auto messages = smtp.Messages();
    // Two messages per round: the kept large request and then "later". "short" was answered by the
    // server in front and never reached the mail server.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0]["body"], std::string(3000, 'x'));
}

// Replaces the test relay by the real service process, which gets the mailbox and the mail server
// through its environment, and follows a request from the form to the mail.
TEST_F(AssistanceTest, TheContentServiceItselfRelaysTheRequestToTheMailbox) {
    testsupport::ServiceFixture::Options options;
    options.extraEnv = {"FIXLANE_ASSISTANCE_MAILBOX=" + std::string(kMailbox),
                        "FIXLANE_SMTP_SERVER=127.0.0.1", "FIXLANE_SMTP_PORT=" + std::to_string(smtp.port()),
                        "FIXLANE_SMTP_SECURITY=none"};
    testsupport::ServiceFixture relaying(options);
    ASSERT_TRUE(relaying.ok()) << relaying.error();
    Settings::Set(SupportSettings::kAssistanceRequestUrl, relaying.BaseUrl() + "support/assistance");
    OpenForm();
    Fill("Ana", "ana@example.com", "The fan rattles after the swap.");
    ASSERT_TRUE(driver->Click(kForm + "/Body/Viewport/Content/submitBut"));
    ASSERT_TRUE(driver->Click(kPopup + "/Card/Buttons/FirstButton"));
    ASSERT_TRUE(RunUntil([&] { return smtp.Messages().size() == 1; })) << relaying.Log();
    EXPECT_EQ(smtp.Messages()[0]["body"],
              "Name :Ana\n\nEmail :ana@example.com\n\nMessage :The fan rattles after the swap.");
    EXPECT_TRUE(RunUntil([] { return CloudEmailConfig::Instance()->QueuedRequests() == 0; }));
    // The service's own log must show the route answering 200, so the mail is known to have come
    // through it.
    EXPECT_NE(relaying.Log().find("POST /support/assistance 200"), std::string::npos) << relaying.Log();
}

}  // namespace
