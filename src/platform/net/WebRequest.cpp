/*
 * Carries one HTTP GET or POST over a curl easy handle, from building the request to reporting how
 * it ended. Sending goes through the current WebClient, which calls Prepare, adds the handle to
 * its multi handle and drives it from its poll. During the transfer curl calls the static header,
 * body and progress callbacks, which find the request through the pointer registered in Prepare.
 * OnTransferDone then turns curl's code and the HTTP status into a result, and Finish frees the
 * handle and completes the operation. A file download gathers in a temporary file that takes the
 * target's name only after a successful response.
 */
#include "net/WebRequest.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

#include "core/Debug.h"
#include "net/WebClient.h"

// curl_easy_setopt is variadic and cannot be relied on to check a callback's parameter types, so
// the match is proved here.
static_assert(std::is_same_v<curl_off_t, std::int64_t>, "progress callback signature must match curl's");
static_assert(CURL_ERROR_SIZE <= 256, "error buffer too small");

namespace {
CURL* Easy(void* e) {
    return static_cast<CURL*>(e);
}

bool IsSuccessStatus(long status) {
    return status >= 200 && status < 300;
}

// Header names compare without regard to case. The four-iterator std::equal also copes with names
// of different lengths, and the unsigned char parameters keep std::tolower defined for bytes above
// 0x7F.
bool SameHeaderName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// RFC 9110 token characters: anything else in a name could end the header line early.
bool IsHeaderName(std::string_view name) {
    // all_of is true for an empty range, so the empty name needs its own test.
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
    });
}

