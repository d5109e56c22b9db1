#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

// A real HTTP or HTTPS file server on 127.0.0.1 serving the files of one folder under /clips/,
// with Range support (cpp-httplib answers ranges of set content with 206). It records the Range
// header of every request, and can hold its answers back until the test lets them go.
class ClipServer {
public:
    explicit ClipServer(std::filesystem::path root, std::unique_ptr<httplib::Server> server = nullptr,
                        std::string scheme = "http")
        : root_(std::move(root)),
          server_(server ? std::move(server) : std::make_unique<httplib::Server>()),
          scheme_(std::move(scheme)) {
        server_->Get("/clips/([^/]+)", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::unique_lock lock(mutex_);
                ranges_.push_back(req.get_header_value("Range"));
                // Bounded, so a failing test cannot hang the server.
                released_.wait_for(lock, std::chrono::seconds(10), [&] { return !held_; });
            }
            const auto path = root_ / req.matches[1].str();
            if (!std::filesystem::is_regular_file(path)) {
                res.status = 404;
                return;
            }
            res.set_content(testsupport::ReadFile(path), "video/mp4");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        for (int i = 0; i < 5000 && !server_->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ClipServer() {
        Release();
        server_->stop();
        thread_.join();
    }
    ClipServer(const ClipServer&) = delete;
    ClipServer& operator=(const ClipServer&) = delete;

    bool running() const { return port_ > 0 && server_->is_running(); }
    std::string Url(const std::string& file, const std::string& host = "127.0.0.1") const {
        return scheme_ + "://" + host + ":" + std::to_string(port_) + "/clips/" + file;
    }
    void Hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    std::vector<std::string> ranges() const {
        std::lock_guard lock(mutex_);
        return ranges_;
    }

private:
    std::filesystem::path root_;
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::vector<std::string> ranges_;
};
