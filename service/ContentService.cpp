/*
 * Assembles one HTTP server from static folders, token exchange, signed downloads, analytics
 * storage and health reports. Bind does the wiring in a fixed order: folders, database, listening
 * socket, token service, then the routes, because signed URLs need the port and the handlers need
 * everything else. The handlers live in Impl and reach its members through raw pointers, so Impl
 * and the database must outlive the server. Requests that wait on the database go to routes marked
 * blocking, while file and token requests do not. Failures of the database are logged or reported
 * by /readyz and leave file serving untouched.
 */
#include "service/ContentService.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/Debug.h"
#include "service/AddressList.h"
#include "service/AnalyticsStore.h"
#include "service/StaticFiles.h"
#include "service/TokenService.h"

namespace {

// Wall-clock time rather than a steady clock, since these values are stored and compared with
// expiry times that outlast the process. Callers that need seconds divide by 1000.
std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Only a 200 carries okType; with any other status the body is an error message and goes out as
// plain text, even on the JSON analytics route.
HttpResponse FromAnswer(int status, const std::string& body, const char* okType) {
    return status == 200 ? HttpResponse::Content(200, body, okType) : HttpResponse::Text(status, body);
}

HttpServer::Options ServerOptions(const ServiceSettings& s) {
    HttpServer::Options o;
    o.bind = s.bind;
    o.port = s.port;
    o.ioThreads = s.EffectiveThreads();
    o.workerThreads = s.workerThreads;
    o.maxConnections = s.maxConnections;
    o.maxHeaderBytes = static_cast<std::size_t>(s.maxHeaderBytes);
    o.maxHeaderCount = static_cast<std::size_t>(s.maxHeaderCount);
    // The analytics batch limit doubles as the server-wide body limit; the analytics route sets
    // the same value for itself.
    o.maxBodyBytes = s.analyticsMaxBytes;
    o.requestHeadSeconds = s.requestHeadSeconds;
    o.requestBodySeconds = s.requestBodySeconds;
    o.idleSeconds = s.idleSeconds;
    o.sendStallSeconds = s.sendStallSeconds;
    o.drainSeconds = s.drainSeconds;
    o.tlsCertFile = s.tlsCert;
    o.tlsKeyFile = s.tlsKey;
    o.trustedProxies = s.trustedProxies;
    return o;
}

}  // namespace

// State shared by the handlers, which capture its address, so the object must stay where it is
// once Routes has run. The two optionals are filled during Bind, and handlers dereference them
// without a check.
struct ContentService::Impl {
    StaticFiles bucket, content, lang, clips, welcome;
    std::optional<TokenService> tokens;  // made once the port, and so the URL base, is known
    std::optional<AnalyticsStore> analytics;
    ServiceMetrics metrics;
    AddressList metricsAllowFrom;
    // Run in the order added on each /readyz request; a check returns an empty string when all is
    // well, otherwise the reason.
    std::vector<std::pair<std::string, std::function<std::string()>>> readinessChecks;

    explicit Impl(const ServiceSettings& s)
        : bucket(s.root / "bucket"),
          content(s.root / "content"),
          lang(s.root / "lang"),
          clips(s.root / "clips"),
          welcome(s.root / "welcome") {}

