/*
 * Answers HTTP requests with files below one base directory, handling conditional requests, byte
 * ranges and content digests. Get first tries its in-memory copy; on a miss it opens the file
 * confined to the base, may keep a copy, and passes the open file to Send. These routes and the
 * static Serve overloads share one function that settles status and headers from metadata, after
 * which the caller attaches the body. Const methods update the file cache and the digest map, each
 * under its own mutex. An entry in either is used only while the file's metadata still equals what
 * was stored with it.
 */
#include "service/StaticFiles.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "codec/Crypto.h"
#include "service/ByteRange.h"

namespace {

// Whether every segment of a request path is a plain name. Names that start with a dot are
// never content: they are an editor's, a version control's or a sync tool's own files
// (".git/config", ".env", ".DS_Store"), which a copied folder brings along.
bool PlainSegments(std::string_view relative) {
    // An absolute path must be refused here, since joining it to the base would replace the base
    // altogether.
    if (relative.empty() || relative.front() == '/') return false;
    std::size_t start = 0;
    // The bound is inclusive so that a trailing slash is seen as an empty last segment: for "a/"
    // start becomes 2, equal to the size, and the path is refused. For "a/b" start ends at 4 and
    // the loop stops.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view seg = relative.substr(start, end - start);
        // A NUL would cut the name short once it is passed as a C string, so the file opened would
        // not be the one checked.
        if (seg.empty() || seg.front() == '.' || seg.find('\\') != std::string_view::npos ||
            seg.find('\0') != std::string_view::npos)
            return false;
        start = end + 1;
    }
    return true;
}

// Text comparison, so both paths must already be canonical. The slash test keeps siblings out:
// with base "/srv/data", "/srv/database/x" has 'b' at index 9 and is rejected. The base itself
// does not count as inside.
bool IsInside(const std::filesystem::path& base, const std::filesystem::path& p) {
    auto b = base.native(), s = p.native();
    return s.size() > b.size() && s.compare(0, b.size(), b) == 0 && s[b.size()] == '/';
}

}  // namespace

StaticFiles::StaticFiles(const std::filesystem::path& base) {
    std::error_code ec;
    base_ = std::filesystem::canonical(base, ec);
    if (ec) base_ = std::filesystem::absolute(base).lexically_normal();
    // O_PATH gives a handle that serves only as a starting point for lookups. If this fails,
    // baseFd_ stays negative: Open then goes through Resolve, and Get never answers from memory.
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
        // Without O_NONBLOCK, opening a FIFO would wait for a writer, and the file type is only
        // checked after the open.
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
        // The resolved path holds no links, so O_NOFOLLOW refuses a last component that has turned
        // into one since.
        fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) return nullptr;
    }
    auto open = std::make_shared<OpenFile>(fd);
    struct stat st {};
    // Opening a directory read-only succeeds, so this is what refuses it. The check is on the
    // descriptor, hence on the very file that will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return open;
}

std::optional<std::filesystem::path> StaticFiles::Resolve(std::string_view relative) const {
    if (!PlainSegments(relative)) return std::nullopt;
    std::filesystem::path joined = base_ / std::string(relative);
    std::error_code ec;
    // canonical follows every link and fails for a missing path, so the inside test judges where
    // the path ends, not how it is spelled.
    auto real = std::filesystem::canonical(joined, ec);
    if (ec || !IsInside(base_, real)) return std::nullopt;
    if (!std::filesystem::is_regular_file(real, ec)) return std::nullopt;
    return real;
}

std::string StaticFiles::ContentType(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // Lower-casing makes "A.PNG" an image too. The unsigned char parameter keeps bytes from 0x80
    // up in the range tolower accepts.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".json") return "application/json";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".mp4") return "video/mp4";
    if (ext == ".zip") return "application/zip";
    if (ext == ".xml") return "application/xml";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
    // Content bundles (.corvex), AR data (.dat) and anything else: opaque bytes.
    return "application/octet-stream";
}

// Size 1024, time 255 and inode 16 give "400-ff-10" in quotes. Three 16-digit numbers, two dashes,
// two quotes and the NUL need 53 bytes, so the buffer cannot truncate a tag.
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
        // The closing quote ends a tag, not the next comma, because a tag may itself contain
        // commas. Given W/"a", "b" and the tag "b", the first pass compares "a", the second skips
        // the comma and matches.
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

