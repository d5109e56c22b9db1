#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// How the content service relays assistance requests as e-mail. Read from the service's settings
// file (the keys below), then the environment, which wins. The SMTP password is a secret: it has
// no built-in value, is never logged and appears in no error text (errors name the setting only).
//
// | Key                     | Environment                  | Default    |
// |-------------------------|------------------------------|------------|
// | assistanceMailbox       | FIXLANE_ASSISTANCE_MAILBOX   | none       |
// | smtpServer              | FIXLANE_SMTP_SERVER          | none       |
// | smtpPort                | FIXLANE_SMTP_PORT            | 587 (465 with "tls") |
// | smtpSecurity            | FIXLANE_SMTP_SECURITY        | "starttls" |
// | smtpUser                | FIXLANE_SMTP_USER            | none (no login) |
// | smtpPassword            | FIXLANE_SMTP_PASSWORD        | none       |
// | smtpCaFile              | FIXLANE_SMTP_CA_FILE         | system store |
// | mailPerDevicePerHour    | FIXLANE_MAIL_PER_DEVICE_PER_HOUR | 5      |
// | mailPerHour             | FIXLANE_MAIL_PER_HOUR        | 200        |
// | mailMaxBodyBytes        | FIXLANE_MAIL_MAX_BODY_BYTES  | 8388608    |
// | mailThreads             | FIXLANE_MAIL_THREADS         | 2          |
// | mailQueue               | FIXLANE_MAIL_QUEUE           | 16         |
// | smtpTimeoutSeconds      | FIXLANE_SMTP_TIMEOUT_SECONDS | 30         |
//
// Sending waits on a server elsewhere, so it runs on threads of its own (mailThreads at once,
// mailQueue more waiting, any past that answered 503 at once) and never on those that commit
// analytics. smtpTimeoutSeconds bounds each wait: for the connection, and for each reply of the
// server; a whole exchange may take at most four times as long.
//
// smtpSecurity: "starttls" (the connection is upgraded before anything else is said; a server
// that does not offer it is refused), "tls" (TLS from the first byte, usually port 465) or "none",
// which is accepted only for a server on the loopback interface (a relay on the same host), so a
// password never crosses a network in the clear. The mailbox is the sender, the only recipient
// and the reply-to address of every assistance request. Without a mailbox and a server the relay
// answers that it is not configured, and the app keeps its requests until it is.
struct MailSettings {
    enum class Security { StartTls, Tls, None };

    std::string assistanceMailbox;
    std::string smtpServer;
    int smtpPort = 0;  // 0: the default of the security mode
    Security smtpSecurity = Security::StartTls;
    std::string smtpUser;
    std::string smtpPassword;
    std::string smtpCaFile;
    int mailPerDevicePerHour = 5;
    int mailPerHour = 200;
    std::size_t mailMaxBodyBytes = 8 << 20;
    int mailThreads = 2;
    int mailQueue = 16;
    int smtpTimeoutSeconds = 30;

    using Environment = std::function<const char*(const char*)>;

    // Reads the settings file (when `file` is not empty) and the environment over the defaults.
    // None with a message naming the offending setting.
    static std::optional<MailSettings> Load(const std::string& file, const Environment& env,
                                            std::string* error);

    bool Validate(std::string* error) const;
    bool configured() const { return !assistanceMailbox.empty() && !smtpServer.empty(); }
    int EffectivePort() const;

    // A bare address (local@domain) of printable ASCII without blanks, quotes, angle brackets,
    // parentheses, commas, semicolons, colons or backslashes: safe inside "<...>" of an SMTP command
    // and a header.
    static bool IsPlainMailbox(const std::string& address);
    static bool IsLoopbackHost(const std::string& host);
};
