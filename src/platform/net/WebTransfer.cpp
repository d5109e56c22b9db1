#include "net/WebTransfer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "net/WebRequest.h"

static_assert(std::is_same_v<curl_off_t, std::int64_t>, "progress callback signature must match curl's");
static_assert(CURL_ERROR_SIZE <= 256, "error buffer too small");

namespace {
constexpr long kMaxRedirects = 5;

CURL* Easy(void* e) {
    return static_cast<CURL*>(e);
}

bool IsSuccessStatus(long status) {
    return status >= 200 && status < 300;
}

bool IsRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool SameHeaderName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Headers that describe the request rather than who sends it; every other header a caller sets
// (device ids, tokens, keys) may carry a credential and goes only to the origin it was set for.
bool IsContentHeader(std::string_view name) {
    return SameHeaderName(name, "Content-Type") || SameHeaderName(name, "Accept") ||
           SameHeaderName(name, "Accept-Language") || SameHeaderName(name, "Range") ||
           SameHeaderName(name, "If-Range");
}

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// scheme://host:port of `url` with the scheme's default port filled in; empty when it does not parse.
std::string Origin(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return {};
    std::string out;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        auto part = [u](CURLUPart which, unsigned flags) {
            char* text = nullptr;
            std::string value;
            if (curl_url_get(u, which, &text, flags) == CURLUE_OK && text) value = text;
            curl_free(text);
            return value;
        };
        std::string scheme = part(CURLUPART_SCHEME, 0), host = part(CURLUPART_HOST, 0);
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        std::transform(host.begin(), host.end(), host.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (!scheme.empty() && !host.empty())
            out = scheme + "://" + host + ":" + part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    }
    curl_url_cleanup(u);
    return out;
}

// Makes the rename itself durable; a failure here leaves the file complete, so it is not an error.
void SyncFolder(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
}  // namespace

WebTransfer::~WebTransfer() {
    ReleaseHandle();
    DiscardTempFile();
}

std::optional<std::string> WebTransfer::Prepare(const std::string& caFile) {
    CURL* e = curl_easy_init();
    if (!e) return "Cannot create a transfer";
    easy = e;
    errorBuffer[0] = '\0';
    currentUrl = WebRequest::TransportUrl(url);
    origin = Origin(currentUrl);

    // Redirects are followed here rather than by curl, which would send every header to whatever
    // host a redirect names.
    bool ok = curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer.data()) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_URL, currentUrl.c_str()) == CURLE_OK &&
              // Content URLs come from outside data: nothing but web protocols.
              curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_USERAGENT, "Fixlane/" FIXLANE_APP_VERSION) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_PRIVATE, this) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &WebTransfer::OnHeader) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_HEADERDATA, this) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WebTransfer::OnBody) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEDATA, this) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &WebTransfer::OnProgress) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_XFERINFODATA, this) == CURLE_OK &&
              // Larger reads mean fewer write calls for big packages.
              curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L) == CURLE_OK;
    if (!ok) return "Cannot configure the transfer";
    if (!caFile.empty() && curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str()) != CURLE_OK)
        return "Cannot use the CA file";

    if (method == "POST") {
        if (curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody.size())) !=
                CURLE_OK ||
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, postBody.data()) != CURLE_OK)
            return "Cannot configure the request body";
    }
    if (partialPath) PlanResume();
    if (!BuildHeaderList()) return "Cannot build the request headers";
    return std::nullopt;
}

bool WebTransfer::BuildHeaderList() {
    curl_slist* list = nullptr;
    bool ok = true;
    bool hasExpect = false;
    auto append = [&list](const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next) list = next;
        return next != nullptr;
    };
    for (const auto& [name, value] : headers) {
        if (credentialsDropped && !IsContentHeader(name)) continue;
        hasExpect = hasExpect || SameHeaderName(name, "Expect");
        // "Name;" is curl's way to send a header with an empty value ("Name:" would remove it).
        if (!append(value.empty() ? name + ";" : name + ": " + value)) ok = false;
    }
    // A server that ignores "Expect: 100-continue" would stall a large upload for a second.
    if (method == "POST" && !hasExpect && !append("Expect:")) ok = false;
    if (headerList) curl_slist_free_all(static_cast<curl_slist*>(headerList));
    headerList = list;
    if (!ok) return false;
    return curl_easy_setopt(Easy(easy), CURLOPT_HTTPHEADER, list) == CURLE_OK;
}

