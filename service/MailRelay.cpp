/*
 * Accepts an assistance request as JSON over HTTP, mails it, and keeps a database ledger so a
 * repeated request is not normally mailed twice. A request is validated first, then claimed as a
 * 'sending' row in one transaction that also applies the hourly limits. It is mailed after that
 * transaction ends, and a second one marks the row 'sent' or 'failed'. The row's state decides
 * what a repeat of the same request ID gets: a finished answer, a wait, or a new attempt. The
 * ledger table must exist before requests are handled.
 */
#include "service/MailRelay.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/Debug.h"
#include "service/HttpServer.h"
#include "service/ServiceDatabase.h"

namespace {

using Json = nlohmann::json;

// The length is checked first, so the loop runs over at most max characters. The cast matters
// because std::isalnum is undefined for negative values, which bytes from 0x80 up have where char
// is signed.
bool IsToken(const std::string& s, std::size_t min, std::size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// Decodes each sequence to its code point, since the bit patterns alone do not prove it valid. For
// example C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is accepted as two bytes. An
// empty string passes.
bool IsUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is rejected here, before the loop below would
        // read past it.
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects a code point written in more bytes than it needs, one above 0x10FFFF, and the
        // surrogate range. C0 AF, for example, has valid bit patterns but decodes to 0x2F, which
        // fits in one byte.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

constexpr std::int64_t kHour = 3600;
// Seconds after which a 'sending' row counts as abandoned, so that a sender that died does not
// block its request for good.
constexpr std::int64_t kStaleSending = 600;

}  // namespace

// sender_ is built from the member settings_, because the parameter has been moved from by then.
// Members initialise in declaration order, so the class must declare settings_ before sender_.
MailRelay::MailRelay(MailSettings settings, ServiceDatabase& database, Clock clock)
    : settings_(std::move(settings)), sender_(settings_), database_(database), clock_(std::move(clock)) {}

// Whole seconds since 1970, from the injected clock when one is set. An injected clock must use
// the same unit, since the limits compare its values with ledger times and kHour.
std::int64_t MailRelay::Now() const {
    if (clock_) return clock_();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The primary key on request_id is what the claim's ON CONFLICT relies on, and the two indexes
// serve the per-device and relay-wide hourly counts. PostgreSQL needs BIGINT for 64-bit times,
// while SQLite's INTEGER already holds them.
bool MailRelay::Open(std::string* error) {
    return database_.EnsureSchema(
        "assistance_mail", 1,
        {.sqlite = "CREATE TABLE assistance_mail (request_id TEXT PRIMARY KEY, device_id TEXT NOT NULL,"
                   " state TEXT NOT NULL, started_at INTEGER NOT NULL, sent_at INTEGER);"
                   "CREATE INDEX assistance_mail_device ON assistance_mail (device_id, started_at);"
                   "CREATE INDEX assistance_mail_started ON assistance_mail (started_at);",
         .postgres = "CREATE TABLE assistance_mail (request_id TEXT PRIMARY KEY, device_id TEXT NOT NULL,"
                     " state TEXT NOT NULL, started_at BIGINT NOT NULL, sent_at BIGINT);"
                     "CREATE INDEX assistance_mail_device ON assistance_mail (device_id, started_at);"
                     "CREATE INDEX assistance_mail_started ON assistance_mail (started_at);"},
        error);
}

void MailRelay::AddRoutes(HttpServer& server) {
    HttpServer::RouteOptions options;
    options.blocking = true;
    // A mail server that stalls holds these threads only, never those of the analytics commits.
    server.AddWorkerPool("mail", settings_.mailThreads, settings_.mailQueue);
    options.pool = "mail";
    // JSON may spell each byte of text as a six-character escape.
    options.maxBodyBytes = settings_.mailMaxBodyBytes * 6 + 64 * 1024;
    // The handler captures this, so the relay must outlive the server's use of the route.
    server.AddRoute(
        "POST", "/support/assistance",
        [this](const HttpRequest& request) {
            // Only the body is passed on, so the device is identified by the JSON's deviceId and
            // not by the connection.
            Response answer = Handle({request.body});
            HttpResponse response = HttpResponse::Content(answer.status, answer.body, "application/json");
            if (answer.retryAfterSeconds > 0)
                response.SetHeader("Retry-After", std::to_string(answer.retryAfterSeconds));
            return response;
        },
        options);
}

// Builds the JSON body and carries the wait separately for the header. A retryAfter of 0 means no
// advice to retry, and then neither the body nor the header mentions it.
MailRelay::Response MailRelay::Answer(int status, const std::string& state, const std::string& message,
                                      int retryAfter) const {
    Response r;
    r.status = status;
    Json body{{"status", state}, {"message", message}};
    // Also in the body, for clients that cannot read response headers.
    if (retryAfter > 0) body["retryAfter"] = retryAfter;
    r.body = body.dump();
    r.retryAfterSeconds = retryAfter;
    return r;
}

MailRelay::Response MailRelay::TooLarge(const std::string& message) const {
    Response r = Answer(413, "too large", message);
    // What a client needs to send the text again in parts that fit.
    Json body = Json::parse(r.body);
    // This is the limit on the decoded body text, not on the raw request, even when the raw size
    // was what failed.
    body["maxBodyBytes"] = settings_.mailMaxBodyBytes;
    r.body = body.dump();
    return r;
}

MailRelay::Response MailRelay::Handle(const Request& request) {
    // The same bound as the route's, so it also holds for a caller that does not come through the
    // route. With mailMaxBodyBytes at 1000 it is 6000 + 65536 = 71536 bytes.
    if (request.body.size() > settings_.mailMaxBodyBytes * 6 + 64 * 1024)
        return TooLarge("the request is larger than the relay accepts");
    // With exceptions turned off, a syntax error yields a discarded value instead of a throw.
    auto j = Json::parse(request.body, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return Answer(400, "malformed", "the request is not a JSON object");
    // Returns a pointer into j, or null when the key is missing or not a string, so j must stay
    // alive and unchanged while the pointers are in use.
    auto text = [&](const char* key) -> const std::string* {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const std::string* requestId = text("requestId");
    const std::string* deviceId = text("deviceId");
    const std::string* subject = text("subject");
    const std::string* body = text("body");
    if (!requestId || !IsToken(*requestId, 8, 64))
        return Answer(400, "malformed", "requestId must be 8 to 64 letters, digits, '-' or '_'");
    if (!deviceId || !IsToken(*deviceId, 1, 64))
        return Answer(400, "malformed", "deviceId must be 1 to 64 letters, digits, '-' or '_'");
    if (!subject || subject->empty() || subject->size() > 200)
        return Answer(400, "malformed", "subject must be text of 1 to 200 bytes");
    // Compared as unsigned, bytes of multi-byte characters pass this test; as negative chars they
    // would count as below 0x20.
    for (char c : *subject)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return Answer(400, "malformed", "subject must be one line without control characters");
    if (!body) return Answer(400, "malformed", "body must be text");
    if (body->size() > settings_.mailMaxBodyBytes)
        return TooLarge("body is larger than " + std::to_string(settings_.mailMaxBodyBytes) + " bytes");
    if (!IsUtf8(*subject) || !IsUtf8(*body))
        return Answer(400, "malformed", "subject and body must be UTF-8");
    // Checked before the ledger is touched, so an unconfigured relay records no attempt and uses
    // up no limit.
    if (!settings_.configured()) return Answer(503, "not configured", "assistance mail is not configured");

    // One reading serves the stale test, both hourly windows and the claim, so they agree on the
    // same moment.
    const std::int64_t now = Now();
    // Set when the transaction decides on an answer without sending. The lambda then still returns
    // true, because false is kept for a ledger failure.
    std::optional<Response> early;
    std::string dbError;
    const bool claimed = database_.Transaction(
        [&](ServiceDatabase::Session& db) {
            // Replicas sharing the ledger count and claim one at a time, so together they keep
            // the limits exactly (a single SQLite file serialises its writers anyway).
            if (!db.LockForTransaction("assistance_mail claims")) return false;
            auto find = db.Prepare("SELECT state, started_at FROM assistance_mail WHERE request_id = ?");
            find.Bind(1, *requestId);
            if (find.Next()) {
                if (find.Text(0) == "sent") {
                    early = Answer(200, "sent", "this request was sent before");
                    return true;
                }
                // The exact opposite of the claim's stale test. At now = 10000, a row started at
                // 9401 gets 409, and one started at 9400 may be claimed again.
                if (find.Text(0) == "sending" && find.Int(1) > now - kStaleSending) {
                    early = Answer(409, "in progress", "this request is being sent", 30);
                    return true;
                }
            } else if (find.failed()) {
                return false;
            }
            // Counts this device's other requests of the past hour in whatever state. Leaving out
            // the request itself keeps a retry from being blocked by its own earlier row.
            auto mine = db.Prepare(
                "SELECT COUNT(*), MIN(started_at) FROM assistance_mail WHERE device_id = ? AND started_at > ?"
                " AND request_id <> ?");
            mine.Bind(1, *deviceId).Bind(2, now - kHour).Bind(3, *requestId);
            // An aggregate query returns one row even when nothing matches, so no row here means
            // the query failed.
            if (!mine.Next()) return false;
            if (mine.Int(0) >= settings_.mailPerDevicePerHour) {
                // The wait lasts until the oldest counted row leaves the window. At now = 10000
                // with the oldest at 7000, it is 7000 + 3600 - 10000 = 600 seconds.
                int wait = static_cast<int>(std::max<std::int64_t>(1, mine.Int(1) + kHour - now));
                early = Answer(429, "rate limited",
                               "this device has sent its assistance requests for this hour", wait);
                return true;
            }
            // The same rolling hour over all devices, reached only when the device is within its
            // own limit.
            auto all = db.Prepare(
                "SELECT COUNT(*), MIN(started_at) FROM assistance_mail WHERE started_at > ? AND request_id "
                "<> ?");
            all.Bind(1, now - kHour).Bind(2, *requestId);
            if (!all.Next()) return false;
            if (all.Int(0) >= settings_.mailPerHour) {
                int wait = static_cast<int>(std::max<std::int64_t>(1, all.Int(1) + kHour - now));
                early = Answer(429, "rate limited",
                               "the relay has sent its assistance requests for this hour", wait);
                return true;
            }
            // The claim itself is one statement that takes a new request, a failed one or one
            // whose sender died, and nothing else: two claims of one request never both win.
            auto claim = db.Prepare(
                "INSERT INTO assistance_mail (request_id, device_id, state, started_at, sent_at)"
                " VALUES (?, ?, 'sending', ?, NULL) ON CONFLICT (request_id) DO UPDATE SET"
                " device_id = excluded.device_id, state = 'sending', started_at = excluded.started_at,"
                " sent_at = NULL WHERE assistance_mail.state = 'failed' OR (assistance_mail.state = 'sending'"
                " AND assistance_mail.started_at <= ?) RETURNING request_id");
            claim.Bind(1, *requestId).Bind(2, *deviceId).Bind(3, now).Bind(4, now - kStaleSending);
            // RETURNING gives a row only if the insert or the update took place, so a row means
            // this call owns the request.
            if (claim.Next()) return true;
            if (claim.failed()) return false;
            // No row and no failure means the request is already on the ledger in a state the
            // WHERE clause does not take over.
            early = Answer(409, "in progress", "this request is being sent", 30);
            return true;
        },
        &dbError);
    // Without a recorded claim nothing is mailed, since neither the limits nor the check for
    // repeats would hold.
    if (!claimed) {
        Debug::LogError("assistance " + *requestId + ": the mail ledger is not available: " + dbError);
        return Answer(503, "not available", "the relay cannot record requests now", 60);
    }
    if (early) return *early;

    // Runs outside the transaction, so a slow mail server does not hold up other claims. The third
    // argument depends on the request ID alone and is therefore the same for each attempt.
    SmtpSender::Outcome sent = sender_.Send(*subject, *body, *requestId + "@fixlane.assistance", now);

    if (sent.result == SmtpSender::Result::Sent) {
        // The message is with the mail server whatever happens to this record; a failure to
        // record it only means a repeat of this request could be mailed again.
        database_.Transaction(
            [&](ServiceDatabase::Session& db) {
                auto done =
                    db.Prepare("UPDATE assistance_mail SET state = 'sent', sent_at = ? WHERE request_id = ?");
                // Reads the clock again, because sending may have taken a while. If this update
                // fails the row stays 'sending', so repeats get 409 until it turns stale.
                done.Bind(1, Now()).Bind(2, *requestId);
                return done.Run();
            },
            &dbError);
        Debug::Log("assistance " + *requestId + ": sent to the mailbox");
        return Answer(200, "sent", "the request was handed to the mail server");
    }
    // The attempt stays on the ledger, so it counts toward the device's and the relay's limits: a
    // device cannot keep the mail threads busy with requests a failing server never takes. A retry
    // of this request replaces the row.
    database_.Transaction(
        [&](ServiceDatabase::Session& db) {
            // The state condition keeps a row that has meanwhile been marked 'sent' from being
            // turned back to 'failed'.
            auto failed = db.Prepare(
                "UPDATE assistance_mail SET state = 'failed' WHERE request_id = ? AND state = 'sending'");
            failed.Bind(1, *requestId);
            return failed.Run();
        },
        &dbError);
    // A refusal is answered without a retry time, while other failures below suggest trying again
    // in 60 seconds. The server's detail goes to the log only, not to the client.
    if (sent.result == SmtpSender::Result::Refused) {
        Debug::LogError("assistance " + *requestId + ": the mail server refused it: " + sent.detail);
        return Answer(422, "refused", "the mail server refused the message");
    }
    Debug::LogError("assistance " + *requestId + ": not delivered: " + sent.detail);
    return Answer(502, "not delivered", "the mail server could not take the message now", 60);
}
