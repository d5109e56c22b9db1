#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tools/pack/PackError.h"

// Everything one packing run produces, keyed by its path in the service root
// ("bucket/ProductImgage/X.png"). Nothing touches the disk until Commit.
class PackOutput {
public:
    // The root folders the packer owns; the service serves each under the prefix of the same name.
    static constexpr const char* kManagedFolders[] = {"bucket", "content", "lang", "clips", "welcome"};

    // False (with `error` naming `origin`) when `path` is not a clean relative path inside a managed
    // folder or was already produced.
    bool AddBytes(const std::string& path, std::string bytes, const std::string& origin, PackError* error);
    // The file's bytes are copied at commit time.
    bool AddFile(const std::string& path, const std::filesystem::path& source, const std::string& origin,
                 PackError* error);

    // Gives a file already produced new bytes (a version file once its package's digests are
    // known); false when nothing was produced for `path`.
    bool ReplaceBytes(const std::string& path, std::string bytes);

    bool Has(const std::string& path) const { return entries_.count(path) != 0; }
    std::size_t size() const { return entries_.size(); }
    // The bytes produced for `path` (read from its source file when it is one), or none.
    std::optional<std::string> Bytes(const std::string& path) const;

    struct Stats {
        std::size_t written = 0, unchanged = 0, removed = 0;
    };
    // Makes the managed folders of `root` hold exactly this output: changed files are replaced
    // atomically, identical ones are left alone, files nobody produced are removed. Other folders
    // (the service's data/, the packer's .pack/) are not touched.
    bool Commit(const std::filesystem::path& root, PackError* error, Stats* stats = nullptr) const;

    static bool IsCleanRelativePath(const std::string& path);

private:
    struct Entry {
        std::optional<std::string> bytes;
        std::filesystem::path source;
    };
    bool Add(const std::string& path, Entry entry, const std::string& origin, PackError* error);

    std::map<std::string, Entry> entries_;
};

// Writes `bytes` to `path` through a temporary file in the same folder, flushed before the rename,
// so a reader sees the old file or the new one, never a part.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes, std::string* error);
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Holds the lock of one cache entry (a file beside it, "<entry>.lock") while it is made, so packers
// sharing a cache wait for one another instead of drawing the same picture or clip side by side.
// Check for the entry again once the lock is held: another packer may have made it meanwhile.
class CacheLock {
public:
    explicit CacheLock(const std::filesystem::path& entry);
    ~CacheLock();
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    int fd_ = -1;
};