bool WebTransfer::FollowRedirect() {
    long code = 0;
    curl_easy_getinfo(Easy(easy), CURLINFO_RESPONSE_CODE, &code);
    char* target = nullptr;
    if (!IsRedirectStatus(code) ||
        curl_easy_getinfo(Easy(easy), CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target)
        return false;
    if (redirects >= kMaxRedirects) {
        error = "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed";
        return false;
    }
    std::string next = target;
    std::string nextOrigin = Origin(next);
    if (!nextOrigin.starts_with("http://") && !nextOrigin.starts_with("https://")) {
        error = "Redirect to an unsupported address refused";
        return false;
    }
    ++redirects;
    // Leaving the origin (another host, port or scheme, https to http included) leaves the
    // credentials behind; they are not sent again even if a later hop comes back.
    if (nextOrigin != origin && !credentialsDropped) {
        credentialsDropped = true;
        if (!BuildHeaderList()) {
            error = "Cannot build the request headers";
            return false;
        }
    }
    // As browsers do: 303, and 301/302 after a POST, continue as a GET; 307/308 repeat the request.
    if (method == "POST" && (code == 301 || code == 302 || code == 303)) {
        method = "GET";
        if (curl_easy_setopt(Easy(easy), CURLOPT_HTTPGET, 1L) != CURLE_OK || !BuildHeaderList()) {
            error = "Cannot configure the redirected request";
            return false;
        }
    }
    currentUrl = std::move(next);
    if (curl_easy_setopt(Easy(easy), CURLOPT_URL, currentUrl.c_str()) != CURLE_OK) {
        error = "Cannot configure the redirected request";
        return false;
    }
    // Only the final response's body counts.
    response.clear();
    statusLine.clear();
    bodyMode = BodyMode::Undecided;
    received = 0;
    total = 0;
    now = 0;
    errorBuffer[0] = '\0';
    return true;
}

void WebTransfer::Finish(int code) {
    curlCode = code;
    curl_easy_getinfo(Easy(easy), CURLINFO_RESPONSE_CODE, &status);
    if (partialPath) {
        if (code != CURLE_OK || !error.empty() || !IsSuccessStatus(status)) {
            // 416: what is held does not fit the file the server has now.
            if (status == 416) discardPartial = true;
            EndPartialFile();
            return;
        }
        if (auto failure = CommitPartialFile()) error = *failure;
        return;
    }
    if (code != CURLE_OK || !error.empty() || !IsSuccessStatus(status) || !filePath) {
        DiscardTempFile();
        return;
    }
    if (auto failure = CommitTempFile()) error = *failure;
}

std::size_t WebTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<WebTransfer*>(self);
    std::size_t n = size * count;
    std::string_view line(data, n);
    // The last status line is the final response's; it becomes the error text of an HTTP error.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
    try {
        if (line.starts_with("HTTP/")) {
            t->statusLine.assign(line);
            // A new answer (after a redirect or a 100 Continue): its own headers only.
            t->etag.clear();
            t->lastModified.clear();
            t->contentRange.clear();
            t->contentLength = -1;
            return n;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return n;
        const std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        if (SameHeaderName(name, "ETag"))
            t->etag.assign(value);
        else if (SameHeaderName(name, "Last-Modified"))
            t->lastModified.assign(value);
        else if (SameHeaderName(name, "Content-Range"))
            t->contentRange.assign(value);
        else if (SameHeaderName(name, "Content-Length")) {
            std::int64_t length = -1;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
            t->contentLength = ec == std::errc() && end == value.data() + value.size() ? length : -1;
        }
    } catch (...) {
        return 0;
    }
    return n;
}

std::size_t WebTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<WebTransfer*>(self);
    std::size_t n = size * count;
    if (t->abandoned) return 0;
    try {
        if (t->bodyMode == BodyMode::Undecided) {
            long code = 0;
            curl_easy_getinfo(Easy(t->easy), CURLINFO_RESPONSE_CODE, &code);
            // Only a successful body goes to the file; an error page stays readable in text().
            t->bodyMode = t->filePath && IsSuccessStatus(code) ? BodyMode::File : BodyMode::Memory;
            if (t->bodyMode == BodyMode::File && t->fd < 0 &&
                !(t->partialPath ? t->OpenPartialFile(code) : t->OpenTempFile()))
                return 0;
        }
        if (t->bodyMode == BodyMode::File) {
            std::size_t done = 0;
            while (done < n) {
                ssize_t w = ::write(t->fd, data + done, n - done);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    t->writeError = Errno("Cannot write " + t->filePath->string());
                    return 0;
                }
                done += static_cast<std::size_t>(w);
            }
        } else {
            t->response.append(data, n);
        }
        t->received += n;
        return n;
    } catch (...) {
        t->writeError = "Out of memory for the response body";
        return 0;
    }
}

