/*
 * Puts a mail relay behind an HTTP listener that can go down and come back while its port,
 * database and relay stay the same. The constructor picks the port and opens the relay, but
 * nothing listens until Start. Each posted body is then handed to the relay, and its status, retry
 * delay and body become the HTTP answer.
 */
#include "RelayServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>

namespace supportui {

RelayServer::RelayServer(MailSettings settings)
    : settings_(std::move(settings)), port_(testsupport::FreePort()) {
    std::string dbError;
    db_ = ServiceDatabase::Open(dir_.path() / "service.db", &dbError);
    EXPECT_TRUE(db_) << dbError;
    relay_ = std::make_unique<MailRelay>(settings_, *db_);
    std::string error;
    EXPECT_TRUE(relay_->Open(&error)) << error;
}

RelayServer::~RelayServer() {
    Stop();
}

void RelayServer::Start() {
    if (server_) return;
    server_ = std::make_unique<httplib::Server>();
    server_->Post("/support/assistance", [this](const httplib::Request& req, httplib::Response& res) {
        // Counted before the relay handles the body, so refused requests are included.
        ++requests_;
        MailRelay::Response answer = relay_->Handle({req.body});
        res.status = answer.status;
        if (answer.retryAfterSeconds > 0)
            res.set_header("Retry-After", std::to_string(answer.retryAfterSeconds));
        res.set_content(answer.body, "application/json");
    });
    if (!server_->bind_to_port("127.0.0.1", port_)) {
        ADD_FAILURE() << "cannot listen on port " << port_;
        return;
    }
    // Listening blocks, so it gets its own thread. Start then waits until the server reports that
    // it is running, so a caller can send a request straight away.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void RelayServer::Stop() {
    if (!server_) return;
    server_->stop();
    // After a failed bind there is a server but no thread, and joining a thread that was never
    // started would throw.
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

std::string RelayServer::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/support/assistance";
}

}  // namespace supportui
