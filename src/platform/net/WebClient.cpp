/*
 * Passes HTTP transfers between the main thread, where requests live, and one I/O thread that
 * drives curl. Start puts a transfer in toStart_ and wakes the thread, TakeIncoming admits it to
 * curl or queues it by origin, CollectFinished moves it to finished_, and Poll finds its request
 * in active_ and completes it. mutex_ guards the hand-over lists, the wake handler and the quit
 * flag; the transfers themselves run without it. The destructor has to join the thread before it
 * may touch the maps that thread owns.
 */
#include "net/WebClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/Debug.h"
#include "engine/Engine.h"
#include "net/WebRequest.h"
#include "net/WebTransfer.h"

namespace {
// Clients nest like engines: the newest live one is current.
std::vector<WebClient*>& Clients() {
    static std::vector<WebClient*> clients;
    return clients;
}

CURLM* Multi(void* m) {
    return static_cast<CURLM*>(m);
}

CURL* Easy(void* e) {
    return static_cast<CURL*>(e);
}

// The longest the I/O thread sleeps when nothing happens; requests and cancels wake it at once.
constexpr int kIdlePollMs = 1000;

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
        // Started only after the options are set: the multi handle has no lock of its own, and
        // from here on the other threads may only call curl_multi_wakeup on it.
        thread_ = std::thread([this] { Run(); });
    }
    hookId_ = engine_.AddHook(Engine::Phase::Poll, [this] { Poll(); });
    Clients().push_back(this);
}

