#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

class Engine;
class WebRequest;

// The run's HTTP machinery: one curl multi handle (so connections and TLS sessions are reused across
// requests, at most kMaxConnectionsPerHost at once to a host) driven by a poll hook on the engine
// it is given. Each frame's poll phase advances every
// transfer without waiting and completes the finished ones, so request completions (and the tasks
// awaiting them) land on the engine's main thread.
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

    // Transfers in flight, those waiting for a connection included.
    std::size_t activeRequests() const { return active_.size(); }

    // Advances all transfers and completes those that ended. The engine's poll hook calls it.
    void Poll();

private:
    friend class WebRequest;
    // Passes over the transfers in one poll at most (further passes only follow completions).
    static constexpr int kPollRounds = 4;
    bool Start(WebRequest& request);
    void Detach(WebRequest& request);

    Engine& engine_;
    int hookId_ = 0;
    void* multi_ = nullptr;  // CURLM*
    std::string caFile_;
    std::unordered_map<void*, WebRequest*> active_;  // easy handle -> request
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
