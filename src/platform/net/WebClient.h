#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class Engine;
class WebRequest;
struct WebTransfer;

// The run's HTTP machinery: one curl multi handle (so connections and TLS sessions are reused across
// requests, at most kMaxConnectionsPerHost at once to a host) driven by curl_multi_poll on an I/O
// thread of its own, so transfers move at wire speed whatever the frame rate and however long a
// frame takes. Bodies are stored (in memory, or streamed to their file and renamed into place) on
// that thread.
//
// The main thread hands requests over (WebRequest::SendWebRequest) and takes completions and
// progress in the engine's poll phase, so request completions (and the tasks awaiting them) land on
// the engine's main thread only. Cancelling (Abort, or dropping a request) never waits for the I/O
// thread: the transfer's temporary file is gone when it returns and the thread lets go of the
// transfer on its next pass, so dropping thousands of requests at once costs the main thread little.
//
// The newest live WebClient is current; WebRequest::SendWebRequest uses it. Destroy it before its
// engine. Destroying it completes the requests still in flight as ConnectionErrors.
class WebClient {
public:
    explicit WebClient(Engine& engine);
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    static WebClient* Current();

    // Connections open at once to one host (scheme, name and port); further requests to it wait
    // for one of them to be free. Six, as browsers keep over HTTP/1.1.
    static constexpr std::size_t kMaxConnectionsPerHost = 6;
    // Idle connections kept open for reuse, over all hosts.
    static constexpr std::size_t kIdleConnectionsKept = 24;

    // A PEM file of trusted certificate authorities used in place of the system store for requests
    // sent from now on (self-hosted services); empty restores the system store. Verification of the
    // peer and its host name always stays on.
    void SetCaFile(std::string path);
    const std::string& caFile() const { return caFile_; }

    // Called on the I/O thread whenever a completion waits for the main thread, so a window that
    // sleeps between frames can wake up for it. Must be cheap and must not call back into the client.
    void SetWakeHandler(std::function<void()> wake);

    // Transfers in flight, those waiting for a connection included.
    std::size_t activeRequests() const { return active_.size(); }

    // Delivers the completions and progress the I/O thread has for the main thread. The engine's
    // poll hook calls it.
    void Poll();

private:
    friend class WebRequest;
    using TransferPtr = std::shared_ptr<WebTransfer>;

    bool Start(WebRequest& request);
    // Cancels the request's transfer and leaves it to the I/O thread to take out of curl.
    void Detach(WebRequest& request);

    void Run();  // the I/O thread
    void TakeIncoming(std::unique_lock<std::mutex>& lock);
    void CollectFinished();
    // Hands `transfer` to curl when its origin has a place free, else queues it for one.
    void Admit(TransferPtr transfer);
    // A place of `origin` is free again: the next transfer waiting for it goes to curl.
    void Release(const std::string& origin);

    Engine& engine_;
    int hookId_ = 0;
    void* multi_ = nullptr;  // CURLM*
    std::string caFile_;
    // Main thread: the transfers handed over and not yet delivered, with their requests.
    std::unordered_map<WebTransfer*, WebRequest*> active_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // Shared with the I/O thread, under mutex_.
    std::mutex mutex_;
    std::vector<TransferPtr> toStart_, toCancel_, finished_;
    std::function<void()> wake_;
    bool quit_ = false;

    // I/O thread only: the transfers in the multi handle, and per origin those waiting for one of
    // its kMaxConnectionsPerHost places. Curl walks every handle it holds on each pass, so a burst of
    // hundreds of requests handed to it at once would cost that walk hundreds of times over.
    std::unordered_map<WebTransfer*, TransferPtr> running_;
    std::unordered_map<std::string, std::size_t> runningPerOrigin_;
    std::unordered_map<std::string, std::deque<TransferPtr>> waiting_;
    std::vector<TransferPtr> notStarted_;  // refused by curl, to be reported
    std::thread thread_;
};
