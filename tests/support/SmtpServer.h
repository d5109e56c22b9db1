#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

namespace testsupport {

// A real SMTP server on loopback (Python's aiosmtpd), started by the test. It stores every message
// it accepts as a JSON file: {"mail_from", "rcpt_tos", "headers": {name: decoded value},
// "header_names": [...], "body": decoded text, "raw": the message as received}.
//
// Its port is the kernel's pick, bound once for the object's life: while the server is not
// started (or stopped again) connections to it are reset at once, as a closed port's would be,
// and no other program can take the port before the server starts again.
class SmtpServer {
public:
    enum class Mode { Plain, StartTls, Tls };
    struct Options {
        Mode mode = Mode::Plain;
        std::string user;  // non-empty: a login is required
        std::string password;
        bool refuseRecipients = false;  // answer 550 to every RCPT
        bool neverGreets = false;       // take connections and say nothing, as a hung server does
    };

    explicit SmtpServer(Options options);
    SmtpServer() : SmtpServer(Options{}) {}
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    bool Start();
    void Stop();
    int port() const { return port_; }
    // The server's certificate (its own authority), for the TLS modes.
    std::string CaFile() const { return (dir_.path() / "smtp.crt").string(); }
    std::vector<nlohmann::json> Messages() const;
    std::string Log() const;

private:
    // Who answers the port when the SMTP process does not: no one (Gone), a reset (Down), or a
    // silent hold (Silent).
    enum class Stand { Gone, Down, Silent };
    void Answer(Stand stand);

    Options options_;
    TempDir dir_;
    int port_ = 0;
    int listenFd_ = -1;
    std::unique_ptr<ChildProcess> process_;
    bool silent_ = false;
    std::unique_ptr<std::thread> stand_;
    std::atomic<bool> stop_{false};
    std::vector<int> held_;  // connections a silent server holds (its thread's only)
};

}  // namespace testsupport
