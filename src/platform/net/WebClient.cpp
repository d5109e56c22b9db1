#include "net/WebClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/Debug.h"
#include "engine/Engine.h"
#include "net/WebRequest.h"

namespace {
// Clients nest like engines: the newest live one is current.
std::vector<WebClient*>& Clients() {
    static std::vector<WebClient*> clients;
    return clients;
}

CURLM* Multi(void* m) {
    return static_cast<CURLM*>(m);
}
}  // namespace

WebClient::WebClient(Engine& engine) : engine_(engine) {
    static std::once_flag curlInit;
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    if (!multi_) {
        Debug::LogError("WebClient: cannot create the transfer engine; every request will fail");
    } else {
        // Requests past the per-host cap wait inside curl for a connection of that host to be free,
        // and reuse it: a burst of picture requests costs a few connections, not one each.
        curl_multi_setopt(Multi(multi_), CURLMOPT_MAX_HOST_CONNECTIONS,
                          static_cast<long>(kMaxConnectionsPerHost));
        // Idle connections kept for reuse once their transfers are done (several hosts' worth).
        curl_multi_setopt(Multi(multi_), CURLMOPT_MAXCONNECTS, static_cast<long>(kIdleConnectionsKept));
    }
    hookId_ = engine_.AddHook(Engine::Phase::Poll, [this] { Poll(); });
    Clients().push_back(this);
}

WebClient::~WebClient() {
    *alive_ = false;
    auto& clients = Clients();
    clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
    engine_.RemoveHook(hookId_);

    // Detach everything before any completion callback runs, so a callback that drops or sends
    // requests never reaches this half-destroyed client.
    std::vector<std::weak_ptr<WebRequest>> pending;
    for (auto& [easy, request] : active_) {
        curl_multi_remove_handle(Multi(multi_), static_cast<CURL*>(easy));
        request->client_ = nullptr;
        pending.push_back(request->weak_from_this());
    }
    active_.clear();
    for (auto& weak : pending)
        if (auto request = weak.lock())
            request->Finish(WebRequest::Result::ConnectionError, "Web client closed");
    if (multi_) curl_multi_cleanup(Multi(multi_));
}

WebClient* WebClient::Current() {
    auto& clients = Clients();
    return clients.empty() ? nullptr : clients.back();
}

void WebClient::SetCaFile(std::string path) {
    caFile_ = std::move(path);
}

bool WebClient::Start(WebRequest& request) {
    if (!multi_) {
        request.Finish(WebRequest::Result::ConnectionError, "Web client unavailable");
        return false;
    }
    if (auto error = request.Prepare(caFile_)) {
        Debug::LogError(request.LogPrefix() + " not sent: " + *error);
        request.Finish(WebRequest::Result::ConnectionError, *error);
        return false;
    }
    if (CURLMcode rc = curl_multi_add_handle(Multi(multi_), static_cast<CURL*>(request.easy_));
        rc != CURLM_OK) {
        std::string error = curl_multi_strerror(rc);
        Debug::LogError(request.LogPrefix() + " not sent: " + error);
        request.Finish(WebRequest::Result::ConnectionError, error);
        return false;
    }
    request.client_ = this;
    active_[request.easy_] = &request;
    return true;
}

void WebClient::Detach(WebRequest& request) {
    if (request.client_ != this) return;
    curl_multi_remove_handle(Multi(multi_), static_cast<CURL*>(request.easy_));
    active_.erase(request.easy_);
    request.client_ = nullptr;
}

void WebClient::Poll() {
    if (active_.empty()) return;
    auto alive = alive_;
    // Never waits: each round only moves the data that is ready now. A round that completes
    // transfers is followed by another, so requests waiting for a connection start on the one just
    // freed in this frame rather than the next.
    for (int round = 0; round < kPollRounds && !active_.empty(); ++round) {
        int running = 0;
        curl_multi_perform(Multi(multi_), &running);
        int completed = 0;
        int queued = 0;
        // One message at a time: a completion callback may drop other requests (which removes
        // their messages from curl's queue) or destroy this client.
        while (CURLMsg* msg = curl_multi_info_read(Multi(multi_), &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            CURLcode code = msg->data.result;
            curl_multi_remove_handle(Multi(multi_), easy);
            auto it = active_.find(easy);
            if (it == active_.end()) continue;
            WebRequest* request = it->second;
            active_.erase(it);
            request->client_ = nullptr;
            ++completed;
            // Held so the request outlives its own completion callbacks even if they drop it.
            auto keep = request->shared_from_this();
            request->OnTransferDone(static_cast<int>(code));
            keep.reset();
            if (!*alive) return;
        }
        if (completed == 0) break;
    }
}
