#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An open file that a response sends from; closed when the last response holding it is done.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// One answer as a route handler gives it: status, headers and a body, which is either text in
// memory or a region of an open file (sent by the server without reading it into this process
// where the transport allows). The server adds Content-Length, Date and Connection itself; for
// HEAD it sends the head only, with the length the body would have.
struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // When set, the body is `fileLength` bytes of `file` from `fileOffset`, and `body` is unused.
    std::shared_ptr<OpenFile> file;
    std::uint64_t fileOffset = 0;
    std::uint64_t fileLength = 0;

    // Sends the body no faster than this (0: as fast as the client reads).
    std::uint64_t bytesPerSecond = 0;

    // A short text answer; a final newline is added when missing.
    static HttpResponse Text(int status, std::string_view text);
    // A body of the given type.
    static HttpResponse Content(int status, std::string body, std::string_view contentType);

    void SetHeader(std::string name, std::string value);
    // The value of the first header named `name` (compared without case); empty when there is none.
    std::string Header(std::string_view name) const;
    std::uint64_t BodyLength() const { return file ? fileLength : body.size(); }
};
