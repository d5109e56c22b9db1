#pragma once

#include <cstdint>
#include <string>

#include "service/MailSettings.h"

// Sends one plain-text e-mail through the configured SMTP server with libcurl.
//
// The message is composed here, never from header text a client sent: From, To and Reply-To are
// the assistance mailbox (a validated bare address), the subject is one line (the caller refuses
// control characters; non-ASCII subjects are RFC 2047 encoded), and the body goes base64-encoded
// as UTF-8 text, so no line of it can end the headers, start a new header or end the data early
// whatever it holds, and line lengths stay within SMTP's limits for bodies of any size.
//
// The login (when a user is set) happens only after TLS is up, except for a loopback server with
// security "none". Nothing here logs: the result says what happened without the password.
class SmtpSender {
public:
    explicit SmtpSender(MailSettings settings);

    enum class Result {
        Sent,     // the server accepted the message for delivery
        Refused,  // the server refused this message for good (5xx to the sender, recipient or data)
        Failed,   // no connection, TLS or login failure, a temporary refusal: worth trying again
    };
    struct Outcome {
        Result result = Result::Failed;
        long smtpCode = 0;   // the server's last reply code, 0 when none came
        std::string detail;  // what went wrong, safe to log
    };

    Outcome Send(const std::string& subject, const std::string& body, const std::string& messageId,
                 std::int64_t dateSeconds) const;

    // The whole message as sent (headers, blank line, base64 body), with CRLF line ends.
    std::string Compose(const std::string& subject, const std::string& body, const std::string& messageId,
                        std::int64_t dateSeconds) const;

    static std::string EncodeHeaderText(const std::string& utf8);
    static std::string Base64Lines(const std::string& bytes);

private:
    MailSettings settings_;
};
