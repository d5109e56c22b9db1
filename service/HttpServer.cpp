#include "service/HttpServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/asn1.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Debug.h"
#include "service/AddressList.h"
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

namespace {

using Clock = std::chrono::steady_clock;

// Size of one socket read, and the room the connection buffer has beyond the header limit.
constexpr std::size_t kReadChunk = 16 * 1024;
// Files up to this size are read and sent with their head in one write; larger ones are streamed.
constexpr std::uint64_t kSmallFile = 64 * 1024;
// Largest piece Paced writes at once, and its piece size when no rate is set.
constexpr std::size_t kStreamChunk = 256 * 1024;
// The most one sendfile call is asked to move; SendFile yields after four successful calls, so
// after at most 4 MiB.
constexpr std::size_t kSendfileChunk = 1 << 20;
// An error answer is followed by reading (and dropping) what the client still sends, for at most
// this long, so that closing does not reset the connection before the answer is read.
constexpr auto kLingerTime = std::chrono::seconds(2);
// Linger stops after about 4 MiB even if time is left, so a client that keeps uploading cannot
// hold the connection by volume.
constexpr std::size_t kLingerBytes = 4 << 20;

Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// The Date header, formatted once a second per thread.
const std::string& HttpDate() {
    // Thread-local, so no lock is needed. The returned reference is rewritten by a later call on
    // the same thread, so callers copy the text at once.
    thread_local std::time_t last = 0;
    thread_local std::string text;
    std::time_t now = std::time(nullptr);
    if (now != last) {
        last = now;
        std::tm tm{};
        gmtime_r(&now, &tm);
        char buf[64];
        std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
        text = buf;
    }
    return text;
}

// Methods that must declare a body: without a length or chunked coding they are answered 411.
bool IsBodyMethod(std::string_view m) {
    return m == "POST" || m == "PUT" || m == "PATCH";
}

// The casts matter because tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A read that ended because the client closed, reset or was cut (or our own cancel): there is
// no one to answer.
bool ClientWentAway(const ErrorCode& ec) {
    return ec == asio::error::operation_aborted || ec == asio::error::eof ||
           ec == http::error::end_of_stream || ec == http::error::partial_message ||
           ec == asio::error::connection_reset || ec == asio::error::bad_descriptor;
}

// An ASN.1 time as "2027-01-04 20:41:23 UTC".
std::string CertificateTime(const ASN1_TIME* t) {
    std::tm tm{};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return "an unreadable date";
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

// Why the context's certificate is not valid now ("has expired: valid from .. until .."), or empty.
std::string CertificateOutOfDate(SSL_CTX* ctx) {
    X509* cert = SSL_CTX_get0_certificate(ctx);
    if (!cert) return {};
    const ASN1_TIME* from = X509_get0_notBefore(cert);
    const ASN1_TIME* until = X509_get0_notAfter(cert);
    std::string state;
    if (X509_cmp_current_time(until) <= 0) {
        state = "has expired";
    } else if (X509_cmp_current_time(from) >= 0) {
        state = "is not valid yet";
    } else {
        return {};
    }
    return state + ": valid from " + CertificateTime(from) + " until " + CertificateTime(until);
}

// The answer to a connection the server cannot take (past the cap, or out of descriptors).
constexpr std::string_view kBusy =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 21\r\nRetry-After: 1\r\nConnection: close\r\n\r\ntoo many connections\n";

// Where a connection stands, which decides its fate in a drain. Idle waits for a request's first
// bytes, Head covers the TLS handshake and reading the head, Busy the body and the handler,
// Sending the answer. ForceClose counts Sending as a cut response, and Head and Busy as cut
// requests.
enum class Phase { Idle, Head, Busy, Sending };

// Threads of their own for blocking routes that wait on something elsewhere.
struct WorkerPool {
    WorkerPool(int threads, int queue)
        : pool(static_cast<std::size_t>(std::max(1, threads))),
          capacity(static_cast<std::size_t>(std::max(1, threads) + std::max(0, queue))) {}
    asio::thread_pool pool;
    const std::size_t capacity;         // running and waiting together
    std::atomic<std::size_t> taken{0};  // requests running or waiting now
};

struct Route {
    std::string method;
    std::string path;
    bool prefix = false;
    HttpServer::Handler handler;
    HttpServer::RouteOptions options;
    WorkerPool* pool = nullptr;  // options.pool, resolved
};

// What the server needs to reach a connection during a drain, whatever its transport.
class ConnectionBase {
public:
    virtual ~ConnectionBase() = default;
    // Both run on the connection's own executor.
    virtual void BeginDrain() = 0;
    // Unlike BeginDrain, this ends a connection in the middle of a request or an answer.
    virtual void ForceClose() = 0;
    virtual asio::any_io_executor Executor() = 0;
};

}  // namespace

struct HttpServer::Impl {
    Options options;
    std::vector<Route> routes;
    LogSink log;
    AccessObserver observer;
    AddressList trustedProxies;

    // One event loop per I/O thread; connections are spread over them.
    std::vector<std::unique_ptr<asio::io_context>> loops;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    // Declared after the loops so they stop first: their completions are posted to them.
    std::unique_ptr<asio::thread_pool> workers;
    std::unordered_map<std::string, std::unique_ptr<WorkerPool>> pools;
    std::unique_ptr<asio::ssl::context> tls;
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> drainTimer;
    std::atomic<std::size_t> nextLoop{0};
    int port = 0;
    // Held open so that a connection can still be taken (and refused) when the process is out of
    // descriptors; only the accept loop touches it, and `shed`.
    int spareFd = -1;
    std::size_t shed = 0;  // connections refused since descriptors ran out

    std::mutex connectionsMutex;
    // Weak pointers, so the table does not keep a connection alive; its serving coroutine does.
    std::unordered_map<ConnectionBase*, std::weak_ptr<ConnectionBase>> connections;
    // Compared with the connection cap on accept, and a drain is over when it reaches zero.
    std::atomic<int> live{0};

