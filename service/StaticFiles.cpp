#include "service/StaticFiles.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <algorithm>
#include <memory>
#include <vector>

#include "service/ByteRange.h"

namespace {

// Whether every segment of a request path is a plain name. Names that start with a dot are
// never content: they are an editor's, a version control's or a sync tool's own files
// (".git/config", ".env", ".DS_Store"), which a copied folder brings along.
bool PlainSegments(std::string_view relative) {
    if (relative.empty() || relative.front() == '/') return false;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view seg = relative.substr(start, end - start);
        if (seg.empty() || seg.front() == '.' || seg.find('\\') != std::string_view::npos ||
            seg.find('\0') != std::string_view::npos)
            return false;
        start = end + 1;
    }
    return true;
}

bool IsInside(const std::filesystem::path& base, const std::filesystem::path& p) {
    auto b = base.native(), s = p.native();
    return s.size() > b.size() && s.compare(0, b.size(), b) == 0 && s[b.size()] == '/';
}

}  // namespace

StaticFiles::StaticFiles(const std::filesystem::path& base) {
    std::error_code ec;
    base_ = std::filesystem::canonical(base, ec);
    if (ec) base_ = std::filesystem::absolute(base).lexically_normal();
    baseFd_ = ::open(base_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

StaticFiles::~StaticFiles() {
    if (baseFd_ >= 0) ::close(baseFd_);
}

std::shared_ptr<OpenFile> StaticFiles::Open(std::string_view relative) const {
    if (!PlainSegments(relative)) return nullptr;
    int fd = -1;
    if (baseFd_ >= 0) {
        // One system call resolves the path and refuses any way out of the base (symbolic links
        // included), with no window between the check and the open.
        open_how how{};
        how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const std::string path(relative);
        fd = static_cast<int>(::syscall(SYS_openat2, baseFd_, path.c_str(), &how, sizeof how));
        // EXDEV: the path crossed an absolute link, which the kernel refuses even when it points
        // back inside; the slow path below judges those by where they end.
        if (fd < 0 && errno != ENOSYS && errno != EXDEV) return nullptr;
    }
    if (fd < 0) {
        // Kernels without openat2, and absolute links: resolve, check, then open.
        auto file = Resolve(relative);
        if (!file) return nullptr;
        fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) return nullptr;
    }
    auto open = std::make_shared<OpenFile>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return open;
}

std::optional<std::filesystem::path> StaticFiles::Resolve(std::string_view relative) const {
    if (!PlainSegments(relative)) return std::nullopt;
    std::filesystem::path joined = base_ / std::string(relative);
    std::error_code ec;
    auto real = std::filesystem::canonical(joined, ec);
    if (ec || !IsInside(base_, real)) return std::nullopt;
    if (!std::filesystem::is_regular_file(real, ec)) return std::nullopt;
    return real;
}

std::string StaticFiles::ContentType(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".json") return "application/json";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".mp4") return "video/mp4";
    if (ext == ".zip") return "application/zip";
    if (ext == ".xml") return "application/xml";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    // Content bundles (.corvex), AR data (.dat) and anything else: opaque bytes.
    return "application/octet-stream";
}

std::string StaticFiles::EntityTag(std::uint64_t size, std::int64_t mtimeNanoseconds, std::uint64_t inode) {
    char tag[80];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(mtimeNanoseconds), static_cast<unsigned long long>(inode));
    return tag;
}

bool StaticFiles::NoneMatchHits(std::string_view value, std::string_view etag) {
    // If-None-Match compares weakly: W/"x" matches "x".
    std::size_t at = 0;
    while (at < value.size()) {
        while (at < value.size() && (value[at] == ' ' || value[at] == '\t' || value[at] == ',')) ++at;
        if (at >= value.size()) break;
        if (value[at] == '*') return true;
        if (value.compare(at, 2, "W/") == 0) at += 2;
        if (at >= value.size() || value[at] != '"') return false;  // not a list of tags: no match
        const std::size_t end = value.find('"', at + 1);
        if (end == std::string_view::npos) return false;
        if (value.substr(at, end - at + 1) == etag) return true;
        at = end + 1;
    }
    return false;
}

