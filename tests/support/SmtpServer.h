#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

namespace testsupport {

// A real SMTP server on loopback (Python's aiosmtpd), started by the test. It stores every message
// it accepts as a JSON file: {"mail_from", "rcpt_tos", "headers": {name: decoded value},
// "header_names": [...], "body": decoded text, "raw": the message as received}.
class SmtpServer {
public:
    enum class Mode { Plain, StartTls, Tls };
    struct Options {
        Mode mode = Mode::Plain;
        std::string user;  // non-empty: a login is required
        std::string password;
        bool refuseRecipients = false;  // answer 550 to every RCPT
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
    Options options_;
    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace testsupport