    std::atomic<bool> stopPosted{false};
    // Set on loop 0 and read on the others, hence atomic. Each connection also has its own
    // draining_ copy, set on its own loop.
    std::atomic<bool> draining{false};
    std::atomic<bool> loopsStopped{false};
    std::atomic<int> cutResponses{0}, cutRequests{0}, closedIdle{0};

    explicit Impl(Options o) : options(std::move(o)) {
        options.ioThreads = std::max(1, options.ioThreads);
        options.workerThreads = std::max(1, options.workerThreads);
        for (int i = 0; i < options.ioThreads; ++i) {
            loops.push_back(std::make_unique<asio::io_context>(1));
            guards.push_back(asio::make_work_guard(*loops.back()));
        }
        workers = std::make_unique<asio::thread_pool>(static_cast<std::size_t>(options.workerThreads));
        // The access log is a stream of its own, one record a line as it stands, beside the
        // program's log records (which carry a time stamp, level and subsystem).
        log = [](const std::string& line) {
            std::string out = line + "\n";
            std::fwrite(out.data(), 1, out.size(), stderr);
        };
    }

    ~Impl() {
        if (spareFd >= 0) ::close(spareFd);
        workers->stop();
        workers->join();
        for (auto& [name, p] : pools) {
            p->pool.stop();
            p->pool.join();
        }
    }

    // Deals out loops in turn: with three loops the order is 0, 1, 2, 0.
    asio::io_context& NextLoop() { return *loops[nextLoop++ % loops.size()]; }

    // With a route found, status and allow have no meaning; without one, status is 404 or 405 and
    // allow is filled for 405.
    struct Match {
        const Route* route = nullptr;
        int status = 404;
        std::string allow;
    };
    // The path is settled before the method: with prefixes "/a/" and "/a/b/", the path "/a/b/c"
    // belongs to "/a/b/", and a method missing there gives 405 even if "/a/" has it.
    Match Find(std::string_view method, std::string_view path) const {
        // Exact routes first, then the longest prefix; among the routes of that path, the method.
        const Route* best = nullptr;
        for (const auto& r : routes)
            if (!r.prefix && r.path == path) best = &r;
        if (!best) {
            for (const auto& r : routes)
                if (r.prefix && path.substr(0, r.path.size()) == r.path &&
                    (!best || r.path.size() > best->path.size()))
                    best = &r;
        }
        Match m;
        if (!best) return m;
        for (const auto& r : routes) {
            if (r.prefix != best->prefix || r.path != best->path) continue;
            // GET routes also take HEAD; Answer then leaves the body out.
            if (r.method == method || (method == "HEAD" && r.method == "GET")) {
                m.route = &r;
                return m;
            }
            // Collected in case no method matches: with GET and POST on one path, a DELETE gets
            // "GET, HEAD, POST".
            m.allow += (m.allow.empty() ? "" : ", ") + r.method;
            if (r.method == "GET") m.allow += ", HEAD";
        }
        m.status = 405;
        return m;
    }

    // The client a request is from: the peer, or behind trusted proxies the last address of
    // X-Forwarded-For that is not one of them.
    std::string ClientOf(const std::string& peer, std::string_view forwardedFor) const {
        if (forwardedFor.empty()) return peer;
        std::string client = peer;
        std::size_t end = forwardedFor.size();
        while (end > 0) {
            const std::size_t comma = forwardedFor.rfind(',', end - 1);
            const std::size_t begin = comma == std::string_view::npos ? 0 : comma + 1;
            std::string_view hop = forwardedFor.substr(begin, end - begin);
            while (!hop.empty() && (hop.front() == ' ' || hop.front() == '\t')) hop.remove_prefix(1);
            while (!hop.empty() && (hop.back() == ' ' || hop.back() == '\t')) hop.remove_suffix(1);
            if (hop.empty()) break;
            client = std::string(hop);
            if (!trustedProxies.Contains(hop)) break;
            if (comma == std::string_view::npos) break;
            end = comma;
        }
        return client;
    }

    void Log(const std::string& peer, const HttpRequest* req, std::string_view method, std::string_view path,
             int status, std::uint64_t bytes, Clock::time_point start, std::string_view outcome) {
        AccessRecord r;
        r.timeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
        r.peer = peer.empty() ? "-" : peer;
        r.client = r.peer;
        if (req && !trustedProxies.empty() && trustedProxies.Contains(peer) &&
            req->HasHeader("X-Forwarded-For")) {
            r.forwardedFor = req->Header("X-Forwarded-For").substr(0, 512);
            r.client = ClientOf(r.peer, r.forwardedFor);
        }
        r.method = method.empty() ? "-" : std::string(method.substr(0, 32));
        r.path = path.empty() ? "-" : std::string(path.substr(0, 1024));
        if (req) r.route = req->route;
        r.status = status;
        r.bytes = bytes;
        r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        r.outcome = outcome;
        if (observer) observer(r);
        log(AccessJson(r));
    }

    void StartConnection(tcp::socket socket);
    void Refuse(tcp::socket& socket);
    // Out of descriptors: answers and closes one waiting connection; false when none could be taken.
    bool ShedOne();
    asio::awaitable<void> AcceptLoop();
    void BeginStop();
    void DrainDeadline();
    void ConnectionEnded(ConnectionBase* c) {
        {
            std::lock_guard lock(connectionsMutex);
            connections.erase(c);
        }
        --live;
        MaybeFinish();
    }
    void MaybeFinish() {
        if (draining && live == 0) StopLoops();
    }
    void StopLoops() {
        if (loopsStopped.exchange(true)) return;
        for (auto& l : loops) l->stop();
    }
    std::vector<std::shared_ptr<ConnectionBase>> Snapshot() {
        std::vector<std::shared_ptr<ConnectionBase>> out;
        std::lock_guard lock(connectionsMutex);
        for (auto& [raw, weak] : connections)
            if (auto c = weak.lock()) out.push_back(std::move(c));
        return out;
    }
};

namespace {

using PlainStream = tcp::socket;
using TlsStream = asio::ssl::stream<tcp::socket>;

struct SendResult {
    std::uint64_t bytes = 0;  // body bytes the kernel took
    bool ok = true;
};

template <class Stream>
class Connection : public ConnectionBase, public std::enable_shared_from_this<Connection<Stream>> {
    static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

public:
    template <class... Args>
    Connection(HttpServer::Impl& server, bool draining, Args&&... args)
        : server_(server),
          stream_(std::forward<Args>(args)...),
          buffer_(server.options.maxHeaderBytes + kReadChunk),
          watchdog_(stream_.get_executor()),
          tick_(Seconds(std::min({server.options.requestHeadSeconds, server.options.requestBodySeconds,
                                  server.options.idleSeconds, server.options.sendStallSeconds}))),
          pacer_(stream_.get_executor()),
          draining_(draining) {
        ErrorCode ec;
        auto remote = Socket().remote_endpoint(ec);
        if (!ec) peer_ = remote.address().to_string();
    }

