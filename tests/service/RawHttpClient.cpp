/*
 * Speaks HTTP/1.1 over a plain loopback socket so that tests control every byte sent and can see
 * how a connection ends. Received bytes collect in a buffer that Fill extends; Read cuts one
 * response off its front and leaves the rest for the next call, which is what makes pipelining
 * testable. Waiting is bounded by poll, and failures come back as false, nullopt or a negative
 * count, so the calling test decides what they mean. Connect has to succeed before anything is
 * sent or received, and the object owns its socket until it is closed, moved from or destroyed.
 */
#include "RawHttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>

namespace {

std::string Lower(std::string s) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

// Clamped at zero because poll takes a negative timeout as "wait forever". A deadline already
// passed thus becomes a single check without waiting.
int Remaining(std::chrono::steady_clock::time_point until) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, ms.count()));
}

}  // namespace

RawHttpClient::~RawHttpClient() {
    Close();
}

RawHttpClient::RawHttpClient(RawHttpClient&& other) noexcept
    : fd_(other.fd_), pending_(std::move(other.pending_)) {
    // The source gives up the descriptor, or both destructors would close it and the second might
    // hit an unrelated one that reused the number.
    other.fd_ = -1;
}

RawHttpClient& RawHttpClient::operator=(RawHttpClient&& other) noexcept {
    // Without this check, assigning an object to itself would close its own connection.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        pending_ = std::move(other.pending_);
        other.fd_ = -1;
    }
    return *this;
}

bool RawHttpClient::Connect(int port) {
    Close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        Close();
        return false;
    }
    // Small pieces go out at once instead of being held back to be merged, which matters to tests
    // that send a request bit by bit.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

void RawHttpClient::SetReceiveBuffer(int bytes) {
    if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

// Loops because send may take only part of the bytes. True means the kernel accepted all of them,
// not that the server has read them.
bool RawHttpClient::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // Writing to a connection the peer has closed would raise SIGPIPE and kill the test
        // program; with this flag it is an ordinary error and gives false.
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Does at most one recv. False covers the deadline, an error and the end of the stream alike, so
// callers can't tell these apart.
bool RawHttpClient::Fill(std::chrono::steady_clock::time_point until) {
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, Remaining(until));
    if (r <= 0) return false;
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
}

std::optional<RawHttpClient::Response> RawHttpClient::Read(std::chrono::milliseconds timeout, bool headOnly) {
    if (fd_ < 0) return std::nullopt;
    // One deadline for the whole response, so a server that sends slowly can't stretch the wait
    // with each piece.
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::size_t headEnd;
    while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos)
        if (!Fill(until)) return std::nullopt;
    Response r;
    std::string_view head(pending_.data(), headEnd);
    auto lineEnd = head.find("\r\n");
    std::string_view statusLine = head.substr(0, lineEnd);
    if (statusLine.size() < 12 || statusLine.substr(0, 5) != "HTTP/") return std::nullopt;
    // In "HTTP/1.1 200 OK" the status is the three characters at offsets 9 to 11, hence the
    // minimum of 12 above.
    std::from_chars(statusLine.data() + 9, statusLine.data() + 12, r.status);
    while (lineEnd != std::string_view::npos) {
        std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // Names are stored in lower case. If a header is repeated, the last value replaces the
        // earlier ones.
        r.headers[Lower(std::string(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
    }
    pending_.erase(0, headEnd + 4);
    // These responses have no body even when a length is announced, so waiting for one would run
    // into the timeout.
    if (headOnly || r.status == 204 || r.status == 304 || r.status / 100 == 1) return r;

    if (Lower(r.Header("transfer-encoding")).find("chunked") != std::string::npos) {
        while (true) {
            std::size_t eol;
            while ((eol = pending_.find("\r\n")) == std::string::npos)
                if (!Fill(until)) return std::nullopt;
            std::size_t size = 0;
            // The size is hexadecimal, and parsing stops at the first other character. For
            // "3\r\nabc\r\n" it is 3, and the loop below waits for 5 bytes: the data and its line
            // end.
            std::from_chars(pending_.data(), pending_.data() + eol, size, 16);
            pending_.erase(0, eol + 2);
            while (pending_.size() < size + 2)
                if (!Fill(until)) return std::nullopt;
            r.body.append(pending_, 0, size);
            pending_.erase(0, size + 2);
            if (size == 0) return r;
        }
    }
    std::string length = r.Header("content-length");
    // Must come after the chunked case, which has no length either. Here a timeout also ends the
    // body, so a cut-off response looks complete.
    if (length.empty()) {
        // Delimited by the end of the connection.
        while (Fill(until)) {
        }
        r.body = std::move(pending_);
        pending_.clear();
        return r;
    }
    std::size_t n = std::stoull(length);
    while (pending_.size() < n)
        if (!Fill(until)) return std::nullopt;
    r.body = pending_.substr(0, n);
    // Bytes beyond the body belong to the next pipelined response and stay buffered.
    pending_.erase(0, n);
    return r;
}

bool RawHttpClient::WaitForData(std::chrono::milliseconds timeout) {
    if (!pending_.empty()) return true;
    return Fill(std::chrono::steady_clock::now() + timeout);
}

// Returns the number of bytes discarded, 0 if none came in time and -1 once the connection has
// ended or failed. Buffered bytes go first, and then the socket is not touched in that call.
long RawHttpClient::Drain(std::size_t max, std::chrono::milliseconds timeout) {
    if (!pending_.empty()) {
        long n = static_cast<long>(std::min(max, pending_.size()));
        pending_.erase(0, static_cast<std::size_t>(n));
        return n;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return 0;
    std::string buf(std::min<std::size_t>(max, 1 << 20), '\0');
    ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
    return n <= 0 ? -1 : static_cast<long>(n);
}

// Throws away whatever still arrives, so no response can be read afterwards. A reset counts as
// closed just like an orderly end; false means that time ran out.
bool RawHttpClient::ClosedWithin(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, Remaining(until));
        if (r <= 0) return false;
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return true;
    }
}

// Can be called repeatedly, as the descriptor is marked unused. Clearing the buffer keeps
// leftovers of one connection out of the next.
void RawHttpClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pending_.clear();
}

// Each extra header must bring its own "\r\n", because the blank line that ends the head follows
// directly.
std::string RawHttpClient::Get(const std::string& path, const std::string& extraHeaders) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}
