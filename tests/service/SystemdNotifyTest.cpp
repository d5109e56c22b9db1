#include "service/SystemdNotify.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace {

// A datagram socket standing in for systemd's notification socket.
class NotifySocket {
public:
    // `name`: a path, or "@name" for the abstract namespace.
    explicit NotifySocket(const std::string& name) : name_(name) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        if (name[0] == '@') address.sun_path[0] = '\0';
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address),
                        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0;
    }
    ~NotifySocket() { ::close(fd_); }
    bool bound() const { return bound_; }
    // The next message, or empty after `ms` without one.
    std::string Next(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return {};
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }

private:
    std::string name_;
    int fd_ = -1;
    bool bound_ = false;
};

struct EnvScope {
    std::string saved;
    bool had;
    EnvScope() {
        const char* v = std::getenv("NOTIFY_SOCKET");
        had = v != nullptr;
        if (v) saved = v;
    }
    ~EnvScope() {
        if (had)
            ::setenv("NOTIFY_SOCKET", saved.c_str(), 1);
        else
            ::unsetenv("NOTIFY_SOCKET");
    }
};

TEST(SystemdNotify, SendsToAPathOrAnAbstractNameAndIsSilentWithoutTheVariable) {
    EnvScope env;
    testsupport::TempDir dir;
    NotifySocket path((dir / "notify").string());
    const std::string abstractName = "@fixlane-test-" + std::to_string(::getpid());
    NotifySocket abstract(abstractName);
    ASSERT_TRUE(path.bound() && abstract.bound());
    struct Case {
        const char* what;
        std::string variable;  // empty: unset
        NotifySocket* socket;
        bool sent;
    } cases[] = {
        {"a socket file", (dir / "notify").string(), &path, true},
        {"an abstract name", abstractName, &abstract, true},
        {"no variable", "", nullptr, true},
        {"a relative name", "notify", nullptr, false},
        {"nobody listening", (dir / "absent").string(), nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.variable.empty())
            ::unsetenv("NOTIFY_SOCKET");
        else
            ::setenv("NOTIFY_SOCKET", c.variable.c_str(), 1);
        EXPECT_EQ(SystemdNotify("READY=1"), c.sent);
        if (c.socket) {
            EXPECT_EQ(c.socket->Next(1000), "READY=1");
        }
    }
}

TEST(SystemdNotify, TheServiceSaysReadyOnceItListensAndStoppingOnSigterm) {
    testsupport::TempDir dir;
    NotifySocket socket((dir / "notify").string());
    ASSERT_TRUE(socket.bound());
    testsupport::ServiceFixture::Options options;
    options.extraEnv = {"NOTIFY_SOCKET=" + (dir / "notify").string()};
    testsupport::ServiceFixture service(options);
    ASSERT_TRUE(service.ok()) << service.error();
    const std::string ready = socket.Next(10000);
    EXPECT_EQ(ready.rfind("READY=1\n", 0), 0u) << ready;
    EXPECT_NE(ready.find("STATUS=serving on http://127.0.0.1:" + std::to_string(service.port())),
              std::string::npos)
        << ready;
    ASSERT_EQ(::kill(service.pid(), SIGTERM), 0);
    EXPECT_EQ(socket.Next(10000), "STOPPING=1");
}

}  // namespace