std::string StaticFiles::HttpDate(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

std::optional<std::int64_t> StaticFiles::ParseHttpDate(std::string_view text) {
    // IMF-fixdate only, the one form senders must use; anything else counts as absent.
    if (text.size() != 29 || text.substr(25) != " GMT") return std::nullopt;
    std::tm tm{};
    const std::string copy(text);
    const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    if (!end || *end != '\0') return std::nullopt;
    return static_cast<std::int64_t>(timegm(&tm));
}

HttpResponse StaticFiles::Serve(const HttpRequest& req, const std::filesystem::path& file,
                                std::uint64_t bytesPerSecond, std::string_view cacheControl) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return HttpResponse::Text(404, "not found");
    return Serve(req, std::make_shared<OpenFile>(fd), file.filename().string(), bytesPerSecond, cacheControl);
}

HttpResponse StaticFiles::Serve(const HttpRequest& req, std::shared_ptr<OpenFile> open, std::string_view name,
                                std::uint64_t bytesPerSecond, std::string_view cacheControl) {
    struct stat st {};
    if (!open || ::fstat(open->fd(), &st) != 0 || !S_ISREG(st.st_mode))
        return HttpResponse::Text(404, "not found");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::string type = ContentType(std::string(name));
    const std::int64_t mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                                 static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    const std::string etag = EntityTag(size, mtimeNs, static_cast<std::uint64_t>(st.st_ino));
    const std::string lastModified = HttpDate(static_cast<std::int64_t>(st.st_mtim.tv_sec));
    auto validators = [&](HttpResponse& res) {
        res.headers.emplace_back("ETag", etag);
        res.headers.emplace_back("Last-Modified", lastModified);
        if (!cacheControl.empty()) res.headers.emplace_back("Cache-Control", std::string(cacheControl));
    };

    // The client's copy is current: the tag decides when one is given, the date otherwise.
    bool current = false;
    if (req.HasHeader("If-None-Match")) {
        current = NoneMatchHits(req.Header("If-None-Match"), etag);
    } else if (auto since = ParseHttpDate(req.Header("If-Modified-Since"))) {
        current = static_cast<std::int64_t>(st.st_mtim.tv_sec) <= *since;
    }
    if (current) {
        HttpResponse res;
        res.status = 304;
        validators(res);
        return res;
    }

    std::string rangeHeader = req.Header("Range");
    // A range of a copy that has changed since would splice two versions: send the whole file.
    if (!rangeHeader.empty() && req.HasHeader("If-Range")) {
        const std::string ifRange = req.Header("If-Range");
        const bool same =
            !ifRange.empty() && ifRange.front() == '"' ? ifRange == etag : ifRange == lastModified;
        if (!same) rangeHeader.clear();
    }
    ByteRange range = rangeHeader.empty() ? ByteRange{} : ByteRange::Parse(rangeHeader, size);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        auto res = HttpResponse::Text(416, "range not satisfiable");
        res.SetHeader("Accept-Ranges", "bytes");
        res.SetHeader("Content-Range", "bytes */" + std::to_string(size));
        return res;
    }
    HttpResponse res;
    res.headers.emplace_back("Content-Type", type);
    res.headers.emplace_back("Accept-Ranges", "bytes");
    validators(res);
    res.file = std::move(open);
    res.fileOffset = 0;
    res.fileLength = size;
    res.bytesPerSecond = bytesPerSecond;
    if (range.kind == ByteRange::Kind::Partial) {
        res.status = 206;
        res.fileOffset = range.first;
        res.fileLength = range.Length();
        res.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                      std::to_string(range.last) + "/" +
                                                      std::to_string(size));
    }
    return res;
}