    asio::any_io_executor Executor() override { return stream_.get_executor(); }

    // Besides closing a waiting connection, this sets draining_, which makes Exchange answer a
    // running request with "Connection: close" and Loop end after it.
    void BeginDrain() override {
        if (ended_) return;
        draining_ = true;
        // A keep-alive connection waiting for its next request is closed now; one that has not
        // sent its first request yet (it may be waiting in a queue) is still served.
        if (phase_ == Phase::Idle && served_ > 0) {
            ++server_.closedIdle;
            closing_ = true;
            ErrorCode ec;
            // The pending read fails with an abort, so Loop returns and Serve cleans up.
            Socket().cancel(ec);
        }
    }

    // Counts what is lost by phase; an idle connection is closed without being counted as cut.
    void ForceClose() override {
        if (ended_) return;  // it finished between the snapshot and now
        if (phase_ == Phase::Sending) {
            ++server_.cutResponses;
            forced_ = true;
        } else if (phase_ == Phase::Head || phase_ == Phase::Busy) {
            ++server_.cutRequests;
            forced_ = true;
        }
        closing_ = true;
        ErrorCode ec;
        // Paced may be asleep on this timer, where cancelling the socket would not wake it.
        pacer_.cancel();
        Socket().cancel(ec);
        Socket().close(ec);
    }

    // The whole life of a connection. ended_ is set first so that drain calls already posted do
    // nothing. Cancelling the watchdog releases the shared pointer its handler holds, which would
    // otherwise keep this object alive until the deadline.
    asio::awaitable<void> Serve() {
        auto self = this->shared_from_this();
        co_await Loop();
        ended_ = true;
        watchdog_.cancel();
        pacer_.cancel();
        ErrorCode ec;
        Socket().close(ec);
        server_.ConnectionEnded(this);
    }

private:
    // For TLS this is the TCP socket beneath the encryption layer, so cancel and close work alike
    // for both transports.
    tcp::socket& Socket() { return beast::get_lowest_layer(stream_); }

    // Cancels the connection's operations once `d` has passed, unless armed again first.
    //
    // Arming happens several times a request, so it only moves the deadline: the timer itself
    // wakes at most every `tick` (the shortest of the connection's limits) and looks at the
    // deadline then, waiting again for what is left. Only a deadline nearer than the timer's next
    // wake-up (a short linger) sets the timer anew.
    void Arm(Clock::duration d) {
        timedOut_ = false;
        const auto now = Clock::now();
        deadline_ = now + d;
        if (waiting_ && watchdog_.expiry() <= deadline_) return;
        Wait(now);
    }

    // No deadline while a handler runs (it may take long); the pending wake-up finds none.
    void Disarm() { deadline_ = Clock::time_point::max(); }

    void Wait(Clock::time_point now) {
        waiting_ = true;
        watchdog_.expires_at(std::min(deadline_, now + tick_));
        watchdog_.async_wait([self = this->shared_from_this()](ErrorCode ec) {
            if (ec) return;  // set anew (another wait is pending) or closed
            self->waiting_ = false;
            if (self->deadline_ == Clock::time_point::max()) return;
            const auto at = Clock::now();
            if (at < self->deadline_) {
                self->Wait(at);
                return;
            }
            self->timedOut_ = true;
            ErrorCode ignored;
            self->Socket().cancel(ignored);
        });
    }

    asio::awaitable<void> Loop() {
        const auto& o = server_.options;
        ErrorCode ec;
        // The handshake has the head time-out to itself; the first request then gets a fresh one.
        // A failed handshake closes the connection without a log line.
        if constexpr (kTls) {
            phase_ = Phase::Head;
            Arm(Seconds(o.requestHeadSeconds));
            co_await stream_.async_handshake(asio::ssl::stream_base::server,
                                             asio::redirect_error(asio::use_awaitable, ec));
            if (ec) co_return;
        }
        while (!closing_) {
            // Bytes left over from the last read are the start of a pipelined request, so there is
            // nothing to wait for.
            if (buffer_.size() == 0) {
                if (draining_ && served_ > 0) co_return;
                phase_ = Phase::Idle;
                // A new connection has the head time-out to send its first bytes; between requests
                // the idle time-out applies.
                Arm(Seconds(served_ == 0 ? o.requestHeadSeconds : o.idleSeconds));
                // Waiting for the first bytes separately keeps the phase Idle until a request
                // really begins, so BeginDrain can tell a waiting connection from a working one.
                std::size_t n = co_await stream_.async_read_some(
                    buffer_.prepare(std::min(kReadChunk, buffer_.max_size() - buffer_.size())),
                    asio::redirect_error(asio::use_awaitable, ec));
                if (ec) co_return;  // idle time-out, drain, or the client went away: nothing to answer
                buffer_.commit(n);
            }
            if (!co_await Exchange()) co_return;
        }
    }

    // What one request's head says, once the head passed its limits.
    struct Incoming {
        HttpRequest req;
        HttpServer::Impl::Match match;
        std::size_t bodyLimit = 0;
        bool keepAlive = false;
        bool http10 = false;
        bool expectContinue = false;
    };
    using HeadParser = http::request_parser<http::empty_body>;

