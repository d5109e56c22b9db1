#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "service/MailSettings.h"
#include "service/SmtpSender.h"

class HttpServer;
class ServiceDatabase;

// The assistance-mail relay: the app posts an assistance request and the relay sends it by SMTP to
// the assistance mailbox, so no mail credential ever reaches a device. Transport-independent: a
// function from a plain request to a plain response, registered on the service's HTTP server as
// `POST /support/assistance`.
//
// Request body (JSON object):
//   {"requestId": "<8 to 64 of A-Z a-z 0-9 - _>", "deviceId": "<1 to 64 of the same>",
//    "subject": "<one line, 1 to 200 bytes of UTF-8>", "body": "<UTF-8 text>"}
//
// Answers (JSON {"status": ..., "message": ...} for every answer, with "retryAfter": seconds where
// a Retry-After header goes):
//   200 sent            the SMTP server accepted the message; also for a requestId already sent,
//                       which is not sent again (the app retries when an answer is lost)
//   400 malformed       not JSON, a missing or badly formed member, a subject with a line break or
//                       other control character, text that is not UTF-8
//   413 too large       a body over mailMaxBodyBytes; "maxBodyBytes" says the limit, so the client can
//                       send the text again in parts that fit
//   422 refused         the SMTP server refused this message for good
//   429 rate limited    this device sent or tried mailPerDevicePerHour other requests in the last
//                       hour, or all devices together mailPerHour; Retry-After says when to come back
//   409 in progress     the same requestId is being sent right now
//   502 not delivered   the SMTP server could not be reached, refused the login or answered with
//                       a temporary failure: try again later
//   503 not configured  no assistance mailbox or SMTP server is set
//   503 (text)          the mail threads and their queue are full: Retry-After says when to try again
//
// Why a ledger: the app keeps a request until an answer says it was handled, and sends it again
// after a lost answer. The relay records every requestId it has handed to the SMTP server (table
// `assistance_mail` of the service database, below), so a repeat is answered without a second e-mail, and the
// rate limits count what was really sent or tried, across restarts: a failed attempt stays on the
// ledger ("failed") and counts toward both limits until an hour has passed, so a device cannot keep
// the mail threads busy with requests a failing server never takes; a retry of the same requestId
// replaces its row rather than adding one. A relay killed in the middle of a send leaves a
// "sending" row that a retry takes over after 10 minutes (the e-mail may then arrive twice: SMTP gives no way
// to ask whether it got there; the Message-ID, made from the requestId, lets a mailbox spot the repeat).
//
//   CREATE TABLE assistance_mail (request_id TEXT PRIMARY KEY, device_id TEXT NOT NULL,
//       state TEXT NOT NULL,            -- 'sending', 'sent' or 'failed'
//       started_at INTEGER NOT NULL,    -- unix seconds
//       sent_at INTEGER)                -- unix seconds, once sent
//
// A database that cannot be reached answers 503 (the app keeps the request and tries later).
//
// Requests are logged as one line each without their text (request id, device, outcome); the
// password is never logged. Safe to call from several threads at once.
class MailRelay {
public:
    struct Request {
        std::string body;
    };
    struct Response {
        int status = 500;
        std::string body;           // JSON
        int retryAfterSeconds = 0;  // > 0: send a Retry-After header
    };

    using Clock = std::function<std::int64_t()>;  // unix seconds

    MailRelay(MailSettings settings, ServiceDatabase& database, Clock clock = nullptr);
    MailRelay(const MailRelay&) = delete;
    MailRelay& operator=(const MailRelay&) = delete;

    // Adds the ledger's table to the database (once); false with a reason when it cannot now (the
    // database applies it once it connects).
    bool Open(std::string* error);

    Response Handle(const Request& request);
    // Registers `POST /support/assistance` (a blocking route: the SMTP exchange runs on the mail
    // threads, pool "mail", mailThreads of them with mailQueue waiting), with a body limit that fits
    // mailMaxBodyBytes of text in JSON.
    void AddRoutes(HttpServer& server);

    const MailSettings& settings() const { return settings_; }

private:
    Response Answer(int status, const std::string& state, const std::string& message,
                    int retryAfter = 0) const;
    Response TooLarge(const std::string& message) const;
    std::int64_t Now() const;

    MailSettings settings_;
    SmtpSender sender_;
    ServiceDatabase& database_;
    Clock clock_;
};
