// The service with a mail server that takes connections and never says a word: assistance mail
// waits on its own threads, so analytics commits go on as quickly as ever, and requests past the
// mail queue are turned away at once instead of piling up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "RawHttpClient.h"
#include "support/ServiceFixture.h"
#include "support/SmtpServer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::ServiceFixture;
using testsupport::SmtpServer;

struct Answer {
    int status = 0;  // 0: none came
    Clock::duration took{};
};

Answer Post(int port, const std::string& path, const std::string& body) {
    const auto start = Clock::now();
    RawHttpClient c;
    if (!c.Connect(port)) return {};
    c.Send("POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body);
    auto r = c.Read(30s);
    return {r ? r->status : 0, Clock::now() - start};
}

TEST(MailIsolationTest, AnalyticsStaysQuickWhileTheMailServerNeverGreets) {
    SmtpServer::Options silent;
    silent.neverGreets = true;
    SmtpServer smtp(silent);
    ASSERT_TRUE(smtp.Start());
    ServiceFixture::Options o;
    o.extraEnv = {"FIXLANE_ASSISTANCE_MAILBOX=help@fixlane.example", "FIXLANE_SMTP_SERVER=127.0.0.1",
                  "FIXLANE_SMTP_PORT=" + std::to_string(smtp.port()), "FIXLANE_SMTP_SECURITY=none"};
    o.extraSettings = R"("smtpTimeoutSeconds": 2, "mailThreads": 2, "mailQueue": 2)";
    ServiceFixture service(o);
    ASSERT_TRUE(service.ok()) << service.error();

    // Six requests at once, from six devices: two are sent, two wait, two are turned away.
    std::vector<Answer> mail(6);
    std::vector<std::thread> senders;
    for (std::size_t i = 0; i < mail.size(); ++i) {
        senders.emplace_back([&, i] {
            const std::string n = std::to_string(i);
            mail[i] = Post(service.port(), "/support/assistance",
                           R"({"requestId":"stall-000)" + n + R"(","deviceId":"dev-)" + n +
                               R"(","subject":"Need Assistance","body":"hello"})");
        });
    }
    std::this_thread::sleep_for(300ms);

    // Meanwhile every analytics batch is committed and acknowledged promptly (the bound is generous
    // for a loaded machine; a shared pool held them for the mail server's whole time-out).
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("batch " + std::to_string(i));
        const std::string batch =
            R"({"batchId":"iso-)" + std::to_string(i) +
            R"(","events":[{"name":"ServiceTag","timestamp":1700000000000,"parameters":{}}]})";
        Answer a = Post(service.port(), "/analytics/events", batch);
        EXPECT_EQ(a.status, 200);
        EXPECT_LT(a.took, 1500ms);
    }
    for (auto& t : senders) t.join();

    int busy = 0, notDelivered = 0;
    for (const auto& a : mail) {
        if (a.status == 503) {
            ++busy;
            EXPECT_LT(a.took, 1500ms) << "a request past the queue was not turned away at once";
        }
        if (a.status == 502) ++notDelivered;
    }
    EXPECT_EQ(busy, 2);
    EXPECT_EQ(notDelivered, 4);
}

}  // namespace
