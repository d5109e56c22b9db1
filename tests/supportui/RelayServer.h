#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "service/MailRelay.h"
#include "service/ServiceDatabase.h"
#include "support/TestSupport.h"

namespace httplib {
class Server;
}

namespace supportui {

// The content service's assistance relay (the real MailRelay, sending through a real SMTP server)
// behind a loopback HTTP server at "POST /support/assistance", on a port chosen up front so it
// can be down first and come up later at the same address.
class RelayServer {
public:
    explicit RelayServer(MailSettings settings);
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    void Start();
    void Stop();
    std::string Url() const;  // the assistance route
    int requests() const { return requests_.load(); }

private:
    MailSettings settings_;
    testsupport::TempDir dir_;
    int port_ = 0;
    std::unique_ptr<ServiceDatabase> db_;
    std::unique_ptr<MailRelay> relay_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<int> requests_{0};
};

}  // namespace supportui
