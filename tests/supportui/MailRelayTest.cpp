// The content service's assistance-mail relay against a real SMTP server on loopback (aiosmtpd):
// what arrives in the mailbox, TLS and login, refusals, repeats, rate limits and bad input.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/Debug.h"
#include "service/MailRelay.h"
#include "service/MailSettings.h"
#include "service/ServiceDatabase.h"
#include "support/SmtpServer.h"
#include "support/TestSupport.h"

using testsupport::SmtpServer;

namespace {

// Runs the relay end to end: a test starts an SmtpServer, SettingsFor() turns its port into
// settings, RequestJson() builds the app's request, and Handle() answers with an HTTP-like status
// that is checked against the messages the server took. The fixture keeps one database per test,
// so a second relay in the same test sees what the first one stored. Tests about the hourly limit
// pass their own clock and move it by hand. Two tests stand outside the fixture: one loads
// settings from a file and an environment lookup, the other checks with raw sockets that a stopped
// server holds on to its port.
constexpr const char* kMailbox = "assist@fixlane.example";

// The port is read here once, and this also works before the server is started: the tests of a
// mail server that is down build their settings first and call Start() later. No login is filled
// in, so a test that needs one sets smtpUser and smtpPassword itself.
MailSettings SettingsFor(const SmtpServer& server,
                         MailSettings::Security security = MailSettings::Security::None) {
    MailSettings s;
    s.assistanceMailbox = kMailbox;
    s.smtpServer = "127.0.0.1";
    s.smtpPort = server.port();
    s.smtpSecurity = security;
    // With TLS or STARTTLS the relay has to check the test server's certificate, so it is given
    // the server's own CA file. Plain connections have nothing to check.
    if (security != MailSettings::Security::None) s.smtpCaFile = server.CaFile();
    return s;
}

// Builds the JSON the app would post. Requests count against "device-1" unless a test names
// another device, which matters as soon as a test sends more than the hourly limit.
std::string RequestJson(const std::string& requestId, const std::string& subject, const std::string& body,
                        const std::string& deviceId = "device-1") {
    return nlohmann::json{
        {"requestId", requestId}, {"deviceId", deviceId}, {"subject", subject}, {"body", body}}
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class MailRelayTest : public ::testing::Test {
protected:
    // A relay over the service database of `dir` (opened once per test, shared by its relays).
    ServiceDatabase& Db() {
        // Opened on first use, so tests that never call Db() create no file. Later calls return
        // the same object, which is how a relay built after another one finds the earlier
        // requests.
        if (!db) db = ServiceDatabase::Open(dir.path() / "service.db", nullptr);
        return *db;
    }
    // Makes a relay on the real clock and opens it. Tests that need to move the time build their
    // MailRelay directly, as this helper has no clock parameter.
    std::unique_ptr<MailRelay> Relay(MailSettings settings) {
        auto relay = std::make_unique<MailRelay>(std::move(settings), Db());
        std::string error;
        // EXPECT, not ASSERT: a fatal gtest assertion returns without a value and does not compile
        // in a function that returns one.
        EXPECT_TRUE(relay->Open(&error)) << error;
        return relay;
    }
    MailRelay::Response Post(MailRelay& relay, const std::string& body) { return relay.Handle({body}); }

    // dir is declared before db so that it is destroyed after it: the database is closed before
    // its directory goes. Relays are locals of the test body and are gone before both.
    testsupport::TempDir dir;
    std::unique_ptr<ServiceDatabase> db;
};

TEST_F(MailRelayTest, TheMailboxGetsTheRequestAsSenderRecipientAndReplyToWithTheSubjectAndBody) {
    SmtpServer smtp;
    ASSERT_TRUE(smtp.Start());
    auto relay = Relay(SettingsFor(smtp));
    const std::string body = "Name :Ana\n\nEmail :ana@example.com\n\nMessage :The fan rattles.";
    auto r = Post(*relay, RequestJson("req-0001", "Need Assistance", body));
    // Fatal, because the lines below index messages[0]. The relay's answer and the server's log
    // are printed to show which side refused.
    ASSERT_EQ(r.status, 200) << r.body << smtp.Log();

    auto messages = smtp.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages[0];
    // mail_from and rcpt_tos are the SMTP envelope, which decides the delivery; the headers below
    // are only text inside the message. The two can differ, so both are checked.
    EXPECT_EQ(m["mail_from"], kMailbox);
    EXPECT_EQ(m["rcpt_tos"], nlohmann::json::array({kMailbox}));
    EXPECT_EQ(m["headers"]["From"], kMailbox);
    EXPECT_EQ(m["headers"]["To"], kMailbox);
    EXPECT_EQ(m["headers"]["Reply-To"], kMailbox);
    EXPECT_EQ(m["headers"]["Subject"], "Need Assistance");
    EXPECT_EQ(m["headers"]["Content-Type"], "text/plain; charset=\"UTF-8\"");
    EXPECT_EQ(m["body"], body);
}

TEST_F(MailRelayTest, LineBreaksAndSmtpCommandsInTheTextCannotAddHeadersRecipientsOrMessages) {
    SmtpServer smtp;
    ASSERT_TRUE(smtp.Start());
    auto relay = Relay(SettingsFor(smtp));
    // JSON escapes these control characters, so the request parses and the subject reaches the
    // relay with them in it. The 400 is therefore an answer to the subject and not to broken JSON.
    struct Case {
        const char* label;
        std::string subject;
        int status;
    } subjects[] = {
        {"line feed", "Need Assistance\nBcc: victim@example.com", 400},
        {"carriage return", "Need Assistance\rBcc: victim@example.com", 400},
        {"CRLF", "Need Assistance\r\nBcc: victim@example.com", 400},
        {"tab", "Need\tAssistance", 400},
        {"NUL", std::string("Need\0Assistance", 16), 400},
    };
    int n = 0;
    for (const auto& c : subjects) {
        SCOPED_TRACE(c.label);
        // The counter gives each request its own id, inject-1xx to inject-5xx, so no row can be
        // answered as a repeat of an earlier one.
        EXPECT_EQ(Post(*relay, RequestJson("inject-" + std::to_string(++n) + "xx", c.subject, "hi")).status,
                  c.status);
    }
    EXPECT_TRUE(smtp.Messages().empty());

    // In the body (where the form puts the user's name and address) such text is only text.
    const std::string body =
        "Name :Eve\r\nBcc: victim@example.com\n\nEmail :eve@example.com\r\n.\r\nMAIL FROM:<x@y>\r\nRCPT "
        "TO:<victim@example.com>\r\nDATA\r\n\n\nMessage :hello\n.\n";
    auto r = Post(*relay, RequestJson("inject-body", "Need Assistance", body));
    ASSERT_EQ(r.status, 200) << r.body;
    auto messages = smtp.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["rcpt_tos"], nlohmann::json::array({kMailbox}));
    EXPECT_FALSE(messages[0]["headers"].contains("Bcc"));
    // Counts the header lines by name, so an extra header other than Bcc is noticed too. Whoever
    // adds or removes a header in the relay has to change this number.
    EXPECT_EQ(messages[0]["header_names"].size(), 9u);
    // The text mixes CRLF with bare line feeds and has lines holding a single dot, which would end
    // the message in a raw SMTP dialogue. It must come back byte for byte, so the relay may
    // neither tidy line endings nor drop a dot.
    EXPECT_EQ(messages[0]["body"], body);
}

TEST_F(MailRelayTest, NonAsciiTextAndABodyOfSeveralMegabytesArriveUnchanged) {
    SmtpServer smtp;
    ASSERT_TRUE(smtp.Start());
    auto relay = Relay(SettingsFor(smtp));
    const std::string subject = "Hilfe benötigt – ayuda urgente – 助けてください、ファンが止まりました";
    std::string big = "Name :José Müller\n\nEmail :jose@example.com\n\nMessage :";
    // size() counts bytes, not characters. The loop stops at the first length of at least 3 * 1024
    // * 1024 = 3145728 bytes, so the text ends with a whole line and no UTF-8 sequence is cut.
    while (big.size() < 3 * 1024 * 1024)
        big += "Der Lüfter dreht nicht — el ventilador no gira. 风扇不转。\n";
    ASSERT_EQ(Post(*relay, RequestJson("unicode-1", subject, big)).status, 200);
    auto messages = smtp.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["headers"]["Subject"], subject);
    EXPECT_EQ(messages[0]["body"].get<std::string>().size(), big.size());
    EXPECT_EQ(messages[0]["body"], big);
    // No line of the message is longer than SMTP allows.
    std::string raw = messages[0]["raw"];
    // Walks the message as transmitted, line by line. For "ab\ncde" the first round finds end = 2
    // and longest = 2, the second starts at 3, finds no line feed, takes end = 6 and gets longest
    // = 3; start is then 7 and the loop ends.
    std::size_t start = 0, longest = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\n', start);
        // A last line without a line feed still counts, up to the end of the text.
        if (end == std::string::npos) end = raw.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    // The measured length leaves out the line feed but includes a carriage return before it, so
    // the check is never looser than SMTP's 998 characters without CRLF. The body's own lines are
    // short; long encoded lines are what this would catch.
    EXPECT_LE(longest, 998u);
}

