#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Result.h"

// The length and SHA-256 of a package's files: checked against the version file right after each
// download, and written into the package (kDigestsName) so the files left on disk are checked again
// before the bundle is opened. A version file without them (from an older packer) gives none, and a
// package without the digests file (from an older app) opens as before: both are trusted as they
// always were. A mismatch means a damaged package: the caller deletes it and offers the download
// again rather than opening a bundle that may crash the loader or show the wrong model.
struct FileDigest {
    std::uint64_t length = 0;
    std::string sha256;  // 64 lowercase hex digits
};

class PackageDigests {
public:
    static constexpr const char* kDigestsName = "package-digests.json";

    // The digest of the file at `path`, read in pieces so a large bundle is never held whole.
    static Result<FileDigest> OfFile(const std::filesystem::path& path);

    // Ok when the file has `expected`'s length and SHA-256; otherwise says what was found instead.
    static Result<void> Verify(const std::filesystem::path& path, const FileDigest& expected);

    // Records the digests of the named plain files of `directory` in its digests file (atomically).
    static Result<void> Record(const std::filesystem::path& directory, const std::vector<std::string>& files);

    // Checks every file the digests file of `directory` names. Ok when there is no digests file.
    static Result<void> VerifyStored(const std::filesystem::path& directory);

    // The expected digest from a version file's length and hex SHA-256 members; none when the file
    // did not carry them (both absent) or carried them badly formed.
    static std::optional<FileDigest> FromVersion(std::int64_t length, const std::string& sha256);
};
