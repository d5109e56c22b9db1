#pragma once

#include <sys/stat.h>
#include <cstdint>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "service/HttpRequest.h"
#include "service/HttpResponse.h"

// Files served straight from a folder of the content root, with byte ranges so players can stream,
// and with what a proxy or CDN needs to cache them:
//   - a strong ETag made of the file's size, modification time (nanoseconds) and inode, so a file
//     replaced or rewritten in place gets a new tag, and Last-Modified;
//   - If-None-Match (any listed tag, or "*") and, without it, If-Modified-Since answered with 304
//     and no body; If-Range that no longer matches turns a range request into the whole file;
//   - the route's Cache-Control on every answer from a file, 304 included;
//   - from an instance (Get, Send), the file's SHA-256 as Repr-Digest on 200 and 206 answers, so a
//     client that joins ranges or resumes a download can check the whole it ends up with. The
//     digest is worked out once per version of a file and kept with the metadata it belongs to;
//     a file that changes while it is read gets none rather than a wrong one.
class StaticFiles {
public:
    // `base` must exist; it is made canonical once here.
    explicit StaticFiles(const std::filesystem::path& base);
    ~StaticFiles();
    StaticFiles(const StaticFiles&) = delete;
    StaticFiles& operator=(const StaticFiles&) = delete;

    const std::filesystem::path& base() const { return base_; }

    // The regular file that the request path `relative` ("ProductImgage/a.png", already
    // percent-decoded) names under the base, or none when the path is empty, absolute, has empty
    // segments or segments that start with a dot ("..", ".git", ".env"), backslashes or NUL bytes,
    // leaves the base (symbolic links included), or names no regular file.
    std::optional<std::filesystem::path> Resolve(std::string_view relative) const;
    // The same file opened for reading, judged by the same rules; none when Resolve would refuse.
    // Cheaper than Resolve and then opening: the kernel confines the lookup in one call.
    std::shared_ptr<OpenFile> Open(std::string_view relative) const;

    // Answers with the file: 304 when the client's copy is current, 200 whole, 206 for one
    // satisfiable range, 416 otherwise; 404 when it cannot be opened after all. The body is sent
    // from the open file, no faster than `bytesPerSecond` when that is not 0. `cacheControl`, when
    // not empty, is the answer's Cache-Control.
    static HttpResponse Serve(const HttpRequest& req, const std::filesystem::path& file,
                              std::uint64_t bytesPerSecond = 0, std::string_view cacheControl = {});
    // What a host route does: the file `relative` names under the base (judged as Open does),
    // answered as Serve does. Files up to kCachedFileBytes are kept in memory with their facts
    // (at most kCacheBytes in all) and answered from there while one stat shows them unchanged, so
    // a hot small file costs no open, read or close.
    HttpResponse Get(const HttpRequest& req, std::string_view relative, std::uint64_t bytesPerSecond = 0,
                     std::string_view cacheControl = {}) const;
    static constexpr std::uint64_t kCachedFileBytes = 64 * 1024;
    static constexpr std::uint64_t kCacheBytes = 32 << 20;

    // Serve for a file already opened (judged by the caller, as Open does), with the Repr-Digest
    // this instance keeps for `relative`.
    HttpResponse Send(const HttpRequest& req, std::shared_ptr<OpenFile> file, std::string_view relative,
                      std::uint64_t bytesPerSecond = 0, std::string_view cacheControl = {}) const;
    // The Repr-Digest value of these bytes: "sha-256=:BASE64:".
    static std::string ReprDigest(std::string_view bytes);
    // How many files' digests are kept; past this the oldest entries are forgotten.
    static constexpr std::size_t kDigestEntries = 4096;

    // The same for a file already opened; `name` gives the content type.
    static HttpResponse Serve(const HttpRequest& req, std::shared_ptr<OpenFile> file, std::string_view name,
                              std::uint64_t bytesPerSecond = 0, std::string_view cacheControl = {});

    // The strong entity tag, quotes included, of a file of this size, modification time and inode.
    static std::string EntityTag(std::uint64_t size, std::int64_t mtimeNanoseconds, std::uint64_t inode);
    // Whether an If-None-Match value ("*", or a list of tags, weak ones included) matches `etag`.
    static bool NoneMatchHits(std::string_view ifNoneMatch, std::string_view etag);
    // "Sun, 06 Nov 1994 08:49:37 GMT" <-> seconds since 1970; none for any other form.
    static std::string HttpDate(std::int64_t seconds);
    static std::optional<std::int64_t> ParseHttpDate(std::string_view text);

    static std::string ContentType(const std::filesystem::path& file);

private:
    // What the answer about a file says, from its metadata and name.
    struct Facts {
        std::uint64_t size = 0;
        std::int64_t mtimeSeconds = 0;
        std::string etag, lastModified, type;
        std::string digest;  // the Repr-Digest value; empty: none is sent
    };
    static Facts FactsOf(const struct stat& st, std::string_view name);
    // Status and headers of the answer; for 200 and 206 the part to send is fileOffset and
    // fileLength (the caller gives the body).
    static HttpResponse Answer(const HttpRequest& req, const Facts& facts, std::string_view cacheControl);

    struct Cached {
        struct stat st {};
        Facts facts;
        std::string bytes;
    };
    void Remember(std::string_view relative, int fd, const struct stat& st) const;
    // The Repr-Digest of the open file `fd`, whose metadata is `st`: the kept one while the file is
    // unchanged, else read again; empty when the file changed while it was read.
    std::string DigestOf(std::string_view relative, int fd, const struct stat& st) const;

    struct Digest {
        struct stat st {};
        std::string value;
    };

    std::filesystem::path base_;
    int baseFd_ = -1;  // the base, opened once, for confined lookups
    mutable std::shared_mutex cacheMutex_;
    mutable std::map<std::string, std::shared_ptr<const Cached>, std::less<>> cache_;
    mutable std::uint64_t cacheBytes_ = 0;
    mutable std::mutex digestMutex_;
    mutable std::map<std::string, Digest, std::less<>> digests_;
};