TEST_F(MailRelayTest, ABodyOverTheLimitIsRefusedWithoutSending) {
    SmtpServer smtp;
    ASSERT_TRUE(smtp.Start());
    MailSettings s = SettingsFor(smtp);
    s.mailMaxBodyBytes = 4096;
    auto relay = Relay(s);
    // One byte over the limit. Only the body text is measured: the request that passes below
    // carries 4096 bytes of body and is larger than that as a whole.
    auto tooLarge = Post(*relay, RequestJson("big-00001", "Need Assistance", std::string(4097, 'a')));
    EXPECT_EQ(tooLarge.status, 413);
    // The answer says the limit, so the app can send the text again in parts.
    EXPECT_EQ(nlohmann::json::parse(tooLarge.body).value("maxBodyBytes", 0), 4096);
    // Exactly the limit is still accepted, so the comparison in the relay must be "greater than".
    // The single message counted next is this one.
    EXPECT_EQ(Post(*relay, RequestJson("big-00002", "Need Assistance", std::string(4096, 'a'))).status, 200);
    EXPECT_EQ(smtp.Messages().size(), 1u);
}

TEST_F(MailRelayTest, ARepeatedRequestIsAnsweredAsSentWithoutASecondEmail) {
    SmtpServer smtp;
    ASSERT_TRUE(smtp.Start());
    auto relay = Relay(SettingsFor(smtp));
    const std::string request = RequestJson("repeat-01", "Need Assistance", "once");
    EXPECT_EQ(Post(*relay, request).status, 200);
    // The same requestId gets the same 200 as the first time, so an app that missed the answer can
    // ask again without harm. Only the mailbox count at the end shows that nothing was sent twice.
    EXPECT_EQ(Post(*relay, request).status, 200);
    // Also after a restart of the relay.
    relay.reset();
    // The new relay has none of the old one's memory; it can know the request only through the
    // database that Db() shares.
    relay = Relay(SettingsFor(smtp));
    EXPECT_EQ(Post(*relay, request).status, 200);
    EXPECT_EQ(smtp.Messages().size(), 1u);
}