// The length is tested first because substr would throw on text shorter than 25. It also limits
// strptime, which by itself accepts looser spacing and shorter numbers.
std::optional<std::int64_t> StaticFiles::ParseHttpDate(std::string_view text) {
    // IMF-fixdate only, the one form senders must use; anything else counts as absent.
    if (text.size() != 29 || text.substr(25) != " GMT") return std::nullopt;
    std::tm tm{};
    const std::string copy(text);
    const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    if (!end || *end != '\0') return std::nullopt;
    // timegm reads the fields as UTC; mktime would shift the result by the host's time zone.
    return static_cast<std::int64_t>(timegm(&tm));
}

HttpResponse StaticFiles::Serve(const HttpRequest& req, const std::filesystem::path& file,
                                std::uint64_t bytesPerSecond, std::string_view cacheControl) {
    // O_NOFOLLOW covers only the last component: a link there gives 404, while links in parent
    // folders are still followed. The overload called below checks that it is a regular file.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return HttpResponse::Text(404, "not found");
    return Serve(req, std::make_shared<OpenFile>(fd), file.filename().string(), bytesPerSecond, cacheControl);
}

StaticFiles::Facts StaticFiles::FactsOf(const struct stat& st, std::string_view name) {
    Facts f;
    f.size = static_cast<std::uint64_t>(st.st_size);
    f.mtimeSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    // The product is 64-bit because mtimeSeconds is: 1,700,000,000 seconds become 1.7e18, within
    // the limit of about 9.2e18.
    const std::int64_t mtimeNs =
        f.mtimeSeconds * 1'000'000'000 + static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    f.etag = EntityTag(f.size, mtimeNs, static_cast<std::uint64_t>(st.st_ino));
    f.lastModified = HttpDate(f.mtimeSeconds);
    f.type = ContentType(std::string(name));
    return f;
}

// Works from facts alone and touches no file, so cached and opened files get the same decisions.
// The order matters: a current copy ends in 304 before any range is looked at.
HttpResponse StaticFiles::Answer(const HttpRequest& req, const Facts& f, std::string_view cacheControl) {
    auto validators = [&](HttpResponse& res) {
        res.headers.emplace_back("ETag", f.etag);
        res.headers.emplace_back("Last-Modified", f.lastModified);
        if (!cacheControl.empty()) res.headers.emplace_back("Cache-Control", std::string(cacheControl));
    };
    auto digest = [&](HttpResponse& res) {
        if (!f.digest.empty()) res.headers.emplace_back("Repr-Digest", f.digest);
    };
    // The client's copy is current: the tag decides when one is given, the date otherwise.
    bool current = false;
    // When the tag header is present but does not match, the date is not consulted, even if it
    // would say the copy is current.
    if (req.HasHeader("If-None-Match")) {
        current = NoneMatchHits(req.Header("If-None-Match"), f.etag);
    } else if (auto since = ParseHttpDate(req.Header("If-Modified-Since"))) {
        // Both sides are whole seconds, so a client that sends back the Last-Modified it received
        // compares equal and gets 304.
        current = f.mtimeSeconds <= *since;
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
        // A value starting with a quote is compared as a tag, anything else as the exact
        // Last-Modified text. A weak tag starts with W, so it fails the date comparison and yields
        // the whole file.
        const bool same =
            !ifRange.empty() && ifRange.front() == '"' ? ifRange == f.etag : ifRange == f.lastModified;
        if (!same) rangeHeader.clear();
    }
    ByteRange range = rangeHeader.empty() ? ByteRange{} : ByteRange::Parse(rangeHeader, f.size);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        auto res = HttpResponse::Text(416, "range not satisfiable");
        res.SetHeader("Accept-Ranges", "bytes");
        res.SetHeader("Content-Range", "bytes */" + std::to_string(f.size));
        return res;
    }
    HttpResponse res;
    // Seven is the most this path adds: type, ranges, tag, date, cache control, digest and content
    // range.
    res.headers.reserve(7);
    res.headers.emplace_back("Content-Type", f.type);
    res.headers.emplace_back("Accept-Ranges", "bytes");
    validators(res);
    digest(res);
    res.fileOffset = 0;
    res.fileLength = f.size;
    // Both ends in Content-Range are inclusive: first 0 and last 99 of a 1000-byte file read
    // "bytes 0-99/1000". A range kind that is neither unsatisfiable nor partial keeps the
    // whole-file offset and length set above.
    if (range.kind == ByteRange::Kind::Partial) {
        res.status = 206;
        res.fileOffset = range.first;
        res.fileLength = range.Length();
        res.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                      std::to_string(range.last) + "/" +
                                                      std::to_string(f.size));
    }
    return res;
}