    // How long a proxy, a CDN or the app may keep a file of a host before asking again (with its
    // ETag, which usually earns a 304). What changes when content is published (the catalogue, the
    // version files, the language file) is kept a minute; pictures an hour; clips, which are
    // replaced only with new content, a day.
    using CachePolicy = std::string_view (*)(std::string_view relative);
    static std::string_view BucketCache(std::string_view relative) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "PositionImage/a.png" is kept an hour, "old/PositionImage/a.png" a minute.
        if (relative.rfind("ProductImgage/", 0) == 0 || relative.rfind("PositionImage/", 0) == 0)
            return "public, max-age=3600";
        return "public, max-age=60";
    }
    static std::string_view LanguageCache(std::string_view) { return "public, max-age=60"; }
    // Used for /welcome/ as well as /clips/.
    static std::string_view ClipCache(std::string_view) { return "public, max-age=86400"; }

    // The handler holds files by reference but its own copy of prefix, so files must be a member
    // of Impl and not a temporary.
    void MountStatic(HttpServer& server, const std::string& prefix, const StaticFiles& files,
                     std::uint64_t rate, CachePolicy cache) {
        server.AddPrefixRoute("GET", prefix, [&files, prefix, rate, cache](const HttpRequest& req) {
            // Drops the mount prefix: "/lang/en.json" under "/lang/" becomes "en.json", which both
            // the file lookup and the cache policy receive.
            const std::string_view relative = std::string_view(req.path).substr(prefix.size());
            return files.Get(req, relative, rate, cache(relative));
        });
    }

    // Handlers copy the rates and the root out of s instead of keeping a reference to it. They do
    // keep references to server and to this object.
    void Routes(HttpServer& server, const ServiceSettings& s) {
        const auto staticRate = static_cast<std::uint64_t>(s.staticBytesPerSecond);
        MountStatic(server, "/bucket/", bucket, staticRate, BucketCache);
        MountStatic(server, "/lang/", lang, staticRate, LanguageCache);
        MountStatic(server, "/clips/", clips, staticRate, ClipCache);
        MountStatic(server, "/welcome/", welcome, staticRate, ClipCache);

        // Token answers are per device and per request: no cache keeps them, and one that ignores
        // that still learns which request headers they depend on.
        auto uncached = [](HttpResponse res, const char* vary) {
            res.SetHeader("Cache-Control", "private, no-store");
            res.SetHeader("Vary", vary);
            return res;
        };
        // Only an absent header earns the 400; one that is present but empty still goes to
        // DeviceKey. The 400 is marked uncached too, so a cache cannot replay it to a device that
        // sends the header.
        auto deviceKey = [this, uncached](const HttpRequest& req) {
            if (!req.HasHeader("device_token"))
                return uncached(HttpResponse::Text(400, "missing device_token header"), "device_token");
            return uncached(
                HttpResponse::Content(200, tokens->DeviceKey(req.Header("device_token")), "text/plain"),
                "device_token");
        };
        // Registered with and without the trailing slash so that both spellings reach the same
        // handler.
        server.AddRoute("GET", "/token/public/publickey/", deviceKey);
        server.AddRoute("GET", "/token/public/publickey", deviceKey);
        // ContentUrl takes the time in milliseconds, unlike CheckSignature below, which takes
        // seconds. Each exchange is counted, and only a 200 counts as a success.
        auto contentUrl = [this, uncached](const HttpRequest& req) {
            auto answer = tokens->ContentUrl(req.Header("device_id"), req.Header("token"), NowMs());
            metrics.CountTokenExchange(answer.status == 200);
            return uncached(FromAnswer(answer.status, answer.body, "text/plain"), "device_id, token");
        };
        server.AddRoute("GET", "/token/content/contentid/", contentUrl);
        server.AddRoute("GET", "/token/content/contentid", contentUrl);

        const auto downloadRate = static_cast<std::uint64_t>(s.downloadBytesPerSecond);
        server.AddPrefixRoute("GET", "/content/", [this, downloadRate](const HttpRequest& req) {
            const std::string name = req.path.substr(std::string_view("/content/").size());
            // The name is checked before it is used for the signature or the file system, so
            // anything that is not a content file name ends here with 404.
            if (!TokenService::IsContentFileName(name)) return HttpResponse::Text(404, "not found");
            // The signature is judged before the file is opened, so a request with a bad one gets
            // 403 whether or not the file exists. Expiry has its own message, and every other
            // failure is reported as a bad signature.
            auto check = tokens->CheckSignature(name, req.QueryParameter("expires"),
                                                req.QueryParameter("signature"), NowMs() / 1000);
            if (check == TokenService::UrlCheck::Expired)
                return HttpResponse::Text(403, "signed URL has expired");
            if (check != TokenService::UrlCheck::Valid) return HttpResponse::Text(403, "bad signature");
            auto file = content.Open(name);
            if (!file) return HttpResponse::Text(404, "not found");
            // A package's name carries its version, so its bytes never change; but a signed URL
            // must not outlive its expiry in any cache, whose key is the whole URL.
            const std::string expiresText = req.QueryParameter("expires");
            std::int64_t expires = 0;
            std::from_chars(expiresText.data(), expiresText.data() + expiresText.size(), expires);
            // The cache lifetime is what remains of the URL's own: with expires 1000 and the clock
            // at 940 it is 60 seconds. If the URL runs out between the signature check and this
            // line, the negative remainder becomes 0.
            const std::int64_t left = std::max<std::int64_t>(0, expires - NowMs() / 1000);
            const std::string cache = "public, max-age=" + std::to_string(left) + ", immutable";
            return content.Send(req, std::move(file), name, downloadRate, cache);
        });

        // A commit waits for the disk: off the I/O threads.
        server.AddRoute("POST", "/analytics/events",
                        [this](const HttpRequest& req) {
                            auto answer = analytics->Store(req.body, NowMs());
                            // The answer is counted before it is sent, refused batches included.
                            CountBatch(answer.status, answer.body);
                            return FromAnswer(answer.status, answer.body, "application/json");
                        },
                        {.blocking = true, .maxBodyBytes = s.analyticsMaxBytes});
        // Consults neither disk nor database, so it keeps answering while /readyz reports a
        // failure.
        server.AddRoute("GET", "/healthz", [](const HttpRequest&) { return HttpResponse::Text(200, "ok"); });
        // Both touch the disk (and the mail server): off the I/O threads.
        server.AddRoute(
            "GET", "/readyz",
            [this, &server, root = s.root](const HttpRequest&) { return Readiness(server, root); },
            {.blocking = true});
        server.AddRoute("GET", "/metrics",
                        [this, &server](const HttpRequest& req) {
                            // Refused peers are turned away before the gauges are gathered, which
                            // spares the database query behind MailQueueLength.
                            if (!metricsAllowFrom.Contains(req.peerAddress))
                                return HttpResponse::Text(403, "forbidden");
                            ServiceMetrics::Gauges g;
                            g.connections = server.OpenConnections();
                            g.mailQueue = MailQueueLength();
                            auto res = HttpResponse::Content(200, metrics.Render(g),
                                                             "text/plain; version=0.0.4; charset=utf-8");
                            res.SetHeader("Cache-Control", "no-store");
                            return res;
                        },
                        {.blocking = true});
    }

    // Takes the number of events from the answer's own JSON, so {"stored": 3} counts one
    // successful batch and 3 events. Parsing runs with exceptions off: text that is not JSON
    // yields a value that is not an object, and the count stays 0.
    void CountBatch(int status, const std::string& body) {
        std::int64_t stored = 0;
        if (status == 200) {
            auto j = nlohmann::json::parse(body, nullptr, false);
            if (j.is_object() && j.contains("stored") && j["stored"].is_number_integer())
                stored = j["stored"].get<std::int64_t>();
        }
        metrics.CountAnalyticsBatch(status == 200, stored);
    }

    // Not owned: ContentService holds the database. Bind sets this before calling
    // PrepareReadiness, which already uses it.
    ServiceDatabase* database = nullptr;

    std::int64_t MailQueueLength() {
        std::int64_t n = 0;
        std::string ignored;
        // No ledger yet (the relay never ran, or the database is away): nothing is being sent.
        database->Read(
            [&n](ServiceDatabase::Session& session) {
                // The table is looked up first so that the count is not prepared against a table
                // that does not exist. A failed lookup and a missing table both leave n at 0.
                auto ledger = session.HasTable("assistance_mail");
                if (!ledger || !ledger.Value()) return true;
                auto q = session.Prepare("SELECT count(*) FROM assistance_mail WHERE state = 'sending'");
                if (q.Next()) n = q.Int(0);
                return true;
            },
            &ignored);
        return n;
    }

    // Returns the first problem found, or an empty string. A directory needs the execute
    // permission as well as read, since without it the files inside cannot be opened. The clips
    // and welcome folders are not part of the check.
    std::string RootReadable(const std::filesystem::path& root) {
        for (const auto& folder : {root, root / "bucket", root / "content", root / "lang"}) {
            if (::access(folder.c_str(), R_OK | X_OK) != 0)
                return "cannot read " + folder.string() + ": " + std::strerror(errno);
        }
        return {};
    }

    // The probe's table, made once the database connects (at start or later).
    void PrepareReadiness() {
        std::string ignored;
        // The CHECK on id holds the table to a single row. PostgreSQL's INTEGER has 32 bits, too
        // few for milliseconds since 1970, hence BIGINT there; SQLite's INTEGER holds 64. An error
        // is dropped here because DatabaseWritable reports the trouble on each probe.
        database->EnsureSchema(
            "readiness", 1,
            {.sqlite = "CREATE TABLE readiness_probe (id INTEGER PRIMARY KEY CHECK (id = 1), "
                       "checked_at INTEGER NOT NULL)",
             .postgres = "CREATE TABLE readiness_probe (id INTEGER PRIMARY KEY CHECK (id = 1), "
                         "checked_at BIGINT NOT NULL)"},
            &ignored);
    }

    // Proves writability with a real committed write, which a plain connection test would not
    // show.
    std::string DatabaseWritable() {
        std::string why;
        const bool ok = database->Transaction(
            [](ServiceDatabase::Session& session) {
                // The first probe inserts row 1 and later ones overwrite its time, so frequent
                // probing does not grow the table.
                auto upsert = session.Prepare(
                    "INSERT INTO readiness_probe (id, checked_at) VALUES (1, ?) "
                    "ON CONFLICT(id) DO UPDATE SET checked_at = excluded.checked_at");
                upsert.Bind(1, NowMs());
                return upsert.Run();
            },
            &why);
        // An empty string means healthy to the caller, so a failure without a message needs a text
        // of its own.
        return ok ? std::string() : (why.empty() ? "cannot write" : why);
    }

    // Runs all checks even after one fails, so the answer lists every problem at once. The ordered
    // JSON type keeps them in the order they ran.
    HttpResponse Readiness(HttpServer& server, const std::filesystem::path& root) {
        nlohmann::ordered_json checks;
        bool ready = true;
        auto record = [&](const std::string& name, const std::string& problem) {
            // A repeated name overwrites the earlier text, but ready stays false once any check
            // has failed.
            checks[name] = problem.empty() ? "ok" : problem;
            ready = ready && problem.empty();
        };
        // This entry appears only during a stop and forces the 503, which tells a load balancer to
        // send new requests elsewhere.
        if (server.Stopping()) record("stopping", "the service is stopping");
        record("root", RootReadable(root));
        record("database", DatabaseWritable());
        for (const auto& [name, check] : readinessChecks) record(name, check());
        nlohmann::ordered_json j;
        j["ready"] = ready;
        j["checks"] = checks;
        auto res = HttpResponse::Content(ready ? 200 : 503, j.dump() + "\n", "application/json");
        res.SetHeader("Cache-Control", "no-store");
        return res;
    }
};