TEST_F(MailRelayTest, EachDeviceMaySendOnlySoManyRequestsAnHour) {
    SmtpServer smtp;
    ASSERT_TRUE(smtp.Start());
    MailSettings s = SettingsFor(smtp);
    s.mailPerDevicePerHour = 2;
    std::int64_t now = 1'700'000'000;
    // The lambda reads now by reference, so every "now +=" below moves the relay's clock. now is
    // declared before the relay and so outlives it.
    auto relay = std::make_unique<MailRelay>(s, Db(), [&] { return now; });
    ASSERT_TRUE(relay->Open(nullptr));
    EXPECT_EQ(relay->Handle({RequestJson("rate-0001", "Need Assistance", "1", "dev-a")}).status, 200);
    now += 600;
    EXPECT_EQ(relay->Handle({RequestJson("rate-0002", "Need Assistance", "2", "dev-a")}).status, 200);
    auto limited = relay->Handle({RequestJson("rate-0003", "Need Assistance", "3", "dev-a")});
    EXPECT_EQ(limited.status, 429);
    // The limit covers a sliding hour. The first request was at 0 s and this one is at 600 s, so a
    // place is free again after 3600 - 600 = 3000 s.
    EXPECT_EQ(limited.retryAfterSeconds, 3000);
    // Another device is not held back.
    EXPECT_EQ(relay->Handle({RequestJson("rate-0004", "Need Assistance", "4", "dev-b")}).status, 200);
    // An hour after the first, the device may send again.
    now += 3001;
    // It is now 3601 s after the first request, which no longer counts, while the one at 600 s
    // still does: one of two places is taken. The id refused earlier is accepted here, so a 429
    // must not mark a request as dealt with.
    EXPECT_EQ(relay->Handle({RequestJson("rate-0003", "Need Assistance", "3", "dev-a")}).status, 200);
    EXPECT_EQ(smtp.Messages().size(), 4u);
}

