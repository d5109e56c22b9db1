/*
 * Turns the settings of one HTTP request into a transfer, and the outcome of that transfer into a
 * result. Settings are accepted only while state_ is NotSent; SendWebRequest makes it InFlight and
 * passes the request to the current WebClient, which calls MakeTransfer, then SyncProgress on its
 * polls and OnTransferDone at the end. Early failures, aborts and delivered outcomes all meet in
 * Finish, which records the result and completes the operation. client_ is set only while the
 * client holds the transfer, and so tells Abort and the destructor whether there is anything to
 * detach.
 */
#include "net/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/Debug.h"
#include "net/WebClient.h"
#include "net/WebTransfer.h"

namespace {
bool SameHeaderName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// RFC 9110 token characters: anything else in a name could end the header line early.
bool IsHeaderName(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
    });
}

bool IsHeaderValue(std::string_view value) {
    // The explicit length of 3 keeps the NUL in the set; a view built from the literal alone would
    // end before it.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}
}  // namespace

WebRequest::WebRequest(std::string method, std::string url)
    : method_(std::move(method)), url_(std::move(url)) {}

std::string WebRequest::TransportUrl(std::string_view url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (char ch : url) {
        // Unsigned, because a plain char may be negative for non-ASCII bytes and would then index
        // outside kHex. A space, 0x20, becomes %20 from its two halves 2 and 0. The percent sign
        // itself is not escaped, so encoding an encoded address changes nothing.
        auto c = static_cast<unsigned char>(ch);
        bool escape =
            c <= 0x20 || c >= 0x7F || std::string_view("\"<>\\^`{|}").find(ch) != std::string_view::npos;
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

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    // The constructor is private, so make_shared cannot reach it. The request must be owned by a
    // shared_ptr, since the client calls shared_from_this on it.
    return std::shared_ptr<WebRequest>(new WebRequest("GET", std::move(url)));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, std::string contentType) {
    std::shared_ptr<WebRequest> request(new WebRequest("POST", std::move(url)));
    request->postBody_ = std::move(body);
    if (!contentType.empty()) request->SetRequestHeader("Content-Type", std::move(contentType));
    return request;
}

WebRequest::~WebRequest() {
    if (state_ == State::InFlight) Debug::Log(LogPrefix() + " dropped in flight");
    if (client_) client_->Detach(*this);
}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
    if (state_ != State::NotSent) {
        Debug::LogError(LogPrefix() + ": request header set after sending is ignored");
        return;
    }
    if (!IsHeaderName(name)) {
        // Only remembered here: SendWebRequest reports it, and a later valid header does not clear
        // it.
        headerError_ = "Invalid request header name";
        return;
    }
    if (!IsHeaderValue(value)) {
        headerError_ = "Invalid value for request header " + name;
        return;
    }
    for (auto& [existing, existingValue] : headers_) {
        if (SameHeaderName(existing, name)) {
            // A replaced header keeps its place in the list and the spelling of its first name;
            // only the value changes.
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

void WebRequest::DownloadToFileResuming(std::filesystem::path path, std::filesystem::path partial) {
    if (state_ != State::NotSent) {
        Debug::LogError(LogPrefix() + ": download file set after sending is ignored");
        return;
    }
    filePath_ = std::move(path);
    partialPath_ = std::move(partial);
}

std::filesystem::path WebRequest::ResumeNotePath(const std::filesystem::path& partial) {
    return partial.string() + ".resume";
}

AsyncOperation& WebRequest::SendWebRequest() {
    if (state_ != State::NotSent) return *this;
    state_ = State::InFlight;
    if (!headerError_.empty()) {
        Debug::LogError(LogPrefix() + " not sent: " + headerError_);
        Finish(Result::ConnectionError, headerError_, false);
        return *this;
    }
    WebClient* client = WebClient::Current();
    if (!client) {
        Debug::LogError(LogPrefix() + " not sent: no web client is running");
        Finish(Result::ConnectionError, "No web client", false);
        return *this;
    }
    // The return value can be ignored, because Start has already completed the request whenever it
    // returns false.
    client->Start(*this);
    return *this;
}

void WebRequest::Abort() {
    if (state_ == State::Done) return;
    // Detach reads transfer_, which Finish resets, so it has to come first. A request aborted
    // before it was sent has no client; it goes straight to Done, and a later SendWebRequest does
    // nothing.
    if (client_) client_->Detach(*this);
    Finish(Result::ConnectionError, "Request aborted");
}

std::string WebRequest::LoggableUrl(std::string_view url) {
    CURLU* u = curl_url();
    if (!u) return "(URL)";
    std::string out = "(invalid URL)";
    // The flag lets schemes curl does not support be parsed too, so a request refused for its
    // scheme still logs a readable address. Text that cannot be parsed is replaced by the fixed
    // words above, not logged raw.
    if (curl_url_set(u, CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        auto part = [u](CURLUPart which) {
            char* text = nullptr;
            std::string value;
            if (curl_url_get(u, which, &text, 0) == CURLUE_OK && text) value = text;
            curl_free(text);
            return value;
        };
        out = part(CURLUPART_SCHEME) + "://" + part(CURLUPART_HOST);
        // Without a default-port flag curl returns a port only when the address states one.
        if (std::string port = part(CURLUPART_PORT); !port.empty()) out += ":" + port;
        out += part(CURLUPART_PATH);
    }
    curl_url_cleanup(u);
    return out;
}

std::string WebRequest::LogPrefix() const {
    return method_ + " " + LoggableUrl(url_);
}

std::shared_ptr<WebTransfer> WebRequest::MakeTransfer() {
    auto transfer = std::make_shared<WebTransfer>();
    transfer->method = method_;
    transfer->url = url_;
    // Moved, not copied, since a request is sent at most once; postBody_ is not to be read after
    // this.
    transfer->postBody = std::move(postBody_);
    transfer->headers = headers_;
    transfer->filePath = filePath_;
    transfer->partialPath = partialPath_;
    return transfer;
}

void WebRequest::SyncProgress(const WebTransfer& transfer) {
    received_ = transfer.received;
    std::int64_t total = transfer.total, now = transfer.now;
    // While the total is unknown the progress stays as it was. With 50 of 200 bytes it becomes
    // 0.25, and the clamp holds it at 1 should more arrive than announced.
    if (total > 0)
        SetProgress(
            static_cast<float>(std::clamp(static_cast<double>(now) / static_cast<double>(total), 0.0, 1.0)));
}

void WebRequest::OnTransferDone(WebTransfer& transfer) {
    received_ = transfer.received;
    resumedFrom_ = transfer.appending ? transfer.resumeOffset : 0;
    responseCode_ = transfer.status;
    // The order of the tests matters: a failure curl reports comes first, then one found by the
    // client itself although curl succeeded, such as a redirect it could not follow, and only then
    // the status. So 206 is a success and 404 a ProtocolError that keeps its body.
    auto code = static_cast<CURLcode>(transfer.curlCode);
    if (code != CURLE_OK) {
        std::string error;
        if (code == CURLE_WRITE_ERROR && !transfer.writeError.empty())
            error = transfer.writeError;
        else if (transfer.errorBuffer[0] != '\0')
            error = transfer.errorBuffer.data();
        else
            error = curl_easy_strerror(code);
        Finish(Result::ConnectionError, error);
    } else if (!transfer.error.empty()) {
        Finish(Result::ConnectionError, transfer.error);
    } else if (responseCode_ >= 200 && responseCode_ < 300) {
        response_ = std::move(transfer.response);
        Finish(Result::Success, "");
    } else {
        response_ = std::move(transfer.response);
        Finish(Result::ProtocolError, transfer.statusLine.empty()
                                          ? "HTTP error " + std::to_string(responseCode_)
                                          : transfer.statusLine);
    }
}

void WebRequest::Finish(Result result, std::string error, bool logOutcome) {
    transfer_.reset();
    result_ = result;
    error_ = std::move(error);
    // Whatever arrived before a network failure is a fragment, not a response.
    if (result == Result::ConnectionError) response_.clear();
    // Done is set before Complete so that a callback calling Abort or SendWebRequest finds nothing
    // left to do. Complete comes last because its callbacks may let go of the request, and nothing
    // here touches it afterwards.
    state_ = State::Done;
    if (logOutcome) {
        if (result == Result::ConnectionError)
            Debug::Log(LogPrefix() + " failed: " + error_);
        else
            Debug::Log(LogPrefix() + " -> " + std::to_string(responseCode_));
    }
    Complete();
}