bool IsHeaderValue(std::string_view value) {
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the view
    // would end before it.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Reads errno when called, so call it straight after the failing system call, before another call
// can overwrite it.
std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Makes the rename itself durable; a failure here leaves the file complete, so it is not an error.
void SyncFolder(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    // A bare file name has no parent path, and its folder is then the working directory.
    if (folder.empty()) folder = ".";
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
}  // namespace

WebRequest::WebRequest(std::string method, std::string url)
    : method_(std::move(method)), url_(std::move(url)) {}

// Percent-encodes the bytes that may not stand raw in a URL: a space becomes %20, and a UTF-8 é
// (bytes C3 A9) becomes %C3%A9. The percent sign itself passes through, so a URL that is already
// escaped is not escaped twice.
std::string WebRequest::TransportUrl(std::string_view url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (char ch : url) {
        // Plain char may be signed; without the cast a byte such as 0xC3 could turn negative and
        // index outside kHex.
        auto c = static_cast<unsigned char>(ch);
        bool escape = c <= 0x20 || c >= 0x7F || std::string_view("\"<>\\^`{|}").find(ch) != std::string_view::npos;
        if (!escape) {
            out += ch;
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    return out;
}

// Requests are created under a shared_ptr because WebClient::Poll calls shared_from_this on them,
// which throws for an object that no shared_ptr owns.
std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::shared_ptr<WebRequest>(new WebRequest("GET", std::move(url)));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, std::string contentType) {
    std::shared_ptr<WebRequest> request(new WebRequest("POST", std::move(url)));
    request->postBody_ = std::move(body);
    // Goes through the same checks as any header, so a bad content type surfaces when the request
    // is sent. With an empty one, curl supplies its own default type for a POST.
    if (!contentType.empty()) request->SetRequestHeader("Content-Type", std::move(contentType));
    return request;
}

WebRequest::~WebRequest() {
    if (state_ == State::InFlight) Debug::Log(LogPrefix() + " dropped in flight");
    // The client holds a plain pointer to this request, and curl requires an easy handle to leave
    // its multi handle before cleanup, so detaching comes before ReleaseHandle. Finish is not
    // called here, so a dropped request does not complete.
    if (client_) client_->Detach(*this);
    ReleaseHandle();
    DiscardTempFile();
}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
    if (state_ != State::NotSent) {
        Debug::LogError(LogPrefix() + ": request header set after sending is ignored");
        return;
    }
    if (!IsHeaderName(name)) {
        // Kept until SendWebRequest, which then fails the request; setting a valid header
        // afterwards does not clear the error.
        headerError_ = "Invalid request header name";
        return;
    }
    if (!IsHeaderValue(value)) {
        headerError_ = "Invalid value for request header " + name;
        return;
    }
    // Setting a header again replaces its value but keeps the position and spelling of the first
    // call.
    for (auto& [existing, existingValue] : headers_) {
        if (SameHeaderName(existing, name)) {
            existingValue = std::move(value);
            return;
        }
    }
    headers_.emplace_back(std::move(name), std::move(value));
}

void WebRequest::DownloadToFile(std::filesystem::path path) {
    if (state_ != State::NotSent) {
        Debug::LogError(LogPrefix() + ": download file set after sending is ignored");
        return;
    }
    filePath_ = std::move(path);
}

AsyncOperation& WebRequest::SendWebRequest() {
    // A second send starts nothing and returns the same operation, whether it is still running or
    // already done.
    if (state_ != State::NotSent) return *this;
    state_ = State::InFlight;
    if (!headerError_.empty()) {
        Debug::LogError(LogPrefix() + " not sent: " + headerError_);
        // The error was logged just above, so Finish is told not to log the outcome as well.
        Finish(Result::ConnectionError, headerError_, false);
        return *this;
    }
    WebClient* client = WebClient::Current();
    if (!client) {
        Debug::LogError(LogPrefix() + " not sent: no web client is running");
        Finish(Result::ConnectionError, "No web client", false);
        return *this;
    }
    // The returned bool can be ignored: when Start returns false it has already finished the
    // request with an error.
    client->Start(*this);
    return *this;
}

// Aborting a request that was not sent yet also completes it, and a later send then does nothing.
void WebRequest::Abort() {
    if (state_ == State::Done) return;
    if (client_) client_->Detach(*this);
    Finish(Result::ConnectionError, "Request aborted");
}

// Rebuilds the URL from scheme, host, explicit port and path. User name, password, query and
// fragment are left out because they may carry secrets, and text curl cannot parse yields a fixed
// placeholder instead of the raw input.
std::string WebRequest::LoggableUrl(std::string_view url) {
    CURLU* u = curl_url();
    if (!u) return "(URL)";
    std::string out = "(invalid URL)";
    if (curl_url_set(u, CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        auto part = [u](CURLUPart which) {
            char* text = nullptr;
            std::string value;
            // A part the URL lacks makes curl return an error, which leaves the value empty; that
            // is how a missing port is noticed below.
            if (curl_url_get(u, which, &text, 0) == CURLUE_OK && text) value = text;
            curl_free(text);
            return value;
        };
        out = part(CURLUPART_SCHEME) + "://" + part(CURLUPART_HOST);
        if (std::string port = part(CURLUPART_PORT); !port.empty()) out += ":" + port;
        out += part(CURLUPART_PATH);
    }
    curl_url_cleanup(u);
    return out;
}

std::string WebRequest::LogPrefix() const {
    return method_ + " " + LoggableUrl(url_);
}

// Returns nothing on success, otherwise the error text. After a failure the handle and header list
// stay in their members, and the Finish call made by WebClient::Start frees them.
std::optional<std::string> WebRequest::Prepare(const std::string& caFile) {
    CURL* e = curl_easy_init();
    if (!e) return "Cannot create a transfer";
    easy_ = e;
    // An empty buffer tells OnTransferDone that curl gave no detailed message.
    errorBuffer_[0] = '\0';

    // curl copies the URL and the other strings set here, so temporaries are fine, but it keeps
    // the error buffer and the `this` pointers as they are. The request must therefore stay at its
    // address while the handle lives.
    bool ok = curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_.data()) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_URL, TransportUrl(url_).c_str()) == CURLE_OK &&
              // Content URLs come from outside data: nothing but web protocols, also after redirects.
              curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_USERAGENT, "Fixlane/" FIXLANE_APP_VERSION) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_PRIVATE, this) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &WebRequest::OnHeader) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_HEADERDATA, this) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WebRequest::OnBody) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEDATA, this) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &WebRequest::OnProgress) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_XFERINFODATA, this) == CURLE_OK &&
              // Larger reads move big packages in fewer frames.
              curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 64L * 1024L) == CURLE_OK;
    if (!ok) return "Cannot configure the transfer";
    if (!caFile.empty() && curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str()) != CURLE_OK)
        return "Cannot use the CA file";

    if (method_ == "POST") {
        // The explicit size lets the body contain NUL bytes. curl does not copy data given as
        // POSTFIELDS, so postBody_ must stay unchanged until the transfer ends.
        if (curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody_.size())) !=
                CURLE_OK ||
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, postBody_.data()) != CURLE_OK)
            return "Cannot configure the request body";
    }

    curl_slist* list = nullptr;
    bool hasExpect = false;
    auto append = [&list](const std::string& line) {
        // On failure curl_slist_append returns null and leaves the old list intact, so `list` is
        // replaced only on success; otherwise the earlier entries would leak.
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next) list = next;
        return next != nullptr;
    };
    for (const auto& [name, value] : headers_) {
        hasExpect = hasExpect || SameHeaderName(name, "Expect");
        // "Name;" is curl's way to send a header with an empty value ("Name:" would remove it).
        if (!append(value.empty() ? name + ";" : name + ": " + value)) ok = false;
    }
    // A server that ignores "Expect: 100-continue" would stall a large upload for a second.
    if (method_ == "POST" && !hasExpect && !append("Expect:")) ok = false;
    // Stored before the check below so that ReleaseHandle also frees a partly built list.
    headerList_ = list;
    if (!ok) return "Cannot build the request headers";
    if (list && curl_easy_setopt(e, CURLOPT_HTTPHEADER, list) != CURLE_OK)
        return "Cannot set the request headers";
    return std::nullopt;
}