HttpResponse StaticFiles::Serve(const HttpRequest& req, std::shared_ptr<OpenFile> open, std::string_view name,
                                std::uint64_t bytesPerSecond, std::string_view cacheControl) {
    struct stat st {};
    if (!open || ::fstat(open->fd(), &st) != 0 || !S_ISREG(st.st_mode))
        return HttpResponse::Text(404, "not found");
    HttpResponse res = Answer(req, FactsOf(st, name), cacheControl);
    // A 304 or 416 must go out without the file attached.
    if (res.status == 200 || res.status == 206) {
        res.file = std::move(open);
        res.bytesPerSecond = bytesPerSecond;
    }
    return res;
}

namespace {

// The change time catches a file rewritten at the same size whose modification time was set back.
// Access time is left out, because merely reading the file may alter it.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

HttpResponse StaticFiles::Get(const HttpRequest& req, std::string_view relative, std::uint64_t bytesPerSecond,
                              std::string_view cacheControl) const {
    // The shared pointer keeps the entry alive after the lock is released, even if another thread
    // evicts it meanwhile.
    std::shared_ptr<const Cached> hit;
    if (PlainSegments(relative)) {
        std::shared_lock lock(cacheMutex_);
        if (auto it = cache_.find(relative); it != cache_.end()) hit = it->second;
    }
    if (hit) {
        // One stat tells whether the file is still the one read: any write, rename over it or
        // change of its metadata moves its inode, size, modification or change time.
        struct stat now {};
        const std::string path(relative);
        // Flag 0 follows symbolic links, so the target's metadata is compared, as fstat reported
        // it for the opened file. A deleted file fails the call and drops the entry.
        if (baseFd_ >= 0 && ::fstatat(baseFd_, path.c_str(), &now, 0) == 0 && SameFile(now, hit->st)) {
            HttpResponse res = Answer(req, hit->facts, cacheControl);
            if (res.status == 200 || res.status == 206) {
                res.body.assign(hit->bytes, static_cast<std::size_t>(res.fileOffset),
                                static_cast<std::size_t>(res.fileLength));
                // The body already holds just the requested part, so the offset and length, which
                // describe a file, are cleared.
                res.fileOffset = res.fileLength = 0;
                res.bytesPerSecond = bytesPerSecond;
            }
            return res;
        }
        std::unique_lock lock(cacheMutex_);
        // Between the two locks another thread may have stored a fresh entry under this name; only
        // the stale one seen above may be removed.
        if (auto it = cache_.find(relative); it != cache_.end() && it->second == hit) {
            cacheBytes_ -= hit->bytes.size();
            cache_.erase(it);
        }
    }
    auto file = Open(relative);
    if (!file) return HttpResponse::Text(404, "not found");
    struct stat st {};
    if (::fstat(file->fd(), &st) != 0 || !S_ISREG(st.st_mode)) return HttpResponse::Text(404, "not found");
    // pread leaves the descriptor's position alone, so filling the cache does not disturb the
    // answer sent from the same file.
    if (static_cast<std::uint64_t>(st.st_size) <= kCachedFileBytes) Remember(relative, file->fd(), st);
    return Send(req, std::move(file), relative, bytesPerSecond, cacheControl);
}

HttpResponse StaticFiles::Send(const HttpRequest& req, std::shared_ptr<OpenFile> open,
                               std::string_view relative, std::uint64_t bytesPerSecond,
                               std::string_view cacheControl) const {
    struct stat st {};
    if (!open || ::fstat(open->fd(), &st) != 0 || !S_ISREG(st.st_mode))
        return HttpResponse::Text(404, "not found");
    Facts facts = FactsOf(st, relative);
    HttpResponse res = Answer(req, facts, cacheControl);
    // Hashing waits until here so that a 304 or 416 costs no read of the file. Answer ran with an
    // empty digest, so the header is added once, below.
    if (res.status != 200 && res.status != 206) return res;
    facts.digest = DigestOf(relative, open->fd(), st);
    if (!facts.digest.empty()) res.headers.emplace_back("Repr-Digest", facts.digest);
    res.file = std::move(open);
    res.bytesPerSecond = bytesPerSecond;
    return res;
}

std::string StaticFiles::ReprDigest(std::string_view bytes) {
    return "sha-256=:" + Crypto::Base64Encode(Crypto::Sha256(bytes)) + ":";
}

// The lock is not held while hashing, so a large file does not stall other requests. Two threads
// may hash the same file at once; the later one just overwrites the entry.
std::string StaticFiles::DigestOf(std::string_view relative, int fd, const struct stat& st) const {
    {
        std::lock_guard lock(digestMutex_);
        if (auto it = digests_.find(relative); it != digests_.end() && SameFile(it->second.st, st))
            return it->second.value;
    }
    // Read from the open file itself, so the digest is of the bytes this answer sends.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return {};
    std::vector<char> buffer(1 << 20);
    off_t at = 0;
    while (at < st.st_size) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        // Reaching the end before st_size means the file shrank; no digest is returned. Growth or
        // a rewrite is caught by the metadata comparison after the loop.
        if (n <= 0) return {};
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) != 1) return {};
        at += n;
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out, &len) != 1) return {};
    struct stat after {};
    if (::fstat(fd, &after) != 0 || !SameFile(after, st)) return {};
    Digest entry{
        st, "sha-256=:" + Crypto::Base64Encode(std::string_view(reinterpret_cast<char*>(out), len)) + ":"};
    std::lock_guard lock(digestMutex_);
    // Room is made only for a new name; a known one is overwritten in place. The map is ordered by
    // name, so the entry dropped is the one whose name sorts first.
    if (digests_.size() >= kDigestEntries && !digests_.contains(relative)) digests_.erase(digests_.begin());
    auto& kept = digests_[std::string(relative)];
    kept = std::move(entry);
    // The returned copy is made before the lock is released, so another thread cannot erase the
    // entry midway.
    return kept.value;
}