WebClient::~WebClient() {
    *alive_ = false;
    auto& clients = Clients();
    clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
    engine_.RemoveHook(hookId_);

    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        curl_multi_wakeup(Multi(multi_));
        thread_.join();
    }
    // The I/O thread is gone: what it held is this thread's now.
    for (auto& [transfer, owned] : running_) {
        // Curl wants easy handles out of the multi handle before either is cleaned up, so this
        // precedes both the clearing of the maps and curl_multi_cleanup.
        curl_multi_remove_handle(Multi(multi_), Easy(transfer->easy));
        transfer->inMulti = false;
    }
    running_.clear();
    waiting_.clear();
    notStarted_.clear();
    toStart_.clear();
    toCancel_.clear();
    finished_.clear();

    // Detach everything before any completion callback runs, so a callback that drops or sends
    // requests never reaches this half-destroyed client.
    std::vector<std::weak_ptr<WebRequest>> pending;
    for (auto& [transfer, request] : active_) {
        request->client_ = nullptr;
        // Weak, since the callback of one request may destroy another further down the list;
        // lock() then fails and that one is skipped.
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

void WebClient::SetWakeHandler(std::function<void()> wake) {
    // The I/O thread copies the handler under this lock but calls the copy after releasing it, so
    // a replaced handler can still run once after this returns.
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

bool WebClient::Start(WebRequest& request) {
    if (!multi_) {
        request.Finish(WebRequest::Result::ConnectionError, "Web client unavailable");
        return false;
    }
    TransferPtr transfer = request.MakeTransfer();
    if (auto error = transfer->Prepare(caFile_)) {
        Debug::LogError(request.LogPrefix() + " not sent: " + *error);
        request.Finish(WebRequest::Result::ConnectionError, *error);
        return false;
    }
    request.transfer_ = transfer;
    request.client_ = this;
    active_[transfer.get()] = &request;
    {
        std::lock_guard lock(mutex_);
        toStart_.push_back(std::move(transfer));
    }
    // A wake-up sent while the thread is not polling makes its next curl_multi_poll return at
    // once, so a transfer queued just after TakeIncoming does not wait out kIdlePollMs.
    curl_multi_wakeup(Multi(multi_));
    return true;
}

void WebClient::Detach(WebRequest& request) {
    if (request.client_ != this) return;
    TransferPtr transfer = request.transfer_;
    active_.erase(transfer.get());
    request.client_ = nullptr;
    // Flagged before it is queued, so that TakeIncoming and Release, which test cancelled(), do
    // not hand it to curl if they reach it first.
    transfer->Cancel();
    // Waiting or queued transfers are skipped where the I/O thread meets them; only one in curl
    // needs taking out.
    {
        std::lock_guard lock(mutex_);
        toCancel_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(Multi(multi_));
}

void WebClient::Run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        TakeIncoming(lock);
        lock.unlock();
        if (!running_.empty()) {
            int running = 0;
            curl_multi_perform(Multi(multi_), &running);
        }
        CollectFinished();
        // Returns when a socket is ready, curl's own timers are due, or the main thread wakes it.
        curl_multi_poll(Multi(multi_), nullptr, 0, kIdlePollMs, nullptr);
        lock.lock();
    }
}

void WebClient::TakeIncoming(std::unique_lock<std::mutex>&) {
    for (TransferPtr& transfer : toStart_)
        if (!transfer->cancelled()) Admit(std::move(transfer));
    toStart_.clear();
    for (TransferPtr& transfer : toCancel_) {
        // Such a transfer was never admitted, still waits for a place or has already finished: it
        // has no handle to remove and no place to free.
        if (!transfer->inMulti) continue;
        curl_multi_remove_handle(Multi(multi_), Easy(transfer->easy));
        transfer->inMulti = false;
        running_.erase(transfer.get());
        Release(transfer->origin);
    }
    toCancel_.clear();
}

void WebClient::Admit(TransferPtr transfer) {
    std::size_t& places = runningPerOrigin_[transfer->origin];
    if (places >= kMaxConnectionsPerHost) {
        waiting_[transfer->origin].push_back(std::move(transfer));
        return;
    }
    if (CURLMcode rc = curl_multi_add_handle(Multi(multi_), Easy(transfer->easy)); rc != CURLM_OK) {
        transfer->error = std::string("Not sent: ") + curl_multi_strerror(rc);
        notStarted_.push_back(std::move(transfer));
        return;
    }
    ++places;
    transfer->inMulti = true;
    WebTransfer* key = transfer.get();
    running_[key] = std::move(transfer);
}

void WebClient::Release(const std::string& origin) {
    auto places = runningPerOrigin_.find(origin);
    // The place is given back before Admit, which checks the cap again: with six running the count
    // drops to five, the next in line passes the check and brings it back to six. Admitting first
    // would only queue it again.
    if (places != runningPerOrigin_.end() && places->second > 0) --places->second;
    auto queue = waiting_.find(origin);
    if (queue == waiting_.end()) return;
    while (!queue->second.empty()) {
        TransferPtr next = std::move(queue->second.front());
        queue->second.pop_front();
        if (next->cancelled()) continue;
        Admit(std::move(next));
        return;
    }
    waiting_.erase(queue);
}

void WebClient::CollectFinished() {
    std::vector<TransferPtr> done = std::move(notStarted_);
    notStarted_.clear();
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(Multi(multi_), &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        // Copied out now because curl's message is no longer valid once its handle is removed from
        // the multi handle.
        CURL* easy = msg->easy_handle;
        CURLcode code = msg->data.result;
        void* priv = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &priv);
        auto it = running_.find(static_cast<WebTransfer*>(priv));
        curl_multi_remove_handle(Multi(multi_), easy);
        if (it == running_.end()) continue;
        WebTransfer& transfer = *it->second;
        transfer.inMulti = false;
        // A followed redirect goes back to curl on the same easy handle and stays in running_,
        // keeping its place. If curl refuses it, code is still CURLE_OK, and transfer.error is
        // what makes OnTransferDone report a failure.
        if (code == CURLE_OK && transfer.FollowRedirect()) {
            if (curl_multi_add_handle(Multi(multi_), easy) == CURLM_OK) {
                transfer.inMulti = true;
                continue;
            }
            transfer.error = "Cannot follow the redirect";
        }
        transfer.Finish(static_cast<int>(code));
        // done now owns the transfer, which keeps the reference valid for Release after the erase.
        done.push_back(std::move(it->second));
        running_.erase(it);
        Release(transfer.origin);
    }
    // Release may have admitted waiting transfers that curl refused; collecting them here reports
    // them in this pass.
    for (TransferPtr& transfer : notStarted_) done.push_back(std::move(transfer));
    notStarted_.clear();
    if (done.empty()) return;
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        for (TransferPtr& transfer : done) finished_.push_back(std::move(transfer));
        wake = wake_;
    }
    if (wake) wake();
}

void WebClient::Poll() {
    std::vector<TransferPtr> done;
    {
        std::lock_guard lock(mutex_);
        done.swap(finished_);
    }
    for (auto& [transfer, request] : active_) request->SyncProgress(*transfer);
    auto alive = alive_;
    for (TransferPtr& transfer : done) {
        // A request aborted or dropped after its transfer finished is no longer in active_. The
        // address cannot belong to a newer transfer, since done still owns this one.
        auto it = active_.find(transfer.get());
        if (it == active_.end()) continue;
        WebRequest* request = it->second;
        active_.erase(it);
        request->client_ = nullptr;
        // Held so the request outlives its own completion callbacks even if they drop it.
        auto keep = request->shared_from_this();
        request->OnTransferDone(*transfer);
        keep.reset();
        // A callback may have destroyed this client, so only locals are read here. The completions
        // left in done need no delivery: their requests were still in active_, and the destructor
        // completed them.
        if (!*alive) return;
    }
}