ContentService::ContentService(ServiceSettings settings) : settings_(std::move(settings)) {}

// Defined here because destroying the unique_ptr to Impl needs the complete type, which the header
// only declares.
ContentService::~ContentService() = default;

bool ContentService::Bind(std::string* error) {
    if (server_) return true;
    for (const char* folder : {"bucket", "content", "lang", "clips", "welcome"}) {
        std::error_code ec;
        // The error code is ignored: an existing folder is no error, and a folder that cannot be
        // made does not stop the bind.
        std::filesystem::create_directories(settings_.root / folder, ec);
    }
    // A database that cannot be opened takes the collector down (500, clients retry), never the
    // files and tokens; it is tried again with every request that needs it.
    std::string databaseError;
    auto database = settings_.OpenDatabase(&databaseError);
    auto impl = std::make_unique<Impl>(settings_);
    impl->database = database.get();
    impl->PrepareReadiness();
    // The store keeps a reference to the database object. Moving the owning pointer into database_
    // later does not move the object, so the reference stays valid.
    impl->analytics.emplace(*database, settings_.analyticsMaxEvents);
    // The import runs only when the tables are ready. Its n stays in scope for the last branch:
    // above 0 logs the move, below 0 the failure, and 0 logs nothing.
    if (!impl->analytics->Prepare(&databaseError)) {
        Debug::LogError("fixlane-content-service: database " + database->Describe() +
                        " unavailable (analytics answers 500 until it opens): " + databaseError);
    } else if (long n = impl->analytics->ImportLegacyFile(settings_.root / "data" / "analytics.jsonl",
                                                          &databaseError);
               n > 0) {
        Debug::Log("fixlane-content-service: moved " + std::to_string(n) +
                   " events from data/analytics.jsonl into the database");
    } else if (n < 0) {
        Debug::LogError(
            "fixlane-content-service: data/analytics.jsonl not imported (tried again next start): " +
            databaseError);
    }
    auto server = std::make_unique<HttpServer>(ServerOptions(settings_));
    // On failure the locals go away in reverse order, server first and database last, and server_
    // stays empty.
    if (!server->Bind(error)) return false;
    // Both port_ and server_ must be set before the base is built, since BaseUrl reads the port
    // from one and http or https from the other.
    port_ = server->port();
    server_ = std::move(server);
    // The signed URLs point at this server unless the settings name another address; the base is
    // only known once the port is.
    std::string base = settings_.contentBaseUrl.empty() ? BaseUrl() + "/content/" : settings_.contentBaseUrl;
    // The callback lets the token service ask whether a content file exists without knowing the
    // folder. It captures the plain Impl pointer, which stays good when ownership moves to impl_.
    impl->tokens.emplace(
        TokenService::Config{settings_.tokenSalt, settings_.serviceSecret, settings_.tokenWindowSeconds,
                             settings_.urlLifetimeSeconds, base},
        [p = impl.get()](const std::string& name) { return p->content.Resolve(name).has_value(); });
    std::string listError;
    auto allowed = AddressList::Parse(settings_.metricsAllowFrom, &listError);
    if (!allowed) {
        if (error) *error = "metricsAllowFrom: " + listError;
        return false;
    }
    impl->metricsAllowFrom = std::move(*allowed);
    server_->SetAccessObserver(
        [p = impl.get()](const HttpServer::AccessRecord& r) { p->metrics.Observe(r); });
    // Comes after tokens and analytics are filled, because the handlers registered here use both
    // unchecked.
    impl->Routes(*server_, settings_);
    database_ = std::move(database);
    impl_ = std::move(impl);
    return true;
}

// Has an effect only after a successful Bind; before that there is no Impl and the check is
// dropped. The list has no lock, so additions must be finished before requests are served.
void ContentService::AddReadinessCheck(std::string name, std::function<std::string()> check) {
    if (impl_) impl_->readinessChecks.emplace_back(std::move(name), std::move(check));
}

// Needs a successful Bind, since impl_ is dereferenced without a check.
ServiceMetrics& ContentService::metrics() {
    return impl_->metrics;
}

std::string ContentService::BaseUrl() const {
    std::string host = settings_.bind;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return std::string(server_ && server_->secure() ? "https" : "http") + "://" + host + ":" +
           std::to_string(port_);
}

// Without a bound server this returns an empty report at once.
HttpServer::StopReport ContentService::Run() {
    if (!server_) return {};
    return server_->Run();
}

void ContentService::Stop() {
    if (server_) server_->Stop();
}

void ContentService::StopNow() {
    if (server_) server_->StopNow();
}
