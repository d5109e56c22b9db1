#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/HttpRequest.h"
#include "service/HttpResponse.h"

// The content service's HTTP/1.1 server (Boost.Beast parsing over Boost.Asio), made to stay up
// under hostile clients and heavy load.
//
// Adding a route. A route is a method, a path and a function from a plain HttpRequest to a plain
// HttpResponse; no server types leak into handlers:
//
//   server.AddRoute("POST", "/support/assistance", [&relay](const HttpRequest& req) {
//       return relay.Send(req.body, req.peerAddress);   // -> HttpResponse
//   }, {.blocking = true, .maxBodyBytes = 64 * 1024});
//
// `AddRoute` matches the path exactly, `AddPrefixRoute` every path under a prefix (the longest
// prefix wins; exact routes before prefixes). A GET route also answers HEAD. A known path with
// another method gets 405, an unknown path 404. Handlers run on an I/O thread and must return
// quickly (no disk syncs, no network); a handler that blocks (a database commit, an SMTP
// exchange) sets `blocking` and runs on a separate worker pool while the I/O threads go on
// serving. A blocking handler that waits on another server (SMTP) names a pool of its own
// (`pool`, made with AddWorkerPool) so it can never take the threads the other blocking routes
// need; such a pool runs so many at once and lets so many more wait, and answers 503 with
// Retry-After at once past that. A handler is called only with a complete request that passed
// the limits below; an exception from it is answered with 500.
//
// Threads. `ioThreads` threads each run their own event loop; every connection lives on one loop,
// so a connection's work is never concurrent with itself and no thread is tied to a connection.
// `workerThreads` run blocking handlers.
//
// Limits, each refused with a clear status and logged:
//   - request head (request line and headers): `maxHeaderBytes` and `maxHeaderCount` (431);
//   - body: `maxBodyBytes` or the route's own, whatever the transfer encoding (413, chunked
//     bodies are counted as they arrive); a POST or PUT without a length gets 411 at once;
//   - time: once the first byte of a request has arrived the whole head must arrive within
//     `requestHeadSeconds` (408), the body within `requestBodySeconds`; a keep-alive connection
//     with no request for `idleSeconds` is closed; a reader that takes no bytes for
//     `sendStallSeconds` is dropped;
//   - connections: past `maxConnections` a new connection gets 503 and is closed at once; so does
//     one that arrives while the process has no file descriptors left (a spare one is kept for
//     that), which is logged once when it starts and once when it ends, while the connections
//     already open are served on.
// Pipelined requests are answered one after the other, in order.
//
// Stopping. Stop() (from any thread, e.g. the one that takes SIGTERM) stops accepting, still serves
// connections already waiting in the listen queue, closes idle keep-alive connections, and lets
// requests in flight finish; after `drainSeconds` whatever is left is cut. Run() then returns what
// was cut, and the log says so.
//
// Access log: one JSON object per line and request,
//   {"time":"2027-01-04T20:55:01.123Z","client":"203.0.113.7","forwardedFor":"203.0.113.7",
//    "method":"GET","path":"/bucket/a.json","route":"/bucket/","status":200,"bytes":512,
//    "ms":0.84,"outcome":"ok"}
// where bytes are the body bytes actually sent and outcome is `ok`, `cut` (the client went away),
// `stalled` (the client stopped reading), `drain` (cut by the drain deadline) or `refused`
// (answered before a request could be read; method and path then read "-"). The client is the
// connection's peer, unless the peer is one of `trustedProxies`: then X-Forwarded-For is believed
// (and logged as `forwardedFor`), and the client is its last address that is not a trusted proxy.
// X-Forwarded-For from anyone else is ignored. The path is logged without its query (so never
// with a signature); no other header value ever is.
class HttpServer {
public:
    struct Options {
        std::string bind = "127.0.0.1";
        int port = 0;  // 0: any free port
        int ioThreads = 2;
        int workerThreads = 4;
        int maxConnections = 4096;
        std::size_t maxHeaderBytes = 16 * 1024;
        std::size_t maxHeaderCount = 100;
        std::size_t maxBodyBytes = 1 << 20;
        double requestHeadSeconds = 10;
        double requestBodySeconds = 30;
        double idleSeconds = 30;
        double sendStallSeconds = 60;
        double drainSeconds = 20;
        // PEM files; both set: every connection speaks TLS.
        std::string tlsCertFile;
        std::string tlsKeyFile;
        // Addresses or networks ("10.0.0.0/8") of the proxies in front whose X-Forwarded-For is
        // believed; invalid entries are refused by Bind.
        std::vector<std::string> trustedProxies;
    };

    // One request as the access log and the metrics see it.
    struct AccessRecord {
        std::int64_t timeMs = 0;   // when the answer was finished, milliseconds since 1970
        std::string client;        // see above
        std::string peer;          // the connection's peer
        std::string forwardedFor;  // the header, when the peer is a trusted proxy
        std::string method;        // "-" when refused before the request line was read
        std::string path;
        std::string route;  // the matched route's path or prefix; empty when none matched
        int status = 0;
        std::uint64_t bytes = 0;
        double seconds = 0;
        std::string outcome;
    };
    using AccessObserver = std::function<void(const AccessRecord&)>;
    static std::string AccessJson(const AccessRecord& record);

    struct RouteOptions {
        bool blocking = false;         // run on the worker pool
        std::size_t maxBodyBytes = 0;  // 0: the server's maxBodyBytes
        std::string pool = {};         // blocking on this pool (AddWorkerPool) instead of the shared one
    };

    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // One finished line of the access log.
    using LogSink = std::function<void(const std::string&)>;

    // What Run() reports once the server has stopped.
    struct StopReport {
        int cutResponses = 0;  // responses still being sent at the drain deadline
        int cutRequests = 0;   // requests still being read or handled at the drain deadline
        int closedIdle = 0;    // idle keep-alive connections closed when the drain began
        bool clean() const { return cutResponses == 0 && cutRequests == 0; }
    };

    explicit HttpServer(Options options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // A pool of `threads` for the blocking routes that name it, with room for `queue` requests
    // waiting; added before the routes that use it.
    void AddWorkerPool(const std::string& name, int threads, int queue);
    // Routes are added before Run(). A route naming a pool that was not added throws
    // std::logic_error.
    void AddRoute(std::string method, std::string path, Handler handler, RouteOptions options);
    void AddRoute(std::string method, std::string path, Handler handler);
    void AddPrefixRoute(std::string method, std::string prefix, Handler handler, RouteOptions options);
    void AddPrefixRoute(std::string method, std::string prefix, Handler handler);
    // Where access-log lines go (stderr by default).
    void SetLogSink(LogSink sink);
    // Called with every access record too (the metrics), on the thread that finished the answer.
    void SetAccessObserver(AccessObserver observer);
    // Connections open now.
    int OpenConnections() const;
    // Whether Stop() has begun (a load balancer should stop sending requests).
    bool Stopping() const;

    // Binds the listening socket (and loads the TLS files); false with a message when it cannot.
    bool Bind(std::string* error);
    int port() const;
    bool secure() const;

    // Serves until Stop() has drained; safe to call once, after Bind().
    StopReport Run();
    // Starts the graceful stop. Safe from any thread, also before Run() is entered.
    void Stop();
    // Ends the drain now, cutting whatever is left (an operator's second SIGTERM). Safe from any
    // thread.
    void StopNow();

    // The server's state, defined in its source; public only so the source's connection classes
    // can reach it.
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