// Requests a failing mail server never takes still cost the device its share: otherwise one device
// could keep the mail threads busy for ever with new requests.
TEST_F(MailRelayTest, FailedAttemptsCountTowardTheDeviceLimitButARetryOfTheSameRequestDoesNot) {
    SmtpServer smtp;  // not started: every connection is reset
    MailSettings s = SettingsFor(smtp);
    s.mailPerDevicePerHour = 2;
    std::int64_t now = 1'700'000'000;
    auto relay = std::make_unique<MailRelay>(s, Db(), [&] { return now; });
    ASSERT_TRUE(relay->Open(nullptr));
    struct Step {
        const char* requestId;
        const char* device;
        int status;
    };
    // The order matters. dev-a uses up its two places with two different ids, a third id is turned
    // away, and then the first id is tried again and gets as far as the mail server: 502, not 429.
    // A retry must be recognised before the limit is applied.
    const Step steps[] = {
        {"fail-0001", "dev-a", 502}, {"fail-0002", "dev-a", 502},
        {"fail-0003", "dev-a", 429},  // two failed attempts within the hour
        {"fail-0001", "dev-a", 502},  // the app's retry of a request it still holds
        {"fail-0004", "dev-b", 502},  // another device is not held back
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.requestId) + " from " + step.device);
        EXPECT_EQ(relay->Handle({RequestJson(step.requestId, "Need Assistance", "x", step.device)}).status,
                  step.status);
        // The steps run at 0, 60, 120, 180 and 240 s, all well inside one hour, so no attempt
        // drops out of the count and changes a result.
        now += 60;
    }
    // Once the mail server is back, the held requests go out.
    ASSERT_TRUE(smtp.Start());
    // dev-a is still at its limit, yet this id was counted at its first attempt and may pass.
    EXPECT_EQ(relay->Handle({RequestJson("fail-0002", "Need Assistance", "x", "dev-a")}).status, 200);
    // Only fail-0002 has arrived. The relay does not send fail-0001 by itself; that takes another
    // request from the app.
    EXPECT_EQ(smtp.Messages().size(), 1u);
}

TEST_F(MailRelayTest, AMailServerThatIsDownGetsTheRequestWhenTheAppSendsItAgain) {
    SmtpServer smtp;  // not started
    auto relay = Relay(SettingsFor(smtp));
    const std::string request = RequestJson("down-0001", "Need Assistance", "later");
    auto r = Post(*relay, request);
    EXPECT_EQ(r.status, 502);
    // A 502 has to carry a waiting time, from which the app can tell when to try again.
    EXPECT_GT(r.retryAfterSeconds, 0);
    ASSERT_TRUE(smtp.Start());
    // The failed attempt must not be stored as sent, or this request would be answered 200 as a
    // repeat and no mail would arrive.
    EXPECT_EQ(Post(*relay, request).status, 200);
    EXPECT_EQ(smtp.Messages().size(), 1u);
}

