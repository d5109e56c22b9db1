#include "service/ServiceSettings.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <sstream>
#include <thread>

#include <utility>
#include "core/Logger.h"
#include "service/AddressList.h"
#include "service/ServiceDatabase.h"

#include "service/SettingsFile.h"

namespace {

// Succeeds only when the whole text is one number: from_chars stops at the first character it
// cannot use, so "30s" yields 30 but leaves `ptr` on the "s" and is refused. It ignores the locale
// and skips no leading blanks.
bool ParseNumber(std::string_view text, double& out) {
    if (text.empty()) return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Returns false so that callers can report and leave in one statement; with a null `error` the
// message is dropped but the failure stands.
bool Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// A numeric setting: its key, its variable (if any), where it goes, and the values it may take.
struct Number {
    // Doubles as the lookup name for `at` in Load, so both spellings must agree.
    const char* key;
    const char* env;
    // Starts as the base value and is overwritten by the file, then by the environment. A double
    // holds whole numbers exactly up to 2^53 (about 9e15), so the largest limit in the table,
    // 1e15, loses nothing.
    double value;
    double min, max;
    bool integer;
};

}  // namespace

std::optional<ServiceSettings> ServiceSettings::Load(const ServiceSettings& base, const std::string& file,
                                                     const Environment& env, std::string* error) {
    ServiceSettings s = base;
    Number numbers[] = {
        {"urlLifetimeSeconds", "FIXLANE_URL_LIFETIME", double(s.urlLifetimeSeconds), 1, 7 * 24 * 3600, true},
        {"tokenWindowSeconds", "FIXLANE_TOKEN_WINDOW", double(s.tokenWindowSeconds), 1, 24 * 3600, true},
        {"threads", "FIXLANE_SERVICE_THREADS", double(s.threads), 0, 1024, true},
        {"workerThreads", nullptr, double(s.workerThreads), 1, 1024, true},
        {"maxConnections", nullptr, double(s.maxConnections), 1, 1 << 20, true},
        {"maxHeaderBytes", nullptr, double(s.maxHeaderBytes), 1024, 1 << 20, true},
        {"maxHeaderCount", nullptr, double(s.maxHeaderCount), 8, 10000, true},
        {"analyticsMaxBytes", nullptr, double(s.analyticsMaxBytes), 1, 1 << 30, true},
        {"analyticsMaxEvents", nullptr, double(s.analyticsMaxEvents), 1, 1 << 24, true},
        {"requestHeadSeconds", nullptr, s.requestHeadSeconds, 0.1, 3600, false},
        {"requestBodySeconds", nullptr, s.requestBodySeconds, 0.1, 3600, false},
        {"idleSeconds", nullptr, s.idleSeconds, 0.1, 3600, false},
        {"sendStallSeconds", nullptr, s.sendStallSeconds, 0.1, 3600, false},
        {"drainSeconds", "FIXLANE_DRAIN_SECONDS", s.drainSeconds, 0, 3600, false},
        {"downloadBytesPerSecond", "FIXLANE_DOWNLOAD_BYTES_PER_SECOND", double(s.downloadBytesPerSecond), 0,
         1e15, true},
        {"staticBytesPerSecond", "FIXLANE_STATIC_BYTES_PER_SECOND", double(s.staticBytesPerSecond), 0, 1e15,
         true},
    };
    std::string database = s.database.string();
    auto settingsFile = SettingsFile::Read(file);
    if (!settingsFile) {
        Fail(error, settingsFile.ErrorText());
        return std::nullopt;
    }
    const SettingsFile& f = *settingsFile;
    for (auto [key, target] :
         {std::pair{"tokenSalt", &s.tokenSalt}, std::pair{"serviceSecret", &s.serviceSecret},
          std::pair{"contentBaseUrl", &s.contentBaseUrl}, std::pair{"tlsCert", &s.tlsCert},
          std::pair{"tlsKey", &s.tlsKey}, std::pair{"database", &database},
          std::pair{"databaseUrl", &s.databaseUrl}, std::pair{"logLevel", &s.logLevel}}) {
        if (auto read = f.String(key, *target); !read) {
            Fail(error, read.ErrorText());
            return std::nullopt;
        }
    }
    for (auto [key, target] : {std::pair{"trustedProxies", &s.trustedProxies},
                               std::pair{"metricsAllowFrom", &s.metricsAllowFrom}}) {
        if (auto read = f.Strings(key, *target); !read) {
            Fail(error, read.ErrorText());
            return std::nullopt;
        }
    }
    for (auto& n : numbers) {
        std::int64_t whole = static_cast<std::int64_t>(n.value);
        auto read = n.integer ? f.Integer(n.key, whole) : f.Number(n.key, n.value);
        if (!read) {
            Fail(error, read.ErrorText());
            return std::nullopt;
        }
        if (n.integer) n.value = static_cast<double>(whole);
    }
    if (env) {
        if (const char* v = env("FIXLANE_TOKEN_SALT")) s.tokenSalt = v;
        if (const char* v = env("FIXLANE_SERVICE_SECRET")) s.serviceSecret = v;
        if (const char* v = env("FIXLANE_CONTENT_BASE_URL")) s.contentBaseUrl = v;
        if (const char* v = env("FIXLANE_DATABASE_URL"); v && *v) s.databaseUrl = v;
        if (const char* v = env("FIXLANE_LOG_LEVEL"); v && *v) s.logLevel = v;
        for (auto& n : numbers) {
            const char* v = n.env ? env(n.env) : nullptr;
            if (!v) continue;
            double d = 0;
            if (!ParseNumber(v, d) || (n.integer && d != static_cast<double>(static_cast<std::int64_t>(d)))) {
                Fail(error, std::string(n.env) + " must be " + (n.integer ? "an integer" : "a number"));
                return std::nullopt;
            }
            n.value = d;
        }
    }
    for (const auto& n : numbers) {
        if (n.value < n.min || n.value > n.max) {
            std::ostringstream range;
            range << n.key << " must lie between " << n.min << " and " << n.max;
            Fail(error, range.str());
            return std::nullopt;
        }
    }
    auto at = [&numbers](std::string_view key) {
        for (const auto& n : numbers)
            if (key == n.key) return n.value;
        return 0.0;
    };
    s.urlLifetimeSeconds = static_cast<std::int64_t>(at("urlLifetimeSeconds"));
    s.tokenWindowSeconds = static_cast<std::int64_t>(at("tokenWindowSeconds"));
    s.threads = static_cast<int>(at("threads"));
    s.workerThreads = static_cast<int>(at("workerThreads"));
    s.maxConnections = static_cast<int>(at("maxConnections"));
    s.maxHeaderBytes = static_cast<std::int64_t>(at("maxHeaderBytes"));
    s.maxHeaderCount = static_cast<std::int64_t>(at("maxHeaderCount"));
    s.analyticsMaxBytes = static_cast<std::size_t>(at("analyticsMaxBytes"));
    s.analyticsMaxEvents = static_cast<std::size_t>(at("analyticsMaxEvents"));
    s.requestHeadSeconds = at("requestHeadSeconds");
    s.requestBodySeconds = at("requestBodySeconds");
    s.idleSeconds = at("idleSeconds");
    s.sendStallSeconds = at("sendStallSeconds");
    s.drainSeconds = at("drainSeconds");
    s.downloadBytesPerSecond = static_cast<std::int64_t>(at("downloadBytesPerSecond"));
    s.staticBytesPerSecond = static_cast<std::int64_t>(at("staticBytesPerSecond"));
    s.database = database;
    if (!s.Validate(error)) return std::nullopt;
    return s;
}

bool ServiceSettings::Validate(std::string* error) const {
    // Messages name the setting, never its value.
    if (root.empty()) return Fail(error, "no content root given (--root)");
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec))
        return Fail(error, "content root is not a folder: " + root.string());
    if (port < 0 || port > 65535) return Fail(error, "port must lie between 0 and 65535");
    if (tokenSalt.size() != 14 ||
        !std::all_of(tokenSalt.begin(), tokenSalt.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
        return Fail(error, "tokenSalt (FIXLANE_TOKEN_SALT) must be 14 printable ASCII characters");
    if (serviceSecret.size() < 16)
        return Fail(error, "serviceSecret (FIXLANE_SERVICE_SECRET) must be at least 16 characters");
    if (urlLifetimeSeconds < 1 || urlLifetimeSeconds > 7 * 24 * 3600)
        return Fail(error, "urlLifetimeSeconds must lie between 1 and 604800");
    if (tokenWindowSeconds < 1 || tokenWindowSeconds > 24 * 3600)
        return Fail(error, "tokenWindowSeconds must lie between 1 and 86400");
    if (!contentBaseUrl.empty() && contentBaseUrl.rfind("http://", 0) != 0 &&
        contentBaseUrl.rfind("https://", 0) != 0)
        return Fail(error, "contentBaseUrl must be an http:// or https:// address");
    if (!databaseUrl.empty() && !ServiceDatabase::IsPostgresUrl(databaseUrl))
        return Fail(error, "databaseUrl (FIXLANE_DATABASE_URL) must be a postgresql:// address");
    if (!databaseUrl.empty() && !database.empty())
        return Fail(error, "set either database (an SQLite file) or databaseUrl (PostgreSQL), not both");
    if (tlsCert.empty() != tlsKey.empty())
        return Fail(error, "TLS needs both a certificate (--tls-cert) and a key (--tls-key)");
    if (!logLevel.empty() && !Logger::ParseLevel(logLevel))
        return Fail(error, "logLevel must be debug, info, warning or error");
    std::string listError;
    if (!AddressList::Parse(trustedProxies, &listError)) return Fail(error, "trustedProxies: " + listError);
    if (!AddressList::Parse(metricsAllowFrom, &listError))
        return Fail(error, "metricsAllowFrom: " + listError);
    return true;
}

// An explicit count is used as it is, even above 8; only the automatic one is capped. A process
// pinned to 4 of 16 cores gets 4 loops, one free to use 32 cores gets 8.
int ServiceSettings::EffectiveThreads() const {
    if (threads > 0) return threads;
    // Connections never hold a thread, so one event loop per core suffices; the cores are those
    // this process may run on (taskset, cgroups), not all the machine has.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // When the affinity call fails, the hardware count above stands; that may be reported as 0,
    // hence the minimum of 1.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        cores = static_cast<unsigned>(CPU_COUNT(&set));
    return static_cast<int>(std::clamp(cores, 1u, 8u));
}

std::unique_ptr<ServiceDatabase> ServiceSettings::OpenDatabase(std::string* error) const {
    if (!databaseUrl.empty()) return ServiceDatabase::ConnectOrDefer(databaseUrl, error);
    return ServiceDatabase::OpenOrDefer(DatabaseFile(), error);
}

// A configured path is returned unchanged, not joined to the root, so a relative one depends on
// the working directory.
std::filesystem::path ServiceSettings::DatabaseFile() const {
    return database.empty() ? root / "data" / "service.db" : database;
}
