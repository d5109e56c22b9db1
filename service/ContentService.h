#pragma once

#include <memory>
#include <string>

#include <functional>

#include "service/HttpServer.h"
#include "service/ServiceDatabase.h"
#include "service/ServiceMetrics.h"
#include "service/ServiceSettings.h"

// The content service: every host kind the app reaches, each under its own path prefix of one
// server, so each of the app's base URLs can point here (or, in production, at separate hosts):
//
//   /bucket/...             storage bucket: catalogue, pictures, version files   (root/bucket/)
//   /token/public/publickey/     device key           (header "device_token")
//   /token/content/contentid/    signed content URL   (headers "device_id", "token")
//   /content/<file>?expires=..&signature=..   content files behind signed URLs   (root/content/)
//   /lang/...               language-file host                                   (root/lang/)
//   /clips/...              step and sequence clips                              (root/clips/)
//   /welcome/...            welcome-video host                                   (root/welcome/)
//   POST /analytics/events  analytics collector                 (the service database, see README)
//   /healthz                liveness: the process answers
//   /readyz                 readiness: the root is readable, the database writable, and every
//                           check added with AddReadinessCheck holds (503 with the reasons if not,
//                           and while stopping)
//   /metrics                Prometheus text, only for peers in metricsAllowFrom (ServiceMetrics)
//
// Other modules join in between Bind() and Run(): they add routes to server() and tables to
// database() (see HttpServer and ServiceDatabase for how):
//
//   ContentService service(settings);
//   if (!service.Bind(&error)) ...
//   AssistanceRelay relay(service.database(), settings);   // its own tables
//   relay.AddRoutes(service.server());                    // its own routes
//   service.Run();
class ContentService {
public:
    explicit ContentService(ServiceSettings settings);
    ~ContentService();
    ContentService(const ContentService&) = delete;
    ContentService& operator=(const ContentService&) = delete;

    // Opens the database and binds the listening socket; false with a message when the address
    // is taken or invalid, the TLS files do not load, or the database cannot be opened.
    bool Bind(std::string* error);
    int port() const { return port_; }
    // "http://" or "https://" + bind address + ":" + port.
    std::string BaseUrl() const;

    // Valid after a successful Bind().
    HttpServer& server() { return *server_; }
    ServiceDatabase& database() { return *database_; }

    // A check /readyz runs besides its own: empty when fine, else why not (no secrets). Before Run.
    void AddReadinessCheck(std::string name, std::function<std::string()> check);
    ServiceMetrics& metrics();

    // Serves until Stop() has drained; what was cut.
    HttpServer::StopReport Run();
    // Starts the graceful stop. Safe from any thread, also before Run() is entered.
    void Stop();
    // Ends a stop's drain now, cutting what is left.
    void StopNow();

private:
    struct Impl;
    // Destroyed in reverse: the server (whose handlers use the rest) first, the database last.
    std::unique_ptr<ServiceDatabase> database_;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<HttpServer> server_;
    ServiceSettings settings_;
    int port_ = 0;
};
