#include "service/StaticFiles.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "service/ByteRange.h"

namespace {

constexpr std::size_t kChunk = 1 << 20;

struct OpenFile {
    int fd = -1;
    explicit OpenFile(int f) : fd(f) {}
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
};

bool IsInside(const std::filesystem::path& base, const std::filesystem::path& p) {
    auto b = base.native(), s = p.native();
    return s.size() > b.size() && s.compare(0, b.size(), b) == 0 && s[b.size()] == '/';
}

}  // namespace

StaticFiles::StaticFiles(const std::filesystem::path& base) {
    std::error_code ec;
    base_ = std::filesystem::canonical(base, ec);
    if (ec) base_ = std::filesystem::absolute(base).lexically_normal();
}

std::optional<std::filesystem::path> StaticFiles::Resolve(std::string_view relative) const {
    if (relative.empty() || relative.front() == '/') return std::nullopt;
    std::filesystem::path joined = base_;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view seg = relative.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == ".." || seg.find('\\') != std::string_view::npos ||
            seg.find('\0') != std::string_view::npos)
            return std::nullopt;
        joined /= std::string(seg);
        start = end + 1;
    }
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

void StaticFiles::Serve(const httplib::Request& req, httplib::Response& res,
                        const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }
    auto handle = std::make_shared<OpenFile>(fd);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::string type = ContentType(file);
    res.set_header("Accept-Ranges", "bytes");

    ByteRange range =
        req.has_header("Range") ? ByteRange::Parse(req.get_header_value("Range"), size) : ByteRange{};
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        res.set_content("range not satisfiable\n", "text/plain");
        return;
    }
    std::uint64_t first = 0, length = size;
    if (range.kind == ByteRange::Kind::Partial) {
        first = range.first;
        length = range.Length();
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                            std::to_string(range.last) + "/" + std::to_string(size));
    } else {
        res.status = 200;
    }
    if (length == 0) {
        res.set_content("", type);
        return;
    }
    res.set_content_provider(static_cast<std::size_t>(length), type,
                             [handle, first](std::size_t offset, std::size_t len, httplib::DataSink& sink) {
                                 thread_local std::vector<char> buffer(kChunk);
                                 std::size_t want = std::min(len, kChunk);
                                 ssize_t n = ::pread(handle->fd, buffer.data(), want,
                                                     static_cast<off_t>(first + offset));
                                 // A file that shrank under us ends the response short; the client sees the
                                 // cut.
                                 if (n <= 0) return false;
                                 return sink.write(buffer.data(), static_cast<std::size_t>(n));
                             });
}