int WebTransfer::OnProgress(void* self, std::int64_t total, std::int64_t now, std::int64_t, std::int64_t) {
    auto* t = static_cast<WebTransfer*>(self);
    // A continued file's progress is that of the whole file.
    const std::int64_t held = t->appending ? static_cast<std::int64_t>(t->resumeOffset) : 0;
    t->total = total > 0 ? total + held : total;
    t->now = now + held;
    return 0;
}

void WebTransfer::Cancel() {
    abandoned = true;
    std::lock_guard lock(fileMutex_);
    fileCancelled_ = true;
    if (tempPath.empty()) return;
    // The I/O thread may still write to the open file; unlinked, its bytes go nowhere.
    ::unlink(tempPath.c_str());
    tempPath.clear();
}

bool WebTransfer::OpenTempFile() {
    std::lock_guard lock(fileMutex_);
    if (fileCancelled_) {
        writeError = "Request aborted";
        return false;
    }
    std::string pattern = filePath->string() + ".part-XXXXXX";
    int newFd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (newFd < 0) {
        writeError = Errno("Cannot write " + filePath->string());
        return false;
    }
    fd = newFd;
    tempPath = pattern;
    return true;
}

std::optional<std::string> WebTransfer::CommitTempFile() {
    if (fd < 0 && !OpenTempFile()) return writeError;
    std::string failure;
    // mkostemp makes the file private to the user; a downloaded file is ordinary data.
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) failure = Errno("Cannot write " + filePath->string());
    int closed = ::close(fd);
    fd = -1;
    if (failure.empty() && closed != 0) failure = Errno("Cannot write " + filePath->string());
    {
        std::lock_guard lock(fileMutex_);
        if (failure.empty() && fileCancelled_) failure = "Request aborted";
        if (failure.empty() && ::rename(tempPath.c_str(), filePath->c_str()) != 0)
            failure = Errno("Cannot replace " + filePath->string());
        if (failure.empty()) tempPath.clear();
    }
    if (!failure.empty()) {
        DiscardTempFile();
        return failure;
    }
    SyncFolder(*filePath);
    return std::nullopt;
}

void WebTransfer::DiscardTempFile() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    std::lock_guard lock(fileMutex_);
    if (!tempPath.empty()) {
        std::error_code ec;
        std::filesystem::remove(tempPath, ec);
        tempPath.clear();
    }
}

void WebTransfer::ReleaseHandle() {
    if (easy) curl_easy_cleanup(Easy(easy));
    easy = nullptr;
    if (headerList) curl_slist_free_all(static_cast<curl_slist*>(headerList));
    headerList = nullptr;
}

namespace {

// The partial file's note: its validator on the first line, the whole file's length (or -1) on the
// second.
struct ResumeNote {
    std::string validator;
    std::int64_t length = -1;
};

std::optional<ResumeNote> ReadNote(const std::filesystem::path& note) {
    std::ifstream in(note);
    ResumeNote n;
    std::string length;
    if (!std::getline(in, n.validator) || !std::getline(in, length) || n.validator.empty())
        return std::nullopt;
    auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n.length);
    if (ec != std::errc() || end != length.data() + length.size()) return std::nullopt;
    // A validator goes into a header line: nothing that could end it.
    if (n.validator.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return std::nullopt;
    return n;
}

bool WriteNote(const std::filesystem::path& note, const ResumeNote& n) {
    const std::filesystem::path temp = note.string() + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << n.validator << "\n" << n.length << "\n";
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, note, ec);
    return !ec;
}

