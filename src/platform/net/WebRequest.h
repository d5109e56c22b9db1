#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/AsyncOperation.h"

class WebClient;
struct WebTransfer;

// One HTTP(S) request, driven by the current WebClient on the engine's frame loop.
//
//   auto req = WebRequest::Get(url);
//   req->SetRequestHeader("device_token", id);
//   co_await req->SendWebRequest();
//   if (req->result() == WebRequest::Result::Success) Use(req->text());
//
// - The transfer runs on the web client's I/O thread at wire speed, whatever the frame rate; its
//   completion (and its progress) reach the request on the main thread in the engine's poll phase,
//   and a task awaiting the request resumes in the task phase of that frame or a later one. Nothing
//   a transfer does, writing and flushing a downloaded file included, waits for a frame or blocks
//   one.
// - Result: Success for a 2xx status; ProtocolError for any other status (responseCode() holds it,
//   text() the body the server sent); ConnectionError when no response was completed (refused,
//   resolve or TLS failure, aborted, unsupported protocol, the file could not be written, no
//   WebClient). error() explains any failure; text() is empty after a ConnectionError.
// - Only http and https are spoken, redirects are followed (at most 5) within those two, and TLS
//   peers are verified against the system store or the WebClient's CA file.
// - Headers set with SetRequestHeader (other than Content-Type, Accept and Accept-Language) may
//   carry credentials: they go only to the origin (scheme, host and port) of the URL the request
//   was made for. Once a redirect leaves that origin (another host or port, https to http) they are
//   no longer sent, on that hop or any later one.
// - There is no time-out: callers decide how long to wait, and Abort() when they stop waiting.
// - Dropping the last shared_ptr of a request in flight cancels its transfer quietly (no completion
//   callbacks); Abort() cancels it and completes it as a ConnectionError "Request aborted".
// - Logs carry the method, the URL without user info, query or fragment, and the status; never
//   header values or bodies.
class WebRequest : public AsyncOperation, public std::enable_shared_from_this<WebRequest> {
public:
    enum class Result { InProgress, Success, ConnectionError, ProtocolError };

    static std::shared_ptr<WebRequest> Get(std::string url);
    // `contentType` is sent as the Content-Type header (SetRequestHeader may replace it).
    static std::shared_ptr<WebRequest> Post(std::string url, std::string body, std::string contentType);

    ~WebRequest() override;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // Sets (or replaces, matching the name case-insensitively) a request header. Only before sending.
    // A name that is not an HTTP token or a value holding CR, LF or NUL makes the request fail as a
    // ConnectionError when sent, so nothing can smuggle extra header lines.
    void SetRequestHeader(std::string name, std::string value);

    // Streams a 2xx body into `path` instead of memory: it is written to a temporary file beside
    // `path`, flushed and renamed over it on success, and removed on any failure, so `path` holds
    // either its earlier content or the whole new body. Non-2xx bodies still go to text(). The
    // folder must exist. Only before sending.
    void DownloadToFile(std::filesystem::path path);

    // Like DownloadToFile, for a big file whose download may be cut off and continued later. The
    // body goes to `partial`, which is kept when the transfer fails, is aborted or dropped, with a
    // note beside it (`partial` + ".resume": the server's validator, a strong ETag or else its
    // Last-Modified, and the file's length). When both are there, only the rest is asked for
    // (Range from the bytes held, If-Range with the validator): a 206 from exactly there is
    // appended; a 200 (the file changed on the server, or it does not do ranges) starts the file
    // again from nothing. A 416, a 206 from anywhere else, or a file longer than the note says
    // throws the partial file away, so the next attempt starts afresh. On success `partial` is
    // flushed and renamed to `path` and the note removed. Both folders must exist, on one file
    // system. Only before sending.
    void DownloadToFileResuming(std::filesystem::path path, std::filesystem::path partial);
    // The note's name for a partial file.
    static std::filesystem::path ResumeNotePath(const std::filesystem::path& partial);
    // For a resuming download: the bytes that were already there when the server agreed to
    // continue (0 when it started from nothing).
    std::uint64_t resumedFrom() const { return resumedFrom_; }

    // Starts the transfer on the current WebClient; returns this request to be awaited. With no
    // WebClient it completes at once as a ConnectionError and logs an error line. Sending a second
    // time does nothing.
    AsyncOperation& SendWebRequest();

    // Cancels the transfer and completes the request as a ConnectionError "Request aborted" (does
    // nothing once it is done).
    void Abort();

    Result result() const { return result_; }
    // The last HTTP status received (0 when none was).
    long responseCode() const { return responseCode_; }
    std::string error() const { return error_; }
    // The response body (empty when it went to a file, or after a ConnectionError).
    const std::string& text() const { return response_; }
    std::string_view data() const { return response_; }
    // Bytes of the final response body received, in memory or in the file (for a resumed
    // download, the bytes held before included).
    std::uint64_t downloadedBytes() const { return received_; }
    // 0..1: 0 until the body size is known, 1 once done.
    float downloadProgress() const { return progress(); }

    const std::string& url() const { return url_; }
    const std::string& method() const { return method_; }

    // `url` as it may be logged: scheme, host, port and path only (user info, query and fragment carry
    // secrets such as signatures).
    static std::string LoggableUrl(std::string_view url);
    // The address as sent: names from the catalogue may hold blanks and other characters that an
    // address may not carry as they are, so those bytes (controls, space, non-ASCII, "<>\^`{|})
    // are percent-encoded; everything else, including existing %XX escapes, is left alone.
    static std::string TransportUrl(std::string_view url);

private:
    friend class WebClient;
    enum class State { NotSent, InFlight, Done };

    WebRequest(std::string method, std::string url);

    // The I/O thread's side of the transfer, built from what the caller set.
    std::shared_ptr<WebTransfer> MakeTransfer();
    // The transfer is back from the client's I/O thread: turns its outcome into this request's.
    void OnTransferDone(WebTransfer& transfer);
    // Copies the bytes and progress the I/O thread has reached so far (main thread, each poll).
    void SyncProgress(const WebTransfer& transfer);
    void Finish(Result result, std::string error, bool logOutcome = true);
    std::string LogPrefix() const;

    std::string method_, url_, postBody_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string headerError_;
    std::optional<std::filesystem::path> filePath_, partialPath_;
    std::uint64_t resumedFrom_ = 0;

    State state_ = State::NotSent;
    Result result_ = Result::InProgress;
    long responseCode_ = 0;
    std::string error_, response_;
    std::uint64_t received_ = 0;

    WebClient* client_ = nullptr;            // set while the transfer is with the client
    std::shared_ptr<WebTransfer> transfer_;  // the I/O thread's side, while in flight
};
