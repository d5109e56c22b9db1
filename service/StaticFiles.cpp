#include "service/StaticFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "service/ByteRange.h"

namespace {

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

HttpResponse StaticFiles::Serve(const HttpRequest& req, const std::filesystem::path& file,
                                std::uint64_t bytesPerSecond) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    auto open = std::make_shared<OpenFile>(fd);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return HttpResponse::Text(404, "not found");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::string type = ContentType(file);

    const std::string rangeHeader = req.Header("Range");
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