std::size_t WebRequest::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* r = static_cast<WebRequest*>(self);
    // Taken before the line is trimmed: curl treats any return value other than the full byte
    // count as a failure and ends the transfer.
    std::size_t n = size * count;
    std::string_view line(data, n);
    // The last status line is the final response's (curl skips the bodies of redirects it follows);
    // it becomes the error text of an HTTP error.
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
            line.remove_suffix(1);
        try {
            r->statusLine_.assign(line);
        } catch (...) {
            // An exception must not pass through curl's C code, so it becomes a short count that
            // stops the transfer.
            return 0;
        }
    }
    return n;
}

std::size_t WebRequest::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* r = static_cast<WebRequest*>(self);
    std::size_t n = size * count;
    try {
        // The first piece of the body settles where all of it goes. An empty body does not get
        // here; CommitTempFile covers that case.
        if (r->bodyMode_ == BodyMode::Undecided) {
            long status = 0;
            curl_easy_getinfo(Easy(r->easy_), CURLINFO_RESPONSE_CODE, &status);
            // Only a successful body goes to the file; an error page stays readable in text().
            r->bodyMode_ = r->filePath_ && IsSuccessStatus(status) ? BodyMode::File : BodyMode::Memory;
            if (r->bodyMode_ == BodyMode::File && r->fd_ < 0 && !r->OpenTempFile()) return 0;
        }
        if (r->bodyMode_ == BodyMode::File) {
            std::size_t done = 0;
            while (done < n) {
                // write may accept fewer bytes than asked, so the loop continues from `done`, and
                // a call interrupted by a signal is repeated.
                ssize_t w = ::write(r->fd_, data + done, n - done);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    r->writeError_ = Errno("Cannot write " + r->filePath_->string());
                    return 0;
                }
                done += static_cast<std::size_t>(w);
            }
        } else {
            r->response_.append(data, n);
        }
        r->received_ += n;
        return n;
    } catch (...) {
        r->writeError_ = "Out of memory for the response body";
        return 0;
    }
}

int WebRequest::OnProgress(void* self, std::int64_t total, std::int64_t now, std::int64_t, std::int64_t) {
    auto* r = static_cast<WebRequest*>(self);
    // curl passes a total of 0 while the size is unknown, and progress then stays as it was. With
    // a known size, 256 of 1024 bytes gives 0.25.
    if (total > 0)
        r->SetProgress(
            static_cast<float>(std::clamp(static_cast<double>(now) / static_cast<double>(total), 0.0, 1.0)));
    return 0;
}

