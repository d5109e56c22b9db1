/*
 * Resolves the host and tries its addresses in turn with non-blocking connects, so that poll
 * rather than the system's own connect timeout bounds each wait. The first address that answers
 * ends the search.
 */
#include "service/TcpProbe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool TcpReachable(const std::string& host, int port, int timeoutMs, std::string* why) {
    auto fail = [&](std::string reason) {
        if (why) *why = host + ":" + std::to_string(port) + ": " + reason;
        return false;
    };
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string bare = host;
    // The resolver takes an IPv6 literal without its URL brackets, so "[::1]" becomes "::1";
    // `host` itself stays as given for the failure text.
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    if (int rc = ::getaddrinfo(bare.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0)
        return fail(gai_strerror(rc));
    std::string last = "no address";
    bool reached = false;
    for (addrinfo* a = found; a && !reached; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            rc = ::poll(&p, 1, timeoutMs);
            // The socket also turns writable when the connection was refused, so poll's 1 only
            // says that the attempt has ended; SO_ERROR tells how.
            if (rc == 1) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                rc = err == 0 ? 0 : -1;
                if (err) last = std::strerror(err);
            } else {
                rc = -1;
                last = "no answer within " + std::to_string(timeoutMs) + " ms";
            }
        } else if (rc != 0) {
            last = std::strerror(errno);
        }
        ::close(fd);
        reached = rc == 0;
    }
    ::freeaddrinfo(found);
    // With several addresses, `last` holds the failure recorded most recently.
    return reached ? true : fail(last);
}
