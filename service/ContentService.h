#pragma once

#include <atomic>
#include <memory>
#include <string>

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
//   POST /analytics/events  analytics collector                        (root/data/analytics.jsonl)
//   /healthz                liveness
//
// One access-log line per request (method, path without query, status, bytes, milliseconds);
// never a header value, query, token, key or signature.
class ContentService {
public:
    explicit ContentService(ServiceSettings settings);
    ~ContentService();
    ContentService(const ContentService&) = delete;
    ContentService& operator=(const ContentService&) = delete;

    // Binds the listening socket; false with a message when the address is taken or invalid.
    bool Bind(std::string* error);
    int port() const { return port_; }
    // "http://" + bind address + ":" + port.
    std::string BaseUrl() const;

    // Serves until Stop(); returns once in-flight requests have finished.
    void Run();
    // Safe from any thread, also before Run() is entered.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    ServiceSettings settings_;
    int port_ = 0;
};