// The temporary file sits beside the target because rename cannot cross file systems.
bool WebRequest::OpenTempFile() {
    std::string pattern = filePath_->string() + ".part-XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        writeError_ = Errno("Cannot write " + filePath_->string());
        return false;
    }
    fd_ = fd;
    // mkostemp has replaced the six X characters in place, so `pattern` now holds the real name.
    tempPath_ = pattern;
    return true;
}

// Publishes the download under its final name, or returns the error text and removes the temporary
// file. The data is synced before the rename, so that after a crash the target name does not refer
// to contents that had not reached the disk.
std::optional<std::string> WebRequest::CommitTempFile() {
    // No file is open when the successful response had no body; an empty one is created so the
    // target still appears.
    if (fd_ < 0 && !OpenTempFile()) return writeError_;
    std::string failure;
    // mkostemp makes the file private to the user; a downloaded file is ordinary data.
    if (::fchmod(fd_, 0644) != 0 || ::fsync(fd_) != 0) failure = Errno("Cannot write " + filePath_->string());
    int closed = ::close(fd_);
    fd_ = -1;
    // close can report a delayed write error, so its result counts too, though an earlier failure
    // keeps its own message.
    if (failure.empty() && closed != 0) failure = Errno("Cannot write " + filePath_->string());
    if (failure.empty() && ::rename(tempPath_.c_str(), filePath_->c_str()) != 0)
        failure = Errno("Cannot replace " + filePath_->string());
    if (!failure.empty()) {
        DiscardTempFile();
        return failure;
    }
    tempPath_.clear();
    SyncFolder(*filePath_);
    return std::nullopt;
}

void WebRequest::DiscardTempFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        // The error_code overload does not throw on a file system error, which matters because the
        // destructor calls this too.
        std::error_code ec;
        std::filesystem::remove(tempPath_, ec);
        tempPath_.clear();
    }
}

// The handle goes first because it still refers to the header list. The pointers are reset so that
// a second call, such as the destructor's after Finish, does nothing.
void WebRequest::ReleaseHandle() {
    if (easy_) curl_easy_cleanup(Easy(easy_));
    easy_ = nullptr;
    if (headerList_) curl_slist_free_all(static_cast<curl_slist*>(headerList_));
    headerList_ = nullptr;
}

void WebRequest::OnTransferDone(int curlCode) {
    auto code = static_cast<CURLcode>(curlCode);
    long status = 0;
    // Must be read before Finish, which frees the handle. The status stays 0 when no response
    // arrived.
    curl_easy_getinfo(Easy(easy_), CURLINFO_RESPONSE_CODE, &status);
    responseCode_ = status;
    if (code != CURLE_OK) {
        // Picks the most specific text: our own file error, then curl's detailed message, then the
        // general one for the code.
        std::string error;
        if (code == CURLE_WRITE_ERROR && !writeError_.empty())
            error = writeError_;
        else if (errorBuffer_[0] != '\0')
            error = errorBuffer_.data();
        else
            error = curl_easy_strerror(code);
        Finish(Result::ConnectionError, error);
    } else if (IsSuccessStatus(status)) {
        if (filePath_) {
            // Must come before Finish, which would delete the temporary file.
            if (auto failure = CommitTempFile()) {
                Finish(Result::ConnectionError, *failure);
                return;
            }
        }
        Finish(Result::Success, "");
    } else {
        Finish(Result::ProtocolError,
               statusLine_.empty() ? "HTTP error " + std::to_string(status) : statusLine_);
    }
}

// Common end of sent, refused and aborted requests. The handle must already be out of the multi
// handle, since it is freed here. After an HTTP error the body stays readable; after a connection
// error it is cleared.
void WebRequest::Finish(Result result, std::string error, bool logOutcome) {
    ReleaseHandle();
    DiscardTempFile();
    result_ = result;
    error_ = std::move(error);
    // Whatever arrived before a network failure is a fragment, not a response.
    if (result == Result::ConnectionError) response_.clear();
    state_ = State::Done;
    if (logOutcome) {
        if (result == Result::ConnectionError)
            Debug::Log(LogPrefix() + " failed: " + error_);
        else
            Debug::Log(LogPrefix() + " -> " + std::to_string(responseCode_));
    }
    // Comes last so that whoever is waiting sees the final result, error and state.
    Complete();
}