void StaticFiles::Remember(std::string_view relative, int fd, const struct stat& st) const {
    auto entry = std::make_shared<Cached>();
    entry->st = st;
    entry->facts = FactsOf(st, relative);
    entry->bytes.resize(static_cast<std::size_t>(st.st_size));
    const ssize_t n = ::pread(fd, entry->bytes.data(), entry->bytes.size(), 0);
    struct stat after {};
    // Keep only a whole read of a file that did not change while it was read.
    if (n != static_cast<ssize_t>(entry->bytes.size()) || ::fstat(fd, &after) != 0 || !SameFile(after, st))
        return;
    // Reading and hashing are finished before the exclusive lock is taken, which keeps other
    // requests from waiting on them.
    entry->facts.digest = ReprDigest(entry->bytes);
    std::unique_lock lock(cacheMutex_);
    // Another request may have stored this name meanwhile. Its bytes are subtracted before it is
    // replaced, or cacheBytes_ would drift above what the map holds.
    if (auto it = cache_.find(relative); it != cache_.end()) {
        cacheBytes_ -= it->second->bytes.size();
        cache_.erase(it);
    }
    // Over the budget: forget some entries; the hot ones come straight back.
    while (!cache_.empty() && cacheBytes_ + entry->bytes.size() > kCacheBytes) {
        // Evicts in name order. Get passes only files of at most 64 KiB, far below the 32 MiB
        // budget, so an entry fits at the latest once the map is empty.
        cacheBytes_ -= cache_.begin()->second->bytes.size();
        cache_.erase(cache_.begin());
    }
    // The size must be added before the next line moves entry away and leaves it null.
    cacheBytes_ += entry->bytes.size();
    cache_.emplace(std::string(relative), std::move(entry));
}
