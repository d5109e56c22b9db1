#include "service/ContentService.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "core/Debug.h"
#include "service/AnalyticsStore.h"
#include "service/StaticFiles.h"
#include "service/TokenService.h"

namespace {

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Request paths come from outside; keep the log one line per request whatever they hold.
std::string LogSafe(const std::string& s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s.substr(0, 512)) {
        if (c < 0x20 || c == 0x7F || c == ' ' || c == '%') {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

void Text(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body.empty() || body.back() == '\n' ? body : body + "\n", "text/plain; charset=utf-8");
}

// Set when a request enters routing, read by the access logger on the same worker thread.
thread_local std::chrono::steady_clock::time_point tRequestStart{};

}  // namespace

struct ContentService::Impl {
    httplib::Server server;
    StaticFiles bucket, content, lang, clips, welcome;
    std::optional<TokenService> tokens;  // made once the port, and so the URL base, is known
    AnalyticsStore analytics;
    std::atomic<bool> stopRequested{false};

    explicit Impl(const ServiceSettings& s)
        : bucket(s.root / "bucket"),
          content(s.root / "content"),
          lang(s.root / "lang"),
          clips(s.root / "clips"),
          welcome(s.root / "welcome"),
          analytics(s.root / "data" / "analytics.jsonl", s.analyticsMaxEvents) {}

    void MountStatic(const std::string& prefix, const StaticFiles& files) {
        server.Get(prefix + "(.*)", [&files](const httplib::Request& req, httplib::Response& res) {
            auto file = files.Resolve(req.matches[1].str());
            if (!file) return Text(res, 404, "not found");
            StaticFiles::Serve(req, res, *file);
        });
    }

    void Routes(const ServiceSettings& s) {
        server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
            tRequestStart = std::chrono::steady_clock::now();
            // httplib would apply the parsed ranges again to what the file route answers, without
            // clamping them to the file; the file route reads the Range header itself.
            const_cast<httplib::Request&>(req).ranges.clear();
            return httplib::Server::HandlerResponse::Unhandled;
        });

        for (auto* p : {&bucket, &content, &lang, &clips, &welcome}) {
            std::error_code ec;
            std::filesystem::create_directories(p->base(), ec);
        }
        MountStatic("/bucket/", bucket);
        MountStatic("/lang/", lang);
        MountStatic("/clips/", clips);
        MountStatic("/welcome/", welcome);

        server.Get("/token/public/publickey/?", [this](const httplib::Request& req, httplib::Response& res) {
            if (!req.has_header("device_token")) return Text(res, 400, "missing device_token header");
            res.status = 200;
            res.set_content(tokens->DeviceKey(req.get_header_value("device_token")), "text/plain");
        });
        server.Get("/token/content/contentid/?", [this](const httplib::Request& req, httplib::Response& res) {
            auto answer =
                tokens->ContentUrl(req.get_header_value("device_id"), req.get_header_value("token"), NowMs());
            if (answer.status == 200) {
                res.status = 200;
                res.set_content(answer.body, "text/plain");
            } else {
                Text(res, answer.status, answer.body);
            }
        });
        server.Get("/content/([^/]+)", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.matches[1].str();
            if (!TokenService::IsContentFileName(name)) return Text(res, 404, "not found");
            auto check = tokens->CheckSignature(name, req.get_param_value("expires"),
                                                req.get_param_value("signature"), NowMs() / 1000);
            if (check == TokenService::UrlCheck::Expired) return Text(res, 403, "signed URL has expired");
            if (check != TokenService::UrlCheck::Valid) return Text(res, 403, "bad signature");
            auto file = content.Resolve(name);
            if (!file) return Text(res, 404, "not found");
            // Signed URLs differ per request; nothing between us and the client should keep them.
            res.set_header("Cache-Control", "private, no-store");
            StaticFiles::Serve(req, res, *file);
        });
        server.Post("/analytics/events", [this](const httplib::Request& req, httplib::Response& res) {
            auto answer = analytics.Store(req.body, NowMs());
            if (answer.status == 200) {
                res.status = 200;
                res.set_content(answer.body, "application/json");
            } else {
                Text(res, answer.status, answer.body);
            }
        });
        server.Get("/healthz", [](const httplib::Request&, httplib::Response& res) { Text(res, 200, "ok"); });

        server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return;
            switch (res.status) {
                case 404:
                    return Text(res, 404, "not found");
                case 413:
                    return Text(res, 413, "request too large");
                case 416:
                    return Text(res, 416, "range not satisfiable");
                default:
                    return Text(res, res.status, "request refused");
            }
        });
        server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            Text(res, 500, "internal error");
        });
        server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::string ms = "-";
            if (tRequestStart != std::chrono::steady_clock::time_point{}) {
                auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - tRequestStart)
                              .count();
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(us) / 1000.0);
                ms = buf;
            }
            tRequestStart = {};
            std::string bytes = req.method == "HEAD" ? "0" : res.get_header_value("Content-Length");
            if (bytes.empty()) bytes = std::to_string(res.body.size());
            Debug::Log(LogSafe(req.method) + " " + LogSafe(req.path) + " " + std::to_string(res.status) +
                       " " + bytes + " " + ms);
        });

        const int threads = s.EffectiveThreads();
        server.new_task_queue = [threads] {
            return new httplib::ThreadPool(static_cast<std::size_t>(threads));
        };
        server.set_keep_alive_max_count(1000);
        server.set_read_timeout(10);
        // Players pause; give a stalled reader time before the connection is dropped.
        server.set_write_timeout(60);
        server.set_payload_max_length(s.analyticsMaxBytes);
        server.set_tcp_nodelay(true);
    }
};

ContentService::ContentService(ServiceSettings settings) : settings_(std::move(settings)) {}

ContentService::~ContentService() {
    Stop();
}

bool ContentService::Bind(std::string* error) {
    if (impl_) return true;
    // The signed URLs point at this server unless the settings name another address; the base is
    // only known once the port is.
    auto impl = std::make_unique<Impl>(settings_);
    // Socket options (TCP_NODELAY above all) apply to the listening socket, which accepted ones
    // inherit, so they must be set before binding. Routes reach the token service only per request.
    impl->Routes(settings_);
    int port = settings_.port;
    bool ok;
    if (port == 0) {
        port = impl->server.bind_to_any_port(settings_.bind);
        ok = port > 0;
    } else {
        ok = impl->server.bind_to_port(settings_.bind, port);
    }
    if (!ok) {
        if (error) *error = "cannot listen on " + settings_.bind + ":" + std::to_string(settings_.port);
        return false;
    }
    port_ = port;
    std::string base = settings_.contentBaseUrl.empty() ? BaseUrl() + "/content/" : settings_.contentBaseUrl;
    impl->tokens.emplace(
        TokenService::Config{settings_.tokenSalt, settings_.serviceSecret, settings_.tokenWindowSeconds,
                             settings_.urlLifetimeSeconds, base},
        [p = impl.get()](const std::string& name) { return p->content.Resolve(name).has_value(); });
    impl_ = std::move(impl);
    return true;
}

std::string ContentService::BaseUrl() const {
    std::string host = settings_.bind;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(port_);
}

void ContentService::Run() {
    if (!impl_ || impl_->stopRequested) return;
    impl_->server.listen_after_bind();
}

void ContentService::Stop() {
    if (!impl_) return;
    impl_->stopRequested = true;
    impl_->server.stop();
}