TEST_F(MailRelayTest, LoginOverStartTlsAndTls) {
    struct Case {
        const char* label;
        SmtpServer::Mode mode;
        MailSettings::Security security;
        std::string password;
        int status;
    } cases[] = {
        {"STARTTLS, right password", SmtpServer::Mode::StartTls, MailSettings::Security::StartTls,
         "s3cret-pass", 200},
        {"STARTTLS, wrong password", SmtpServer::Mode::StartTls, MailSettings::Security::StartTls,
         "wrong-pass", 502},
        {"TLS, right password", SmtpServer::Mode::Tls, MailSettings::Security::Tls, "s3cret-pass", 200},
        {"TLS, wrong password", SmtpServer::Mode::Tls, MailSettings::Security::Tls, "wrong-pass", 502},
        // A server that offers no STARTTLS is refused before anything is said in the clear.
        {"STARTTLS demanded, plain server", SmtpServer::Mode::Plain, MailSettings::Security::StartTls,
         "s3cret-pass", 502},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case needs a database of its own because they all use the id login-0001. With a
        // shared one, the success of the first case would make the later ones repeats: 200 for a
        // wrong password, and no mail for the right one.
        testsupport::TempDir dbDir;
        auto caseDb = ServiceDatabase::Open(dbDir.path() / "service.db", nullptr);
        // The server always expects the same login; only the password given to the relay changes.
        // The last value, false here, is the one the refused-recipient test sets to true.
        SmtpServer smtp({c.mode, "relay-user", "s3cret-pass", false});
        ASSERT_TRUE(smtp.Start());
        MailSettings s = SettingsFor(smtp, c.security);
        s.smtpUser = "relay-user";
        s.smtpPassword = c.password;
        MailRelay relay(s, *caseDb);
        ASSERT_TRUE(relay.Open(nullptr));
        // Starts after Open(), so it holds what is logged while the request is handled.
        LogCapture log;
        auto r = relay.Handle({RequestJson("login-0001", "Need Assistance", "over TLS")});
        EXPECT_EQ(r.status, c.status) << r.body << smtp.Log();
        EXPECT_EQ(smtp.Messages().size(), c.status == 200 ? 1u : 0u);
        // Neither the log nor the answer to the app may show the password, whether the login
        // worked or not. A server's error text must not be passed on with the password in it.
        EXPECT_FALSE(log.Contains(c.password));
        EXPECT_EQ(r.body.find(c.password), std::string::npos);
    }
}

TEST_F(MailRelayTest, AServerThatRefusesTheRecipientForGoodIsReportedAsRefused) {
    SmtpServer smtp({SmtpServer::Mode::Plain, "", "", true});
    ASSERT_TRUE(smtp.Start());
    auto relay = Relay(SettingsFor(smtp));
    // 422 is kept apart from the 502 of a server that is down or rejects the login: here sending
    // the same request again would not help.
    EXPECT_EQ(Post(*relay, RequestJson("refuse-01", "Need Assistance", "x")).status, 422);
    EXPECT_TRUE(smtp.Messages().empty());
}

TEST_F(MailRelayTest, MalformedRequestsAreRefusedAndAnUnconfiguredRelaySaysSo) {
    SmtpServer smtp;
    ASSERT_TRUE(smtp.Start());
    auto relay = Relay(SettingsFor(smtp));
    struct Case {
        const char* label;
        std::string body;
        int status;
    } cases[] = {
        {"not JSON", "Name :x", 400},
        {"an array", "[]", 400},
        {"no requestId", R"({"deviceId":"d","subject":"s","body":"b"})", 400},
        {"short requestId", RequestJson("abc", "Need Assistance", "b"), 400},
        {"requestId with a slash", RequestJson("abcd/efgh", "Need Assistance", "b"), 400},
        {"no device", R"({"requestId":"abcdefgh","subject":"s","body":"b"})", 400},
        {"empty subject", RequestJson("abcdefgh", "", "b"), 400},
        {"subject too long", RequestJson("abcdefgh", std::string(201, 's'), "b"), 400},
        {"body not text", R"({"requestId":"abcdefgh","deviceId":"d","subject":"s","body":5})", 400},
        {"body not UTF-8",
         "{\"requestId\":\"abcdefgh\",\"deviceId\":\"d\",\"subject\":\"s\",\"body\":\"\\udc80\"}", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Post(*relay, c.body).status, c.status);
    }
    EXPECT_TRUE(smtp.Messages().empty());

    // Settings without a mailbox or server are no error when the relay is opened. The service can
    // start without mail, and only a request gets the 503.
    MailSettings unset;
    MailRelay idle(unset, Db());
    ASSERT_TRUE(idle.Open(nullptr));
    EXPECT_EQ(idle.Handle({RequestJson("abcdefgh", "Need Assistance", "b")}).status, 503);
}

