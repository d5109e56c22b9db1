#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// A bare TCP client for hostile-input tests: it sends exactly the bytes it is given (a flood of
// headers, a chunked body without end, a request head one byte at a time) and reads answers
// itself, so no HTTP library tidies the input up or refuses to send it.
class RawHttpClient {
public:
    struct Response {
        int status = 0;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
        std::string Header(const std::string& lowerName) const {
            auto it = headers.find(lowerName);
            return it == headers.end() ? std::string() : it->second;
        }
    };

    RawHttpClient() = default;
    ~RawHttpClient();
    RawHttpClient(RawHttpClient&& other) noexcept;
    RawHttpClient& operator=(RawHttpClient&& other) noexcept;
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    // Connects to 127.0.0.1:port; false when refused.
    bool Connect(int port);
    bool connected() const { return fd_ >= 0; }
    // Sends all of `bytes`; false once the peer has closed or reset the connection.
    bool Send(std::string_view bytes);
    // Reads one response (Content-Length or chunked body; none for HEAD when told); none when the
    // connection ends first or nothing complete arrives within `timeout`.
    std::optional<Response> Read(std::chrono::milliseconds timeout = std::chrono::seconds(20),
                                 bool headOnly = false);
    // Waits for the first byte of an answer, up to `timeout`; false when none came.
    bool WaitForData(std::chrono::milliseconds timeout);
    // Reads and discards up to `max` bytes that are ready within `timeout`; the count read, 0 on
    // time-out, -1 once the peer has closed.
    long Drain(std::size_t max, std::chrono::milliseconds timeout);
    // Whether the peer closed the connection (or reset it) within `timeout`.
    bool ClosedWithin(std::chrono::milliseconds timeout);
    // Shrinks the receive buffer so a reader that stops reading stalls the sender quickly.
    void SetReceiveBuffer(int bytes);
    void Close();
    int fd() const { return fd_; }

    // "GET path HTTP/1.1" with Host and any extra header lines ("Name: value\r\n" each).
    static std::string Get(const std::string& path, const std::string& extraHeaders = "");

private:
    // Bytes received but not yet consumed by Read.
    bool Fill(std::chrono::steady_clock::time_point until);
    int fd_ = -1;
    std::string pending_;
};
