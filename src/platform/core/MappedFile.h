#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

#include "core/Result.h"

// A file's bytes, read-only, for readers that work in place (a content bundle's zip container).
//
// The file is mapped, so its bytes are the page cache's pages: nothing is copied, and pages are
// read from disk as they are first touched. Where mapping is refused (a file system that cannot
// map), the file is read in one call into memory of its own instead. The bytes never change while
// the object lives, even if the file is replaced on disk (a replacement is a new file; the mapping
// keeps the old one). Truncating the file in place underneath it is not supported, as with any
// mapping: the app only ever replaces files by renaming a complete new one over them.
class MappedFile {
public:
    static Result<std::shared_ptr<const MappedFile>> Open(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return {data_, size_}; }
    std::size_t size() const { return size_; }
    // True when the bytes are the file's own pages rather than a copy.
    bool mapped() const { return mapped_; }

private:
    MappedFile() = default;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::unique_ptr<char[]> copy_;
};