    // Reads, handles and answers one request; false when the connection is to close.
    asio::awaitable<bool> Exchange() {
        const auto start = Clock::now();
        HeadParser parser;
        Incoming in;
        if (!co_await ReadHead(parser, in, start)) co_return false;
        if (!co_await ReadBody(parser, in, start)) co_return false;
        co_return co_await Dispatch(in, start);
    }

    // The request line and headers, within the head's size, count and time limits, into `in`;
    // false (after answering what can be answered) when the connection is to close.
    asio::awaitable<bool> ReadHead(HeadParser& parser, Incoming& in, Clock::time_point start) {
        const auto& o = server_.options;
        phase_ = Phase::Head;
        // One deadline for the whole head, however the bytes trickle in.
        Arm(Seconds(o.requestHeadSeconds));
        ErrorCode ec;
        parser.header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(o.maxHeaderBytes, UINT32_MAX)));
        // The body's limit is the route's, known only once the head names the route (ReadBody);
        // the parser's own default would refuse a longer Content-Length as a malformed head.
        parser.body_limit(boost::none);
        co_await http::async_read_header(stream_, buffer_, parser,
                                         asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            if (timedOut_) {
                co_await Refuse(408, "request head took too long", start);
            } else if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
                co_await Refuse(431, "request head too large", start);
            } else if (!ClientWentAway(ec)) {
                co_await Refuse(400, "malformed request", start);
            }
            co_return false;
        }
        phase_ = Phase::Busy;
        const auto& h = parser.get();
        HttpRequest& req = in.req;
        req.method = std::string(h.method_string());
        req.target = std::string(h.target());
        req.peerAddress = peer_;
        req.secure = kTls;
        std::size_t count = 0;
        for (const auto& f : h) {
            if (++count > o.maxHeaderCount) break;
            req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
        }
        if (count > o.maxHeaderCount) {
            co_await Refuse(431, "too many request headers", start, req.method);
            co_return false;
        }
        auto q = req.target.find('?');
        std::string_view rawPath = std::string_view(req.target).substr(0, q);
        if (q != std::string::npos) req.query = req.target.substr(q + 1);
        if (rawPath.empty() || rawPath.front() != '/' ||
            !HttpRequest::PercentDecode(rawPath, req.path, false)) {
            co_await Refuse(400, "malformed request target", start, req.method);
            co_return false;
        }
        in.keepAlive = h.keep_alive();
        in.http10 = h.version() < 11;
        in.expectContinue = SameName(std::string(h[http::field::expect]), "100-continue");
        in.match = server_.Find(req.method, req.path);
        if (in.match.route) req.route = in.match.route->path;
        in.bodyLimit = in.match.route && in.match.route->options.maxBodyBytes
                           ? in.match.route->options.maxBodyBytes
                           : o.maxBodyBytes;
        co_return true;
    }

    // The body the head announced, within the route's size limit and the body's time limit, into
    // `in.req.body`; false (after answering what can be answered) when the connection is to close.
    asio::awaitable<bool> ReadBody(HeadParser& parser, Incoming& in, Clock::time_point start) {
        const auto& o = server_.options;
        const HttpRequest& req = in.req;
        const auto length = parser.content_length();
        const bool chunked = parser.chunked();
        if (IsBodyMethod(req.method) && !chunked && !length) {
            co_await Refuse(411, "a request body needs Content-Length", start, req.method, req.path);
            co_return false;
        }
        if (length && *length > in.bodyLimit) {
            co_await Refuse(413, "request body too large", start, req.method, req.path);
            co_return false;
        }
        if (!chunked && !(length && *length > 0)) co_return true;
        if (!in.match.route) {
            // Nothing would read this body; answer and close instead.
            co_await Answer(NotRouted(in.match), start, req, false, false);
            co_return false;
        }
        ErrorCode ec;
        if (in.expectContinue && !in.http10) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            Arm(Seconds(o.sendStallSeconds));
            co_await asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                                       asio::redirect_error(asio::use_awaitable, ec));
            if (ec) co_return false;
        }
        http::request_parser<http::string_body> full(std::move(parser));
        full.body_limit(in.bodyLimit);
        Arm(Seconds(o.requestBodySeconds));
        co_await http::async_read(stream_, buffer_, full, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            if (timedOut_) {
                co_await Refuse(408, "request body took too long", start, req.method, req.path);
            } else if (ec == http::error::body_limit) {
                co_await Refuse(413, "request body too large", start, req.method, req.path);
            } else if (!ClientWentAway(ec)) {
                co_await Refuse(400, "malformed request body", start, req.method, req.path);
            }
            co_return false;
        }
        in.req.body = std::move(full.get().body());
        co_return true;
    }

    // Runs the route (on the worker pool when it blocks) and answers; false when the connection
    // is to close.
    asio::awaitable<bool> Dispatch(Incoming& in, Clock::time_point start) {
        Disarm();
        const HttpRequest& req = in.req;
        HttpResponse res;
        if (!in.match.route) {
            res = NotRouted(in.match);
        } else if (WorkerPool* pool = in.match.route->pool) {
            if (pool->taken.fetch_add(1) >= pool->capacity) {
                --pool->taken;
                res = HttpResponse::Text(503, "busy, try again shortly");
                res.SetHeader("Retry-After", "5");
            } else {
                const Route* route = in.match.route;
                auto work = [route, &req]() -> asio::awaitable<HttpResponse> { co_return Call(*route, req); };
                res = co_await asio::co_spawn(pool->pool.get_executor(), work, asio::use_awaitable);
                --pool->taken;
            }
        } else if (in.match.route->options.blocking) {
            const Route* route = in.match.route;
            auto work = [route, &req]() -> asio::awaitable<HttpResponse> { co_return Call(*route, req); };
            res = co_await asio::co_spawn(server_.workers->get_executor(), work, asio::use_awaitable);
        } else {
            res = Call(*in.match.route, req);
        }
        if (closing_ && forced_) co_return false;
        const bool keepAlive = in.keepAlive && !draining_;
        co_return co_await Answer(std::move(res), start, req, keepAlive, in.http10) && keepAlive;
    }

    // A handler that throws costs only its own request: the client gets a 500 and the exception
    // does not reach the event loop.
    static HttpResponse Call(const Route& route, const HttpRequest& req) {
        try {
            return route.handler(req);
        } catch (...) {
            return HttpResponse::Text(500, "internal error");
        }
    }

    template <class M>
    static HttpResponse NotRouted(const M& match) {
        if (match.status == 405) {
            auto r = HttpResponse::Text(405, "method not allowed");
            // Tells the client which methods the path does accept, as collected by Find.
            r.SetHeader("Allow", match.allow);
            return r;
        }
        return HttpResponse::Text(404, "not found");
    }

    // Answers before a request could be handled, then closes (after reading what still arrives).
    asio::awaitable<void> Refuse(int status, std::string_view why, Clock::time_point start,
                                 std::string_view method = {}, std::string_view path = {}) {
        auto res = HttpResponse::Text(status, why);
        std::string head = Head(res, res.body.size(), false, false);
        std::array<asio::const_buffer, 2> bufs{asio::buffer(head), asio::buffer(res.body)};
        ErrorCode ec;
        Arm(std::chrono::seconds(2));
        phase_ = Phase::Sending;
        std::size_t n =
            co_await asio::async_write(stream_, bufs, asio::redirect_error(asio::use_awaitable, ec));
        std::uint64_t bytes = n > head.size() ? n - head.size() : 0;
        server_.Log(peer_, nullptr, method, path, status, bytes, start, ec ? "cut" : "refused");
        phase_ = Phase::Busy;
        if (!ec) co_await Linger();
    }

    // Half-closes and drops what the client still sends, briefly, so our answer is not lost to a
    // reset when we close with unread bytes.
    asio::awaitable<void> Linger() {
        ErrorCode ec;
        if constexpr (!kTls) Socket().shutdown(tcp::socket::shutdown_send, ec);
        Arm(kLingerTime);
        std::size_t dropped = 0;
        // Frees the space taken by bytes already read, so that prepare below has room.
        buffer_.consume(buffer_.size());
        while (dropped < kLingerBytes && !closing_) {
            // The bytes are not committed, so each read overwrites the last and the buffer does
            // not grow.
            std::size_t n = co_await stream_.async_read_some(buffer_.prepare(kReadChunk),
                                                             asio::redirect_error(asio::use_awaitable, ec));
            if (ec) break;
            dropped += n;
        }
        buffer_.consume(buffer_.size());
    }

    static std::string Head(const HttpResponse& res, std::uint64_t length, bool keepAlive, bool http10) {
        std::string h;
        h.reserve(256);
        h += "HTTP/1.1 ";
        h += std::to_string(res.status);
        h += ' ';
        auto reason = http::obsolete_reason(http::int_to_status(static_cast<unsigned>(res.status)));
        h.append(reason.data(), reason.size());
        h += "\r\nDate: ";
        h += HttpDate();
        // A 304 or 204 has no body, and a length would describe one it does not have.
        if (res.status != 304 && res.status != 204) {
            h += "\r\nContent-Length: ";
            h += std::to_string(length);
        }
        for (const auto& [name, value] : res.headers) {
            if (SameName(name, "Content-Length") || SameName(name, "Connection") || SameName(name, "Date") ||
                SameName(name, "Transfer-Encoding"))
                continue;
            h += "\r\n";
            h += name;
            h += ": ";
            h += value;
        }
        if (!keepAlive) {
            h += "\r\nConnection: close";
        } else if (http10) {
            h += "\r\nConnection: keep-alive";
        }
        h += "\r\n\r\n";
        return h;
    }

    // Sends one answer and logs it; false when the connection cannot go on.
    asio::awaitable<bool> Answer(HttpResponse res, Clock::time_point start, const HttpRequest& req,
                                 bool keepAlive, bool http10) {
        const bool isHead = req.method == "HEAD";
        const std::uint64_t length = res.BodyLength();
        std::string head = Head(res, length, keepAlive, http10);
        phase_ = Phase::Sending;
        SendResult sent;
        if (isHead || length == 0) {
            sent = co_await Write(head, {});
            sent.bytes = 0;
        } else if (!res.file) {
            // (g++ 12 evaluates both arms of a conditional holding co_await: plain ifs only.)
            if (res.bytesPerSecond) {
                sent = co_await Paced(head, res, length);
            } else {
                sent = co_await Write(head, res.body);
            }
        } else if (length <= kSmallFile && !res.bytesPerSecond) {
            std::string bytes(length, '\0');
            ssize_t n = ::pread(res.file->fd(), bytes.data(), length, static_cast<off_t>(res.fileOffset));
            if (n != static_cast<ssize_t>(length)) {
                // The file changed under us: nothing true can be sent for this head.
                server_.Log(peer_, &req, req.method, req.path, res.status, 0, start, "cut");
                co_return false;
            }
            sent = co_await Write(head, bytes);
        } else if (!kTls && !res.bytesPerSecond) {
            sent = co_await Write(head, {});
            sent.bytes = 0;
            if (sent.ok) sent = co_await SendFile(res);
        } else {
            sent = co_await Paced(head, res, length);
        }
        std::string_view outcome = sent.ok ? "ok" : forced_ ? "drain" : timedOut_ ? "stalled" : "cut";
        server_.Log(peer_, &req, req.method, req.path, res.status, sent.bytes, start, outcome);
        phase_ = Phase::Busy;
        ++served_;
        co_return sent.ok;
    }

    // Both buffers point into the caller's memory, which must live until this returns. The stall
    // limit covers the whole write, not each part of it.
    asio::awaitable<SendResult> Write(std::string_view head, std::string_view body) {
        std::array<asio::const_buffer, 2> bufs{asio::buffer(head.data(), head.size()),
                                               asio::buffer(body.data(), body.size())};
        ErrorCode ec;
        Arm(Seconds(server_.options.sendStallSeconds));
        std::size_t n =
            co_await asio::async_write(stream_, bufs, asio::redirect_error(asio::use_awaitable, ec));
        SendResult r;
        r.bytes = n > head.size() ? n - head.size() : 0;
        r.ok = !ec;
        co_return r;
    }

    // Zero-copy path for plain connections: the kernel moves file pages to the socket.
    asio::awaitable<SendResult> SendFile(const HttpResponse& res) {
        SendResult r;
        ErrorCode ec;
        // sendfile is called directly, so a blocking socket would hold up the entire loop; now a
        // full socket gives EAGAIN instead.
        Socket().native_non_blocking(true, ec);
        // sendfile advances this offset itself, so only the remaining length is tracked by hand.
        off_t offset = static_cast<off_t>(res.fileOffset);
        std::uint64_t left = res.fileLength;
        int sinceYield = 0;
        while (left > 0) {
            ssize_t n = ::sendfile(Socket().native_handle(), res.file->fd(), &offset,
                                   static_cast<std::size_t>(std::min<std::uint64_t>(left, kSendfileChunk)));
            if (n > 0) {
                left -= static_cast<std::uint64_t>(n);
                r.bytes += static_cast<std::uint64_t>(n);
                // A fast reader would otherwise keep this loop's other connections waiting.
                if (++sinceYield >= 4) {
                    sinceYield = 0;
                    co_await asio::post(stream_.get_executor(), asio::use_awaitable);
                    // A forced close may have run during the yield, and the socket is then no
                    // longer usable.
                    if (closing_) break;
                }
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Armed anew for each wait, so a slow client that keeps reading is served to the
                // end, and only one that takes nothing for this long is dropped.
                Arm(Seconds(server_.options.sendStallSeconds));
                co_await Socket().async_wait(tcp::socket::wait_write,
                                             asio::redirect_error(asio::use_awaitable, ec));
                if (ec) break;
                continue;
            }
            break;  // the file shrank (0) or the socket failed
        }
        // Every early exit leaves bytes unsent, so this one test covers the lot.
        r.ok = left == 0;
        co_return r;
    }

    // Copies through a buffer (TLS), optionally no faster than the response's rate.
    asio::awaitable<SendResult> Paced(std::string_view head, const HttpResponse& res, std::uint64_t length) {
        // The head is sent at full speed and not counted, so pacing and the log concern the body
        // alone.
        SendResult r = co_await Write(head, {});
        r.bytes = 0;
        if (!r.ok) co_return r;
        const std::uint64_t rate = res.bytesPerSecond;
        // About a twentieth of a second's worth per piece: a rate of 1,000,000 gives 50,000 bytes.
        // Rates below 20 still give 1 byte, and from 5,242,880 upwards the piece stays at 256 KiB.
        const std::size_t chunk =
            rate ? static_cast<std::size_t>(std::clamp<std::uint64_t>(rate / 20, 1, kStreamChunk))
                 : kStreamChunk;
        std::string buf(std::min<std::uint64_t>(chunk, length), '\0');
        const auto begin = Clock::now();
        ErrorCode ec;
        while (r.bytes < length) {
            if (rate) {
                // The due time comes from the start and the total sent, not from the last piece,
                // so delays do not add up. At 1,000,000 bytes a second the piece after the first
                // 50,000 bytes is due at 50 ms.
                auto due = begin + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(static_cast<double>(r.bytes) / rate));
                if (due > Clock::now()) {
                    pacer_.expires_at(due);
                    co_await pacer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
                    // ForceClose cancels the pacer, so a wait that ends early has to check for it
                    // before writing.
                    if (closing_) {
                        r.ok = false;
                        co_return r;
                    }
                }
            }
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), length - r.bytes));
            if (res.file) {
                ssize_t got =
                    ::pread(res.file->fd(), buf.data(), n, static_cast<off_t>(res.fileOffset + r.bytes));
                // The file ended early or could not be read. The announced length can no longer be
                // met, so the connection has to close.
                if (got <= 0) {
                    r.ok = false;
                    co_return r;
                }
                // A short read is fine: the loop continues from r.bytes.
                n = static_cast<std::size_t>(got);
            } else {
                std::copy_n(res.body.data() + r.bytes, n, buf.data());
            }
            Arm(Seconds(server_.options.sendStallSeconds));
            std::size_t w = co_await asio::async_write(stream_, asio::buffer(buf.data(), n),
                                                       asio::redirect_error(asio::use_awaitable, ec));
            // Added before the error check, so the log shows what was taken even when the write
            // was cut.
            r.bytes += w;
            if (ec) {
                r.ok = false;
                co_return r;
            }
        }
        co_return r;
    }

    HttpServer::Impl& server_;
    Stream stream_;
    beast::flat_buffer buffer_;
    asio::steady_timer watchdog_;
    Clock::time_point deadline_ = Clock::time_point::max();
    Clock::duration tick_;
    bool waiting_ = false;
    asio::steady_timer pacer_;
    std::string peer_;
    Phase phase_ = Phase::Idle;
    int served_ = 0;
    bool draining_ = false;
    bool closing_ = false;
    bool forced_ = false;
    bool timedOut_ = false;
    bool ended_ = false;
};

}  // namespace

