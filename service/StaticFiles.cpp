#include "service/StaticFiles.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "service/ByteRange.h"

namespace {

constexpr std::size_t kChunk = 8 << 20;

// A read-only mapping of a whole file, released with the response. The bytes go from the mapping
// straight to send(), so the kernel copies them once, as sendfile-based servers manage; nothing in
// this process reads them. Should the file shrink while it is sent, send() fails with EFAULT and
// the connection drops: no user-space access, so no SIGBUS.
struct MappedFile {
    const char* data = nullptr;
    std::size_t size = 0;
    MappedFile(int fd, std::size_t n) : size(n) {
        void* p = ::mmap(nullptr, n, PROT_READ, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) {
            data = static_cast<const char*>(p);
            ::madvise(p, n, MADV_SEQUENTIAL);
        }
    }
    ~MappedFile() {
        if (data) ::munmap(const_cast<char*>(data), size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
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
    const bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const auto size = ok ? static_cast<std::uint64_t>(st.st_size) : 0;
    std::shared_ptr<MappedFile> map = ok && size > 0 ? std::make_shared<MappedFile>(fd, size) : nullptr;
    if (fd >= 0) ::close(fd);  // the mapping keeps the file
    if (!ok || (map && !map->data)) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }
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
                             [map, first](std::size_t offset, std::size_t len, httplib::DataSink& sink) {
                                 return sink.write(map->data + first + offset, std::min(len, kChunk));
                             });
}
