#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Zip archives over libzip: reading from memory, building in memory, and a guarded extraction.
// Nothing here throws; failures come back as none / false with a message.

struct zip;

// Bounds for reading archives from outside. Sizes are counted on the bytes actually produced while
// decompressing, never taken from the archive's own (forgeable) size fields.
struct ZipLimits {
    std::uint64_t maxEntries = 10000;
    std::uint64_t maxEntryBytes = 512ull << 20;  // one entry, uncompressed
    std::uint64_t maxTotalBytes = 2ull << 30;    // all entries together, uncompressed
    // Output / compressed size, enforced once an entry has produced more than ratioFloorBytes
    // (small entries of zeros legitimately compress very well).
    std::uint64_t maxCompressionRatio = 200;
    std::uint64_t ratioFloorBytes = 1ull << 20;
};

struct ZipEntryInfo {
    std::string name;
    std::uint64_t size = 0;            // as declared by the archive
    std::uint64_t compressedSize = 0;  // as declared by the archive
    bool isDirectory = false;          // name ends with '/'
    bool isSymlink = false;            // Unix mode bits say symbolic link
};

class ZipReader {
public:
    // Opens an archive held in memory (the reader keeps its own copy). Null with `error` set when the
    // bytes are not a readable zip.
    static std::unique_ptr<ZipReader> Open(std::string_view bytes, std::string* error = nullptr);
    // Opens an archive over the caller's bytes without copying them: the bytes must stay where they
    // are, unchanged, as long as the reader lives. `owner` (may be null) is kept alive with the
    // reader for that purpose: a mapped file, or the string holding the bytes. Entries are read
    // from the bytes as they are asked for.
    static std::unique_ptr<ZipReader> OpenInPlace(std::string_view bytes, std::shared_ptr<const void> owner,
                                                  std::string* error = nullptr);
    static std::unique_ptr<ZipReader> OpenFile(const std::filesystem::path& file,
                                               std::string* error = nullptr);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<ZipEntryInfo>& entries() const { return entries_; }
    // Index of the first entry named exactly `name`, or none.
    std::optional<std::size_t> Find(std::string_view name) const;

    // The entry's bytes, refused once more than `maxBytes` come out (or on a CRC or data error).
    std::optional<std::string> Read(std::string_view name, std::uint64_t maxBytes,
                                    std::string* error = nullptr) const;
    std::optional<std::string> ReadIndex(std::size_t index, std::uint64_t maxBytes,
                                         std::string* error = nullptr) const;

    // Streams an entry in chunks to `sink` (false from the sink stops with an error). Stops with an
    // error once more than `maxBytes` come out or the output outgrows `maxRatio` times the
    // compressed size past `ratioFloor` bytes. Returns the bytes produced, or none.
    template <class Sink>
    std::optional<std::uint64_t> Stream(std::size_t index, std::uint64_t maxBytes, std::uint64_t maxRatio,
                                        std::uint64_t ratioFloor, Sink&& sink, std::string* error) const;

private:
    ZipReader() = default;
    bool Load(std::string* error);
    using ChunkFn = bool (*)(void* ctx, const char* data, std::size_t n);
    std::optional<std::uint64_t> StreamImpl(std::size_t index, std::uint64_t maxBytes, std::uint64_t maxRatio,
                                            std::uint64_t ratioFloor, ChunkFn fn, void* ctx,
                                            std::string* error) const;

    std::shared_ptr<const void> owner_;
    zip* archive_ = nullptr;
    std::vector<ZipEntryInfo> entries_;
};

template <class Sink>
std::optional<std::uint64_t> ZipReader::Stream(std::size_t index, std::uint64_t maxBytes,
                                               std::uint64_t maxRatio, std::uint64_t ratioFloor, Sink&& sink,
                                               std::string* error) const {
    auto fn = [](void* ctx, const char* data, std::size_t n) -> bool {
        return (*static_cast<std::remove_reference_t<Sink>*>(ctx))(data, n);
    };
    return StreamImpl(index, maxBytes, maxRatio, ratioFloor, fn, &sink, error);
}

// Builds an archive in memory. Names are stored as given (so tests can build hostile archives).
// With SetFixedTime every entry carries that time instead of the time of writing, so the same
// entries always give the same bytes (packed content stays unchanged when its sources do).
class ZipWriter {
public:
    void Add(std::string name, std::string bytes, bool compress = true);
    // DOS date and time (two-second steps, no time zone) for every entry.
    void SetFixedTime(std::uint16_t dosDate, std::uint16_t dosTime);
    void AddDirectory(std::string name);
    // An entry marked as a Unix symbolic link pointing at `target`.
    void AddSymlink(std::string name, std::string target);
    // The archive bytes, or none with `error` set.
    std::optional<std::string> Finish(std::string* error = nullptr) const;

private:
    enum class Kind { File, Directory, Symlink };
    struct Item {
        Kind kind;
        std::string name;
        std::string bytes;
        bool compress;
    };
    std::vector<Item> items_;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> fixedTime_;
};

struct ZipExtractResult {
    bool ok = false;
    std::string error;
    std::vector<std::filesystem::path> files;  // every file written, in archive order
};

class ZipExtract {
public:
    // Unpacks every entry under `targetDir` (created, with the folders above it, if missing). The
    // archive is refused as a whole (nothing is written) when an entry name is empty, absolute, has a
    // drive letter, a backslash, a NUL or a ".." segment, or the entry is a symbolic link, or there
    // are too many entries.
    //
    // The entries are first unpacked into a fresh working folder beside the target (same file
    // system), where a size or ratio limit, a data error or a full disk stops the extraction. Only
    // when every entry checked out are they moved into place: a new target is the working folder
    // renamed; in an existing one each entry replaces the file of its name and every other file
    // stays. Before that move every place is checked (a folder where the archive has a file, a file
    // where it needs a folder, a link on disk leading outside the target refuse the archive), and
    // a move that still fails is undone, the replaced files put back. So on any failure the target
    // is exactly as it was, and no working folder is left behind.
    static ZipExtractResult ExtractTo(std::string_view zipBytes, const std::filesystem::path& targetDir,
                                      const ZipLimits& limits = {});
    // The same for an archive file on disk (a different name, because a std::string argument would
    // fit both a byte view and a path).
    static ZipExtractResult ExtractFileTo(const std::filesystem::path& zipFile,
                                          const std::filesystem::path& targetDir,
                                          const ZipLimits& limits = {});

    // The reason an entry name cannot be extracted, or empty when it can.
    static std::string CheckEntryName(std::string_view name);

    static ZipExtractResult ExtractFrom(const ZipReader& reader, const std::filesystem::path& targetDir,
                                        const ZipLimits& limits);
};
