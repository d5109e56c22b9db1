#include "service/MailRelay.h"

#include <sqlite3.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/Debug.h"

namespace {

using Json = nlohmann::json;

bool IsToken(const std::string& s, std::size_t min, std::size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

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
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// One SQLite statement, finalised with its scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return stmt_ != nullptr; }
    Statement& Bind(int i, const std::string& text) {
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, std::int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    // SQLITE_ROW or SQLITE_DONE, or an error code.
    int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::string Text(int col) const {
        const unsigned char* t = sqlite3_column_text(stmt_, col);
        return t ? reinterpret_cast<const char*>(t) : "";
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kStaleSending = 600;

}  // namespace

MailRelay::MailRelay(MailSettings settings, std::filesystem::path database, Clock clock)
    : settings_(std::move(settings)),
      sender_(settings_),
      database_(std::move(database)),
      clock_(std::move(clock)) {}

MailRelay::~MailRelay() {
    if (db_) sqlite3_close(db_);
}

std::int64_t MailRelay::Now() const {
    if (clock_) return clock_();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

bool MailRelay::Open(std::string* error) {
    std::lock_guard lock(mutex_);
    if (db_) return true;
    std::error_code ec;
    std::filesystem::create_directories(database_.parent_path(), ec);
    if (sqlite3_open_v2(database_.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        if (error) *error = "cannot open the mail ledger " + database_.string();
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    const char* schema =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE IF NOT EXISTS assistance_mail (request_id TEXT PRIMARY KEY, device_id TEXT NOT NULL,"
        " state TEXT NOT NULL, started_at INTEGER NOT NULL, sent_at INTEGER);"
        "CREATE INDEX IF NOT EXISTS assistance_mail_device ON assistance_mail (device_id, started_at);"
        "CREATE INDEX IF NOT EXISTS assistance_mail_started ON assistance_mail (started_at);";
    if (sqlite3_exec(db_, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (error) *error = "cannot create the mail ledger's table in " + database_.string();
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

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

MailRelay::Response MailRelay::Handle(const Request& request) {
    if (request.body.size() > settings_.mailMaxBodyBytes + 64 * 1024)
        return Answer(413, "too large", "the request is larger than the relay accepts");
    auto j = Json::parse(request.body, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return Answer(400, "malformed", "the request is not a JSON object");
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
    for (char c : *subject)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return Answer(400, "malformed", "subject must be one line without control characters");
    if (!body) return Answer(400, "malformed", "body must be text");
    if (body->size() > settings_.mailMaxBodyBytes)
        return Answer(413, "too large",
                      "body is larger than " + std::to_string(settings_.mailMaxBodyBytes) + " bytes");
    if (!IsUtf8(*subject) || !IsUtf8(*body))
        return Answer(400, "malformed", "subject and body must be UTF-8");
    if (!settings_.configured()) return Answer(503, "not configured", "assistance mail is not configured");

    const std::int64_t now = Now();
    {
        std::lock_guard lock(mutex_);
        if (!db_) return Answer(503, "not configured", "the mail ledger is not open");
        Statement find(db_, "SELECT state, started_at FROM assistance_mail WHERE request_id = ?");
        find.Bind(1, *requestId);
        if (find.Step() == SQLITE_ROW) {
            if (find.Text(0) == "sent") return Answer(200, "sent", "this request was sent before");
            if (find.Int(1) > now - kStaleSending)
                return Answer(409, "in progress", "this request is being sent", 30);
        }
        auto countSince = [&](const char* sql,
                              const std::string* device) -> std::pair<std::int64_t, std::int64_t> {
            Statement s(db_, sql);
            int i = 1;
            if (device) s.Bind(i++, *device);
            s.Bind(i++, now - kHour);
            s.Bind(i, *requestId);
            if (s.Step() != SQLITE_ROW) return {0, now};
            return {s.Int(0), s.Int(1)};
        };
        auto [mine, myOldest] = countSince(
            "SELECT COUNT(*), MIN(started_at) FROM assistance_mail WHERE device_id = ? AND started_at > ?"
            " AND request_id <> ?",
            deviceId);
        if (mine >= settings_.mailPerDevicePerHour) {
            int wait = static_cast<int>(std::max<std::int64_t>(1, myOldest + kHour - now));
            return Answer(429, "rate limited", "this device has sent its assistance requests for this hour",
                          wait);
        }
        auto [all, oldest] = countSince(
            "SELECT COUNT(*), MIN(started_at) FROM assistance_mail WHERE started_at > ? AND request_id <> ?",
            nullptr);
        if (all >= settings_.mailPerHour) {
            int wait = static_cast<int>(std::max<std::int64_t>(1, oldest + kHour - now));
            return Answer(429, "rate limited", "the relay has sent its assistance requests for this hour",
                          wait);
        }
        Statement claim(
            db_,
            "INSERT OR REPLACE INTO assistance_mail (request_id, device_id, state, started_at, sent_at)"
            " VALUES (?, ?, 'sending', ?, NULL)");
        claim.Bind(1, *requestId).Bind(2, *deviceId).Bind(3, now);
        if (claim.Step() != SQLITE_DONE)
            return Answer(502, "not delivered", "the mail ledger cannot be written", 60);
    }

    SmtpSender::Outcome sent = sender_.Send(*subject, *body, *requestId + "@fixlane.assistance", now);

    std::lock_guard lock(mutex_);
    if (sent.result == SmtpSender::Result::Sent) {
        Statement done(db_, "UPDATE assistance_mail SET state = 'sent', sent_at = ? WHERE request_id = ?");
        done.Bind(1, Now()).Bind(2, *requestId);
        done.Step();
        Debug::Log("assistance " + *requestId + ": sent to the mailbox");
        return Answer(200, "sent", "the request was handed to the mail server");
    }
    Statement undo(db_, "DELETE FROM assistance_mail WHERE request_id = ? AND state = 'sending'");
    undo.Bind(1, *requestId);
    undo.Step();
    if (sent.result == SmtpSender::Result::Refused) {
        Debug::LogError("assistance " + *requestId + ": the mail server refused it: " + sent.detail);
        return Answer(422, "refused", "the mail server refused the message");
    }
    Debug::LogError("assistance " + *requestId + ": not delivered: " + sent.detail);
    return Answer(502, "not delivered", "the mail server could not take the message now", 60);
}
