#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "service/HttpRequest.h"
#include "service/HttpResponse.h"

// Files served straight from a folder of the content root, with byte ranges so players can stream.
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

    // Answers with the file: 200 whole, 206 for one satisfiable range, 416 otherwise; 404 when it
    // cannot be opened after all. The body is sent from the open file, no faster than
    // `bytesPerSecond` when that is not 0.
    static HttpResponse Serve(const HttpRequest& req, const std::filesystem::path& file,
                              std::uint64_t bytesPerSecond = 0);
    // The same for a file already opened; `name` gives the content type.
    static HttpResponse Serve(const HttpRequest& req, std::shared_ptr<OpenFile> file, std::string_view name,
                              std::uint64_t bytesPerSecond = 0);

    static std::string ContentType(const std::filesystem::path& file);

private:
    std::filesystem::path base_;
    int baseFd_ = -1;  // the base, opened once, for confined lookups
};