void HttpServer::Impl::Refuse(tcp::socket& socket) {
    // Past the cap: a short answer without reading anything, written only if the socket takes it
    // at once, so refusing costs no more than accepting.
    ErrorCode ec;
    socket.non_blocking(true, ec);
    ::send(socket.native_handle(), kBusy.data(), kBusy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    auto remote = socket.remote_endpoint(ec);
    const std::string peer = ec ? std::string() : remote.address().to_string();
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
    Log(peer, nullptr, "-", "-", 503, 0, Clock::now(), "refused");
}

// Runs on loop 0 only, from AcceptLoop and BeginStop, so the cap check and the increment below
// cannot interleave with another accept; other threads can only lower live.
void HttpServer::Impl::StartConnection(tcp::socket socket) {
    if (live >= options.maxConnections) return Refuse(socket);
    ErrorCode ec;
    // Sends small answers at once rather than waiting to fill a packet; a failure here is ignored.
    socket.set_option(tcp::no_delay(true), ec);
    // Keep at most this much not yet sent in the kernel per connection: a big file then waits in the
    // page cache rather than in socket memory, so a client that stops reading (or a stopped
    // service) leaves little in flight, while what may be on the wire is left to TCP.
    const int notSent = 128 * 1024;
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &notSent, sizeof notSent);
    // Counted before the coroutine starts, so a drain cannot see zero while this connection is
    // being set up.
    ++live;
    // Registers the connection before starting it, so that ConnectionEnded finds an entry to erase
    // and a drain can reach it from the beginning.
    auto start = [this](auto connection) {
        {
            std::lock_guard lock(connectionsMutex);
            connections.emplace(connection.get(), connection);
        }
        auto executor = connection->Executor();
        auto serve = [connection]() { return connection->Serve(); };
        asio::co_spawn(executor, serve, asio::detached);
    };
    if (tls) {
        // Connections taken from the queue during a stop learn of the drain here; they still get
        // one request served, with "Connection: close".
        start(std::make_shared<Connection<TlsStream>>(*this, draining.load(), std::move(socket), *tls));
    } else {
        start(std::make_shared<Connection<PlainStream>>(*this, draining.load(), std::move(socket)));
    }
}