TEST(MailSettingsTest, SettingsFileAndEnvironmentWithUnsafeCombinationsRefused) {
    testsupport::TempDir dir;
    // errorPart is a piece the message must contain, mostly the name of the setting at fault, so
    // that an administrator can find it. The two rows with "none" differ only in the host: plain
    // SMTP is accepted on loopback and nowhere else.
    struct Case {
        const char* label;
        std::string file;
        std::vector<std::pair<std::string, std::string>> env;
        bool ok;
        std::string errorPart;
    } cases[] = {
        {"a complete STARTTLS relay",
         R"({"assistanceMailbox":"help@example.com","smtpServer":"mail.example.com","smtpUser":"u"})",
         {{"FIXLANE_SMTP_PASSWORD", "pw-from-env"}},
         true,
         ""},
        {"plain SMTP to another host",
         R"({"assistanceMailbox":"a@b.example","smtpServer":"mail.example.com","smtpSecurity":"none"})",
         {},
         false,
         "loopback"},
        {"plain SMTP on loopback",
         R"({"assistanceMailbox":"a@b.example","smtpServer":"127.0.0.1","smtpSecurity":"none"})",
         {},
         true,
         ""},
        {"a user without a password",
         R"({"smtpServer":"mail.example.com","smtpUser":"u"})",
         {},
         false,
         "smtpPassword"},
        {"a mailbox that carries a header",
         R"({"assistanceMailbox":"a@b.example\r\nBcc: c@d.example"})",
         {},
         false,
         "assistanceMailbox"},
        {"a display name", R"({"assistanceMailbox":"Help <a@b.example>"})", {}, false, "assistanceMailbox"},
        {"an unknown security", R"({"smtpSecurity":"ssl"})", {}, false, "smtpSecurity"},
        {"a port out of range", R"({"smtpPort":70000})", {}, false, "smtpPort"},
        {"a rate limit of 0", R"({"mailPerDevicePerHour":0})", {}, false, "mailPerDevicePerHour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::WriteFile(dir.path() / "service.json", c.file);
        // Takes the place of the process environment, so no real variable can affect a row. Like
        // getenv it returns null for a name that is not set.
        auto env = [&](const char* name) -> const char* {
            // The pairs are bound by reference on purpose: the returned pointer points into c.env
            // and stays valid during Load(). With copies it would dangle as soon as the lambda
            // returned.
            for (const auto& [k, v] : c.env)
                if (k == name) return v.c_str();
            return nullptr;
        };
        std::string error;
        auto s = MailSettings::Load((dir.path() / "service.json").string(), env, &error);
        EXPECT_EQ(s.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        }
        if (s && !c.env.empty()) {
            EXPECT_EQ(s->smtpPassword, "pw-from-env");
        }
        // Checked for accepted and refused rows alike: a password from the environment must not
        // turn up in an error text.
        EXPECT_EQ(error.find("pw-from-env"), std::string::npos);
    }
}

}  // namespace

// A test that stops the mail server and starts it again must find it at the same port, and in
// between the port must neither hang a client nor be free for another test to take.
TEST(SmtpServerTest, AStoppedServerKeepsItsPortAndResetsConnections) {
    SmtpServer smtp;
    ASSERT_TRUE(smtp.Start());
    const int port = smtp.port();
    smtp.Stop();

    int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    // The bind must fail, because the stopped server still occupies the port.
    EXPECT_NE(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0)
        << "the port was free to take";
    ::close(other);

    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The connection itself succeeds, since the port still has a listener behind it. What happens
    // to it afterwards is the point of the next checks.
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    pollfd p{client, POLLIN, 0};
    // poll() also wakes for a closed or reset connection, not just for data. A result of 0 would
    // mean that five seconds passed with nothing happening.
    EXPECT_EQ(::poll(&p, 1, 5000), 1) << "a connection to the stopped server hung";
    char byte;
    // 0 is an orderly close and -1 a reset; both are fine. A positive result would mean the server
    // still sent something, such as its greeting.
    EXPECT_LE(::recv(client, &byte, 1, 0), 0);
    ::close(client);

    ASSERT_TRUE(smtp.Start());
    EXPECT_EQ(smtp.port(), port);
    testsupport::TempDir dir;
    auto db = ServiceDatabase::Open(dir.path() / "service.db", nullptr);
    ASSERT_TRUE(db);
    // A full request through the relay shows that the restarted server takes mail again and does
    // not merely listen.
    MailRelay relay(SettingsFor(smtp), *db);
    ASSERT_TRUE(relay.Open(nullptr));
    EXPECT_EQ(relay.Handle({RequestJson("restart-0001", "Need Assistance", "again")}).status, 200);
    EXPECT_EQ(smtp.Messages().size(), 1u);
}