// "bytes FIRST-LAST/TOTAL" -> FIRST; none for anything else.
std::optional<std::uint64_t> RangeStart(std::string_view contentRange) {
    if (!contentRange.starts_with("bytes ")) return std::nullopt;
    contentRange.remove_prefix(6);
    std::uint64_t first = 0;
    auto [end, ec] = std::from_chars(contentRange.data(), contentRange.data() + contentRange.size(), first);
    if (ec != std::errc() || end == contentRange.data() + contentRange.size() || *end != '-')
        return std::nullopt;
    return first;
}

}  // namespace

void WebTransfer::PlanResume() {
    const std::filesystem::path note = WebRequest::ResumeNotePath(*partialPath);
    std::error_code ec;
    const auto held = std::filesystem::file_size(*partialPath, ec);
    if (ec || held == 0) return;
    auto n = ReadNote(note);
    if (!n) return;  // the answer starts it again
    if (n->length >= 0 && held > static_cast<std::uint64_t>(n->length)) {
        std::filesystem::remove(*partialPath, ec);
        std::filesystem::remove(note, ec);
        return;
    }
    resumeOffset = held;
    resumeValidator = n->validator;
    headers.emplace_back("Range", "bytes=" + std::to_string(held) + "-");
    headers.emplace_back("If-Range", resumeValidator);
}

bool WebTransfer::OpenPartialFile(long code) {
    const std::string name = partialPath->string();
    if (code == 206) {
        // Only a continuation of exactly what is held may be joined to it.
        auto start = RangeStart(contentRange);
        if (resumeOffset == 0 || !start || *start != resumeOffset) {
            discardPartial = true;
            writeError = "The server continued " + filePath->filename().string() + " at another byte";
            return false;
        }
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(resumeOffset)) != 0 ||
            ::lseek(fd, static_cast<off_t>(resumeOffset), SEEK_SET) < 0) {
            writeError = Errno("Cannot write " + name);
            return false;
        }
        appending = true;
        received = resumeOffset;
        return true;
    }
    // The whole file: the one held (if any) is of another version, or the server ignored the range.
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        writeError = Errno("Cannot write " + name);
        return false;
    }
    const std::filesystem::path note = WebRequest::ResumeNotePath(*partialPath);
    // Weak tags may not be used to join ranges; the date then, when there is one.
    ResumeNote n{etag.starts_with('"') ? etag : lastModified, contentLength};
    std::error_code ec;
    if (n.validator.empty() || n.validator.find_first_of("\r\n") != std::string::npos || !WriteNote(note, n))
        std::filesystem::remove(note, ec);  // not continued later, only started again
    return true;
}

std::optional<std::string> WebTransfer::CommitPartialFile() {
    const std::string name = partialPath->string();
    if (fd < 0) {
        // An empty body: an empty file.
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return Errno("Cannot write " + name);
    }
    std::string failure;
    if (::fsync(fd) != 0) failure = Errno("Cannot write " + name);
    if (::close(fd) != 0 && failure.empty()) failure = Errno("Cannot write " + name);
    fd = -1;
    if (failure.empty() && abandoned) failure = "Request aborted";
    if (failure.empty() && ::rename(name.c_str(), filePath->c_str()) != 0)
        failure = Errno("Cannot replace " + filePath->string());
    if (!failure.empty()) return failure;
    std::error_code ec;
    std::filesystem::remove(WebRequest::ResumeNotePath(*partialPath), ec);
    SyncFolder(*filePath);
    return std::nullopt;
}

void WebTransfer::EndPartialFile() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!discardPartial) return;
    std::error_code ec;
    std::filesystem::remove(*partialPath, ec);
    std::filesystem::remove(WebRequest::ResumeNotePath(*partialPath), ec);
}
