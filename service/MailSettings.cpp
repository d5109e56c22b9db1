/*
 * Builds the mail settings in layers and returns them when the whole set holds together. Load
 * starts from the struct's defaults, lets the settings file and then non-empty environment
 * variables write over them, and checks the numeric ranges while the values are still 64 bits
 * wide. Validate then checks the merged strings and how they fit together, such as a user without
 * a password. The first problem found ends the load with its message. EffectivePort settles the
 * port afterwards, when a caller asks for it.
 */
#include "service/MailSettings.h"

#include <charconv>

#include "service/SettingsFile.h"

namespace {

// Returns false so that a check can report and leave in one expression; a null error drops the
// message.
bool Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// The whole text must be a number: "30s" stops at the "s" and is refused, as are "+5", " 5" and a
// value beyond 64 bits. The target may already hold the 30 by then, so a caller must give up on
// false, as Load does.
bool ParseInt(std::string_view text, std::int64_t& out) {
    if (text.empty()) return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::optional<MailSettings::Security> ParseSecurity(const std::string& text) {
    if (text == "starttls") return MailSettings::Security::StartTls;
    if (text == "tls") return MailSettings::Security::Tls;
    if (text == "none") return MailSettings::Security::None;
    return std::nullopt;
}

}  // namespace

std::optional<MailSettings> MailSettings::Load(const std::string& file, const Environment& env,
                                               std::string* error) {
    MailSettings s;
    std::string security = "starttls";
    // The numbers are gathered in 64-bit copies so that an oversized value reaches the range
    // checks intact. Cast to int first, 4294967321 would typically turn into 25 and pass as a
    // sensible limit.
    std::int64_t port = 0, perDevice = s.mailPerDevicePerHour, perHour = s.mailPerHour;
    std::int64_t maxBody = static_cast<std::int64_t>(s.mailMaxBodyBytes);
    std::int64_t threads = s.mailThreads, queue = s.mailQueue, timeout = s.smtpTimeoutSeconds;

    auto settingsFile = SettingsFile::Read(file);
    if (!settingsFile) {
        Fail(error, settingsFile.ErrorText());
        return std::nullopt;
    }
    struct {
        const char* key;
        std::string* target;
    } strings[] = {{"assistanceMailbox", &s.assistanceMailbox},
                   {"smtpServer", &s.smtpServer},
                   {"smtpSecurity", &security},
                   {"smtpUser", &s.smtpUser},
                   {"smtpPassword", &s.smtpPassword},
                   {"smtpCaFile", &s.smtpCaFile}};
    for (auto& e : strings) {
        if (auto read = settingsFile->String(e.key, *e.target); !read) {
            Fail(error, read.ErrorText());
            return std::nullopt;
        }
    }
    struct {
        const char* key;
        std::int64_t* target;
    } ints[] = {{"smtpPort", &port},
                {"mailPerDevicePerHour", &perDevice},
                {"mailPerHour", &perHour},
                {"mailMaxBodyBytes", &maxBody},
                {"mailThreads", &threads},
                {"mailQueue", &queue},
                {"smtpTimeoutSeconds", &timeout}};
    for (auto& e : ints) {
        if (auto read = settingsFile->Integer(e.key, *e.target); !read) {
            Fail(error, read.ErrorText());
            return std::nullopt;
        }
    }
    if (env) {
        struct {
            const char* name;
            std::string* target;
        } strings[] = {{"FIXLANE_ASSISTANCE_MAILBOX", &s.assistanceMailbox},
                       {"FIXLANE_SMTP_SERVER", &s.smtpServer},
                       {"FIXLANE_SMTP_SECURITY", &security},
                       {"FIXLANE_SMTP_USER", &s.smtpUser},
                       {"FIXLANE_SMTP_PASSWORD", &s.smtpPassword},
                       {"FIXLANE_SMTP_CA_FILE", &s.smtpCaFile}};
        // An empty variable counts as unset, so the environment can replace a value from the file
        // but cannot blank it.
        for (auto& e : strings)
            if (const char* v = env(e.name); v && *v) *e.target = v;
        struct {
            const char* name;
            std::int64_t* target;
        } ints[] = {{"FIXLANE_SMTP_PORT", &port},
                    {"FIXLANE_MAIL_PER_DEVICE_PER_HOUR", &perDevice},
                    {"FIXLANE_MAIL_PER_HOUR", &perHour},
                    {"FIXLANE_MAIL_MAX_BODY_BYTES", &maxBody},
                    {"FIXLANE_MAIL_THREADS", &threads},
                    {"FIXLANE_MAIL_QUEUE", &queue},
                    {"FIXLANE_SMTP_TIMEOUT_SECONDS", &timeout}};
        for (auto& e : ints) {
            const char* v = env(e.name);
            if (!v || !*v) continue;
            if (!ParseInt(v, *e.target)) {
                // The message names the variable and leaves out its value.
                Fail(error, std::string(e.name) + " must be an integer");
                return std::nullopt;
            }
        }
    }
    // Parsed after both layers are merged, so just the winning word has to be valid.
    auto parsed = ParseSecurity(security);
    if (!parsed) {
        Fail(error, "smtpSecurity must be \"starttls\", \"tls\" or \"none\"");
        return std::nullopt;
    }
    s.smtpSecurity = *parsed;
    // Zero passes because it means that no port was chosen; EffectivePort then goes by the
    // security mode.
    if (port < 0 || port > 65535) {
        Fail(error, "smtpPort must lie between 1 and 65535");
        return std::nullopt;
    }
    if (perDevice < 1 || perDevice > 10000 || perHour < 1 || perHour > 1000000) {
        Fail(error, "mailPerDevicePerHour and mailPerHour must be positive");
        return std::nullopt;
    }
    if (maxBody < 1024 || maxBody > (64 << 20)) {
        Fail(error, "mailMaxBodyBytes must lie between 1024 and 67108864");
        return std::nullopt;
    }
    if (threads < 1 || threads > 64) {
        Fail(error, "mailThreads must lie between 1 and 64");
        return std::nullopt;
    }
    // Unlike the thread count, the queue may be zero, which leaves no room for waiting requests.
    if (queue < 0 || queue > 10000) {
        Fail(error, "mailQueue must lie between 0 and 10000");
        return std::nullopt;
    }
    if (timeout < 1 || timeout > 600) {
        Fail(error, "smtpTimeoutSeconds must lie between 1 and 600");
        return std::nullopt;
    }
    // The ranges checked above make these narrowing casts lossless.
    s.mailThreads = static_cast<int>(threads);
    s.mailQueue = static_cast<int>(queue);
    s.smtpTimeoutSeconds = static_cast<int>(timeout);
    s.smtpPort = static_cast<int>(port);
    s.mailPerDevicePerHour = static_cast<int>(perDevice);
    s.mailPerHour = static_cast<int>(perHour);
    s.mailMaxBodyBytes = static_cast<std::size_t>(maxBody);
    // Comes last because the checks read the merged strings together with the parsed security
    // mode.
    if (!s.Validate(error)) return std::nullopt;
    return s;
}

bool MailSettings::Validate(std::string* error) const {
    // An empty mailbox is valid here and merely leaves configured() false.
    if (!assistanceMailbox.empty() && !IsPlainMailbox(assistanceMailbox))
        return Fail(error, "assistanceMailbox must be a bare address such as help@example.com");
    // Refusing these characters keeps out a pasted URL or a user@host form. Colons pass because
    // IPv6 addresses contain them.
    for (char c : smtpServer)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '/' || c == '@' || c == '?' || c == '#' ||
            c == '\\')
            return Fail(error, "smtpServer must be a host name or address");
    if (smtpSecurity == Security::None && !smtpServer.empty() && !IsLoopbackHost(smtpServer))
        return Fail(error, "smtpSecurity \"none\" is allowed only for a server on the loopback interface");
    // The two emptiness tests differ exactly when one of the pair is set without the other.
    if (smtpPassword.empty() != smtpUser.empty())
        return Fail(error, "smtpUser and smtpPassword (FIXLANE_SMTP_PASSWORD) must be set together");
    // The cast keeps UTF-8 bytes from 0x80 up from comparing as negative where char is signed.
    for (char c : smtpUser)
        if (static_cast<unsigned char>(c) < 0x20) return Fail(error, "smtpUser must be printable");
    return true;
}

// With no port set, "tls" gives 465 and both other modes give 587.
int MailSettings::EffectivePort() const {
    if (smtpPort > 0) return smtpPort;
    return smtpSecurity == Security::Tls ? 465 : 587;
}

bool MailSettings::IsPlainMailbox(const std::string& address) {
    auto at = address.find('@');
    // Refuses an address with no "@", nothing before it, nothing after it, or a second one. For
    // "a@" the position is 1 and the size 2, so the third test catches it.
    if (at == std::string::npos || at == 0 || at + 1 >= address.size() ||
        address.find('@', at + 1) != std::string::npos)
        return false;
    if (address.size() > 254) return false;
    for (char c : address) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) return false;
        if (std::string_view("\"<>()[],;:\\").find(c) != std::string_view::npos) return false;
    }
    return true;
}

bool MailSettings::IsLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}