bool HttpServer::Impl::ShedOne() {
    // The spare descriptor makes room for exactly this accept; the connection is answered and
    // closed at once, and the spare taken back.
    if (spareFd >= 0) ::close(spareFd);
    spareFd = -1;
    int fd = ::accept4(acceptor->native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
        ::send(fd, kBusy.data(), kBusy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        ++shed;
    }
    spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return fd >= 0;
}

asio::awaitable<void> HttpServer::Impl::AcceptLoop() {
    asio::steady_timer pause(acceptor->get_executor());
    while (acceptor->is_open()) {
        ErrorCode ec;
        tcp::socket socket(NextLoop());
        co_await acceptor->async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
        if (ec == asio::error::operation_aborted || !acceptor->is_open()) co_return;
        const bool noDescriptors = ec == asio::error::no_descriptors || ec.value() == ENFILE;
        if (noDescriptors && shed == 0) {
            Debug::LogError("out of file descriptors with " + std::to_string(live.load()) +
                            " connections open: new connections get 503 and are closed until some end "
                            "(raise the open-file limit, or lower maxConnections)");
        }
        if (noDescriptors && ShedOne()) continue;
        if (ec) {
            // Out of memory, or not even the spare helped: wait a little instead of spinning.
            pause.expires_after(std::chrono::milliseconds(50));
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            continue;
        }
        if (shed > 0) {
            Debug::LogError("accepting connections again; " + std::to_string(shed) +
                            " were refused for lack of file descriptors");
            shed = 0;
        }
        StartConnection(std::move(socket));
    }
}

void HttpServer::Impl::BeginStop() {
    // Set first, so that connections accepted below are created as draining.
    draining = true;
    if (acceptor && acceptor->is_open()) {
        // Connections already waiting in the listen queue were promised an answer: take them.
        ErrorCode ec;
        acceptor->non_blocking(true, ec);
        while (true) {
            tcp::socket socket(NextLoop());
            acceptor->accept(socket, ec);
            if (ec) break;
            StartConnection(std::move(socket));
        }
        acceptor->close(ec);
    }
    // Posted rather than called, because each connection may be touched only on its own loop. The
    // snapshot comes after the queue is emptied, so it includes the late arrivals.
    for (auto& c : Snapshot()) asio::post(c->Executor(), [c] { c->BeginDrain(); });
    drainTimer.emplace(*loops[0]);
    drainTimer->expires_after(Seconds(options.drainSeconds));
    drainTimer->async_wait([this](ErrorCode ec) {
        if (!ec) DrainDeadline();
    });
    // With no connection left there is no ConnectionEnded to finish the drain.
    MaybeFinish();
}

// Reached through the drain timer or StopNow, but only after BeginStop, which creates drainTimer.
// Setting a new expiry aborts a drain wait still pending, so the deadline does not fire a second
// time.
void HttpServer::Impl::DrainDeadline() {
    auto left = Snapshot();
    for (auto& c : left) asio::post(c->Executor(), [c] { c->ForceClose(); });
    // Closed connections end at once unless a blocking handler still holds one; do not wait for
    // it for ever.
    drainTimer->expires_after(std::chrono::seconds(2));
    drainTimer->async_wait([this](ErrorCode ec) {
        if (!ec) StopLoops();
    });
}

HttpServer::HttpServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

HttpServer::~HttpServer() = default;

void HttpServer::AddWorkerPool(const std::string& name, int threads, int queue) {
    // Routes hold on to a pool once added; a second pool of the same name would strand them.
    if (!impl_->pools.count(name)) impl_->pools[name] = std::make_unique<WorkerPool>(threads, queue);
}

namespace {

WorkerPool* PoolOf(HttpServer::Impl& impl, const HttpServer::RouteOptions& options) {
    if (options.pool.empty()) return nullptr;
    auto it = impl.pools.find(options.pool);
    if (it == impl.pools.end())
        throw std::logic_error("route names the worker pool \"" + options.pool + "\", which was not added");
    return it->second.get();
}

}  // namespace

void HttpServer::AddRoute(std::string method, std::string path, Handler handler, RouteOptions options) {
    WorkerPool* pool = PoolOf(*impl_, options);
    impl_->routes.push_back({std::move(method), std::move(path), false, std::move(handler), options, pool});
}

void HttpServer::AddPrefixRoute(std::string method, std::string prefix, Handler handler,
                                RouteOptions options) {
    WorkerPool* pool = PoolOf(*impl_, options);
    impl_->routes.push_back({std::move(method), std::move(prefix), true, std::move(handler), options, pool});
}

void HttpServer::AddRoute(std::string method, std::string path, Handler handler) {
    AddRoute(std::move(method), std::move(path), std::move(handler), RouteOptions{});
}

void HttpServer::AddPrefixRoute(std::string method, std::string prefix, Handler handler) {
    AddPrefixRoute(std::move(method), std::move(prefix), std::move(handler), RouteOptions{});
}

// An empty sink is ignored, so log stays callable.
void HttpServer::SetLogSink(LogSink sink) {
    if (sink) impl_->log = std::move(sink);
}

void HttpServer::SetAccessObserver(AccessObserver observer) {
    impl_->observer = std::move(observer);
}

int HttpServer::OpenConnections() const {
    return impl_->live.load();
}

bool HttpServer::Stopping() const {
    return impl_->stopPosted.load();
}

std::string HttpServer::AccessJson(const AccessRecord& r) {
    char stamp[40];
    const std::time_t seconds = static_cast<std::time_t>(r.timeMs / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(stamp + n, sizeof stamp - n, ".%03dZ", static_cast<int>(r.timeMs % 1000));
    // Written out by hand (one line per request, so it is on every request's path); a text that
    // needs escaping or is not plain ASCII goes through the JSON library, which also replaces
    // bytes that are not UTF-8, so every line stays valid JSON and reads as it always has.
    std::string line;
    line.reserve(160 + r.path.size() + r.forwardedFor.size());
    auto text = [&line](std::string_view key, std::string_view value) {
        line += line.empty() ? "{\"" : ",\"";
        line += key;
        line += "\":";
        const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F &&
                   c != '"' && c != '\\';
        });
        if (plain) {
            line += '"';
            line += value;
            line += '"';
        } else {
            line += nlohmann::json(std::string(value))
                        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    };
    auto number = [&line](std::string_view key, std::uint64_t value) {
        line += ",\"";
        line += key;
        line += "\":";
        line += std::to_string(value);
    };
    text("time", stamp);
    text("client", r.client);
    if (!r.forwardedFor.empty()) text("forwardedFor", r.forwardedFor);
    text("method", r.method);
    text("path", r.path);
    if (!r.route.empty()) text("route", r.route);
    line += ",\"status\":";
    line += std::to_string(r.status);
    number("bytes", r.bytes);
    // The library's own shortest form of the number, as before.
    line += ",\"ms\":";
    line += nlohmann::json(std::round(r.seconds * 1e6) / 1e3).dump();
    text("outcome", r.outcome);
    line += '}';
    return line;
}

bool HttpServer::Bind(std::string* error) {
    auto fail = [error](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    auto& o = impl_->options;
    std::string listError;
    auto proxies = AddressList::Parse(o.trustedProxies, &listError);
    if (!proxies) return fail("trustedProxies: " + listError);
    impl_->trustedProxies = std::move(*proxies);
    if (o.tlsCertFile.empty() != o.tlsKeyFile.empty())
        return fail("TLS needs both a certificate (--tls-cert) and a key (--tls-key)");
    if (!o.tlsCertFile.empty()) {
        auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        ctx->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                         asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
        ErrorCode ec;
        ctx->use_certificate_chain_file(o.tlsCertFile, ec);
        if (ec) return fail("cannot load the TLS certificate " + o.tlsCertFile + ": " + ec.message());
        ctx->use_private_key_file(o.tlsKeyFile, asio::ssl::context::pem, ec);
        if (ec) return fail("cannot load the TLS key " + o.tlsKeyFile + ": " + ec.message());
        // Serving goes on (an operator may be replacing it), but every client will refuse it.
        if (auto why = CertificateOutOfDate(ctx->native_handle()); !why.empty())
            Debug::LogError("warning: the TLS certificate " + o.tlsCertFile + " " + why);
        impl_->tls = std::move(ctx);
    }
    ErrorCode ec;
    auto address = asio::ip::make_address(o.bind, ec);
    if (ec) return fail("cannot listen on " + o.bind + ": not an IP address");
    tcp::endpoint endpoint(address, static_cast<unsigned short>(o.port));
    auto& acceptor = impl_->acceptor.emplace(*impl_->loops[0]);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(4096, ec);
    if (ec) {
        impl_->acceptor.reset();
        return fail("cannot listen on " + o.bind + ":" + std::to_string(o.port) + ": " + ec.message());
    }
    impl_->port = acceptor.local_endpoint(ec).port();
    if (impl_->spareFd < 0) impl_->spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return true;
}

int HttpServer::port() const {
    return impl_->port;
}

bool HttpServer::secure() const {
    return impl_->tls != nullptr;
}

// Blocks until a stop has finished. The calling thread runs loop 0 and each further loop gets its
// own thread, so ioThreads includes the caller.
HttpServer::StopReport HttpServer::Run() {
    auto& impl = *impl_;
    if (impl.acceptor) asio::co_spawn(*impl.loops[0], impl.AcceptLoop(), asio::detached);
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < impl.loops.size(); ++i)
        threads.emplace_back([&impl, i] { impl.loops[i]->run(); });
    impl.loops[0]->run();
    for (auto& t : threads) t.join();
    // Read after the joins, when no connection can change the counters any more.
    StopReport report;
    report.cutResponses = impl.cutResponses;
    report.cutRequests = impl.cutRequests;
    report.closedIdle = impl.closedIdle;
    return report;
}

// Only posts work, so it returns before the drain is done. If called before Run, the post waits in
// the loop and takes effect when Run starts.
void HttpServer::Stop() {
    if (impl_->stopPosted.exchange(true)) return;
    asio::post(*impl_->loops[0], [impl = impl_.get()] { impl->BeginStop(); });
}

void HttpServer::StopNow() {
    Stop();
    // Runs after the BeginStop posted above (one loop, handlers in order).
    asio::post(*impl_->loops[0], [impl = impl_.get()] { impl->DrainDeadline(); });
}
