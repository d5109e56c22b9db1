#include "codec/Zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 64 * 1024;

void SetError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

std::string ZipErrorText(zip_error_t* ze) {
    return zip_error_strerror(ze);
}

std::string ZipErrorText(int code) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    std::string s = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return s;
}

// True when `p` (normalised) is `root` itself or below it; both must be absolute and normalised.
bool IsInside(const fs::path& root, const fs::path& p) {
    fs::path rel = p.lexically_normal().lexically_relative(root);
    if (rel.empty()) return false;
    auto first = rel.begin();
    return *first != "..";
}

bool WriteAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// ZipReader

std::unique_ptr<ZipReader> ZipReader::Open(std::string_view bytes, std::string* error) {
    // libzip takes zero bytes for an empty archive; from outside, zero bytes is no archive at all.
    if (bytes.empty()) {
        SetError(error, "zip: not a zip archive (no bytes)");
        return nullptr;
    }
    std::unique_ptr<ZipReader> r(new ZipReader());
    // libzip reads the buffer in place for the archive's whole life; keep a copy that never moves.
    r->buffer_ = std::make_unique<char[]>(bytes.size());
    std::memcpy(r->buffer_.get(), bytes.data(), bytes.size());
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(r->buffer_.get(), bytes.size(), 0, &ze);
    if (!src) {
        SetError(error, "zip: " + ZipErrorText(&ze));
        zip_error_fini(&ze);
        return nullptr;
    }
    r->archive_ = zip_open_from_source(src, ZIP_RDONLY, &ze);
    if (!r->archive_) {
        zip_source_free(src);
        SetError(error, "zip: " + ZipErrorText(&ze));
        zip_error_fini(&ze);
        return nullptr;
    }
    zip_error_fini(&ze);
    if (!r->Load(error)) return nullptr;
    return r;
}

std::unique_ptr<ZipReader> ZipReader::OpenFile(const fs::path& file, std::string* error) {
    std::error_code ec;
    if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) == 0 && !ec) {
        SetError(error, "zip: " + file.string() + ": not a zip archive (no bytes)");
        return nullptr;
    }
    std::unique_ptr<ZipReader> r(new ZipReader());
    int code = 0;
    r->archive_ = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (!r->archive_) {
        SetError(error, "zip: " + file.string() + ": " + ZipErrorText(code));
        return nullptr;
    }
    if (!r->Load(error)) return nullptr;
    return r;
}

ZipReader::~ZipReader() {
    if (archive_) zip_discard(archive_);
}

bool ZipReader::Load(std::string* error) {
    zip_int64_t n = zip_get_num_entries(archive_, 0);
    if (n < 0) {
        SetError(error, "zip: cannot count entries");
        return false;
    }
    entries_.reserve(static_cast<std::size_t>(std::min<zip_int64_t>(n, 1 << 20)));
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            SetError(error, "zip: " + std::string(zip_error_strerror(zip_get_error(archive_))));
            return false;
        }
        ZipEntryInfo e;
        if ((st.valid & ZIP_STAT_NAME) && st.name) e.name = st.name;
        if (st.valid & ZIP_STAT_SIZE) e.size = st.size;
        if (st.valid & ZIP_STAT_COMP_SIZE) e.compressedSize = st.comp_size;
        e.isDirectory = !e.name.empty() && e.name.back() == '/';
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive_, static_cast<zip_uint64_t>(i), 0, &opsys,
                                             &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX) {
            const mode_t mode = static_cast<mode_t>(attributes >> 16);
            e.isSymlink = S_ISLNK(mode);
        }
        entries_.push_back(std::move(e));
    }
    return true;
}

std::optional<std::size_t> ZipReader::Find(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return i;
    return std::nullopt;
}

std::optional<std::string> ZipReader::Read(std::string_view name, std::uint64_t maxBytes,
                                           std::string* error) const {
    auto index = Find(name);
    if (!index) {
        SetError(error, "zip: no entry named '" + std::string(name) + "'");
        return std::nullopt;
    }
    return ReadIndex(*index, maxBytes, error);
}

std::optional<std::string> ZipReader::ReadIndex(std::size_t index, std::uint64_t maxBytes,
                                                std::string* error) const {
    if (index >= entries_.size()) {
        SetError(error, "zip: entry index out of range");
        return std::nullopt;
    }
    std::string out;
    // The declared size is only a hint for the allocation, bounded so a forged one costs nothing.
    out.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>({entries_[index].size, maxBytes, 16u << 20})));
    auto sink = [&out](const char* data, std::size_t n) {
        out.append(data, n);
        return true;
    };
    if (!Stream(index, maxBytes, 0, 0, sink, error)) return std::nullopt;
    return out;
}

std::optional<std::uint64_t> ZipReader::StreamImpl(std::size_t index, std::uint64_t maxBytes,
                                                   std::uint64_t maxRatio, std::uint64_t ratioFloor,
                                                   ChunkFn fn, void* ctx, std::string* error) const {
    if (index >= entries_.size()) {
        SetError(error, "zip: entry index out of range");
        return std::nullopt;
    }
    const ZipEntryInfo& info = entries_[index];
    if (info.size > maxBytes) {
        SetError(error,
                 "zip: entry '" + info.name + "' is larger than " + std::to_string(maxBytes) + " bytes");
        return std::nullopt;
    }
    zip_file_t* f = zip_fopen_index(archive_, index, 0);
    if (!f) {
        SetError(error, "zip: entry '" + info.name + "': " + zip_error_strerror(zip_get_error(archive_)));
        return std::nullopt;
    }
    std::vector<char> buf(kChunk);
    std::uint64_t total = 0;
    const std::uint64_t compressed = std::max<std::uint64_t>(info.compressedSize, 1);
    std::string failure;
    for (;;) {
        zip_int64_t n = zip_fread(f, buf.data(), buf.size());
        if (n < 0) {
            failure = std::string("entry '") + info.name + "': " + zip_error_strerror(zip_file_get_error(f));
            break;
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        if (total > maxBytes) {
            failure = "entry '" + info.name + "' is larger than " + std::to_string(maxBytes) + " bytes";
            break;
        }
        if (maxRatio && total > ratioFloor && total / compressed > maxRatio) {
            failure = "entry '" + info.name + "' expands more than " + std::to_string(maxRatio) +
                      " times its compressed size";
            break;
        }
        if (!fn(ctx, buf.data(), static_cast<std::size_t>(n))) {
            failure = "entry '" + info.name + "': writing failed";
            break;
        }
    }
    int closed = zip_fclose(f);
    if (failure.empty() && closed != 0) failure = "entry '" + info.name + "': " + ZipErrorText(closed);
    if (!failure.empty()) {
        SetError(error, "zip: " + failure);
        return std::nullopt;
    }
    return total;
}

// ---------------------------------------------------------------------------------------------------
// ZipWriter

void ZipWriter::Add(std::string name, std::string bytes, bool compress) {
    items_.push_back({Kind::File, std::move(name), std::move(bytes), compress});
}

void ZipWriter::AddDirectory(std::string name) {
    items_.push_back({Kind::Directory, std::move(name), {}, false});
}

void ZipWriter::AddSymlink(std::string name, std::string target) {
    items_.push_back({Kind::Symlink, std::move(name), std::move(target), false});
}

std::optional<std::string> ZipWriter::Finish(std::string* error) const {
    if (items_.empty()) {
        // libzip writes nothing at all for an empty archive; an empty zip is its end record alone.
        return std::string("PK\x05\x06", 4) + std::string(18, '\0');
    }
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!src) {
        SetError(error, "zip: " + ZipErrorText(&ze));
        zip_error_fini(&ze);
        return std::nullopt;
    }
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    if (!za) {
        zip_source_free(src);
        SetError(error, "zip: " + ZipErrorText(&ze));
        zip_error_fini(&ze);
        return std::nullopt;
    }
    zip_error_fini(&ze);
    zip_source_keep(src);  // the written archive is read back from it after zip_close

    auto fail = [&](const std::string& what) {
        SetError(error, "zip: " + what + ": " + zip_error_strerror(zip_get_error(za)));
        zip_discard(za);
        zip_source_free(src);
        return std::nullopt;
    };
    for (const Item& item : items_) {
        zip_int64_t idx;
        if (item.kind == Kind::Directory) {
            idx = zip_dir_add(za, item.name.c_str(), ZIP_FL_ENC_UTF_8);
            if (idx < 0) return fail("adding '" + item.name + "'");
            continue;
        }
        zip_source_t* data = zip_source_buffer(za, item.bytes.data(), item.bytes.size(), 0);
        if (!data) return fail("adding '" + item.name + "'");
        idx = zip_file_add(za, item.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(data);
            return fail("adding '" + item.name + "'");
        }
        const auto u = static_cast<zip_uint64_t>(idx);
        if (zip_set_file_compression(za, u, item.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0)
            return fail("compression for '" + item.name + "'");
        if (item.kind == Kind::Symlink &&
            zip_file_set_external_attributes(za, u, 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16) !=
                0)
            return fail("attributes for '" + item.name + "'");
    }
    if (zip_close(za) != 0) return fail("writing");

    std::string out;
    zip_stat_t st;
    zip_stat_init(&st);
    bool ok = zip_source_open(src) == 0;
    if (ok && zip_source_stat(src, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
        out.resize(static_cast<std::size_t>(st.size));
        ok = zip_source_read(src, out.data(), st.size) == static_cast<zip_int64_t>(st.size);
    } else {
        ok = false;
    }
    zip_source_close(src);
    zip_source_free(src);
    if (!ok) {
        SetError(error, "zip: reading back the archive failed");
        return std::nullopt;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// ZipExtract

std::string ZipExtract::CheckEntryName(std::string_view name) {
    if (name.empty()) return "empty name";
    if (name.find('\0') != std::string_view::npos) return "NUL in name";
    if (name.find('\\') != std::string_view::npos) return "backslash in name";
    if (name.front() == '/') return "absolute path";
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return "drive letter";
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return "'..' segment";
        start = end + 1;
    }
    return {};
}

ZipExtractResult ZipExtract::ExtractTo(std::string_view zipBytes, const fs::path& targetDir,
                                       const ZipLimits& limits) {
    ZipExtractResult result;
    auto reader = ZipReader::Open(zipBytes, &result.error);
    if (!reader) return result;
    return ExtractFrom(*reader, targetDir, limits);
}

ZipExtractResult ZipExtract::ExtractFileTo(const fs::path& zipFile, const fs::path& targetDir,
                                           const ZipLimits& limits) {
    ZipExtractResult result;
    auto reader = ZipReader::OpenFile(zipFile, &result.error);
    if (!reader) return result;
    return ExtractFrom(*reader, targetDir, limits);
}

ZipExtractResult ZipExtract::ExtractFrom(const ZipReader& reader, const fs::path& targetDir,
                                         const ZipLimits& limits) {
    ZipExtractResult result;
    const auto& entries = reader.entries();
    auto refuse = [&](std::string message) {
        result.ok = false;
        result.error = "zip: " + std::move(message);
        return result;
    };

    // Everything that can be judged from the directory is judged before a byte is written.
    if (entries.size() > limits.maxEntries)
        return refuse("archive has " + std::to_string(entries.size()) + " entries, more than " +
                      std::to_string(limits.maxEntries));
    std::uint64_t declaredTotal = 0;
    for (const auto& e : entries) {
        std::string why = CheckEntryName(e.name);
        if (!why.empty()) return refuse("entry '" + e.name + "' refused: " + why);
        if (e.isSymlink) return refuse("entry '" + e.name + "' refused: symbolic link");
        if (e.size > limits.maxEntryBytes)
            return refuse("entry '" + e.name + "' is larger than " + std::to_string(limits.maxEntryBytes) +
                          " bytes");
        declaredTotal += e.size;
        if (declaredTotal > limits.maxTotalBytes)
            return refuse("archive is larger than " + std::to_string(limits.maxTotalBytes) + " bytes");
    }

    std::error_code ec;
    fs::create_directories(targetDir, ec);
    const fs::path root = fs::weakly_canonical(fs::absolute(targetDir, ec), ec);
    if (ec || !fs::is_directory(root, ec)) return refuse("cannot create '" + targetDir.string() + "'");

    std::vector<fs::path> createdDirs;  // made by us, removed again on failure when left empty
    std::vector<fs::path> written;
    std::string failure;
    auto makeDirs = [&](const fs::path& dir) -> bool {
        std::vector<fs::path> missing;
        for (fs::path p = dir; p != root && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path())
            missing.push_back(p);
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (fs::create_directory(*it, ec))
                createdDirs.push_back(*it);
            else if (ec)
                return false;
        }
        // A directory on disk may be a link leading elsewhere: judge where it really is.
        fs::path real = fs::weakly_canonical(dir, ec);
        return !ec && IsInside(root, real) && fs::is_directory(real, ec);
    };

    std::uint64_t total = 0;
    for (std::size_t i = 0; i < entries.size() && failure.empty(); ++i) {
        const auto& e = entries[i];
        const fs::path rel = fs::path(e.name).lexically_normal();
        const fs::path dest = (root / rel).lexically_normal();
        if (!IsInside(root, dest)) {
            failure = "entry '" + e.name + "' refused: outside the target";
            break;
        }
        if (e.isDirectory) {
            if (!makeDirs(dest))
                failure = "entry '" + e.name + "': cannot create directory inside the target";
            continue;
        }
        if (dest == root) {
            failure = "entry '" + e.name + "' refused: names the target itself";
            break;
        }
        const fs::path parent = dest.parent_path();
        if (!makeDirs(parent)) {
            failure = "entry '" + e.name + "': cannot create directory inside the target";
            break;
        }
        std::string tmpl = (parent / ".unzip-XXXXXX").string();
        int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);  // O_CREAT|O_EXCL: never follows an existing name
        if (fd < 0) {
            failure = "entry '" + e.name + "': cannot create file: " + std::strerror(errno);
            break;
        }
        const fs::path tmp = tmpl;
        const std::uint64_t budget = std::min(limits.maxEntryBytes, limits.maxTotalBytes - total);
        std::string err;
        auto sink = [fd](const char* data, std::size_t n) { return WriteAll(fd, data, n); };
        auto produced =
            reader.Stream(i, budget, limits.maxCompressionRatio, limits.ratioFloorBytes, sink, &err);
        bool ok = produced.has_value();
        if (::close(fd) != 0 && ok) {
            ok = false;
            err = "zip: entry '" + e.name + "': closing failed";
        }
        if (ok && ::rename(tmp.c_str(), dest.c_str()) != 0) {
            ok = false;
            err = "zip: entry '" + e.name + "': " + std::strerror(errno);
        }
        if (!ok) {
            fs::remove(tmp, ec);
            if (!produced && budget < limits.maxEntryBytes && err.find("is larger than") != std::string::npos)
                err = "zip: archive is larger than " + std::to_string(limits.maxTotalBytes) + " bytes";
            failure = err.substr(err.rfind("zip: ", 0) == 0 ? 5 : 0);
            break;
        }
        total += *produced;
        written.push_back(dest);
        result.files.push_back(targetDir / rel);
    }

    if (!failure.empty()) {
        for (const auto& f : written) fs::remove(f, ec);
        for (auto it = createdDirs.rbegin(); it != createdDirs.rend(); ++it) fs::remove(*it, ec);
        result.files.clear();
        return refuse(failure);
    }
    result.ok = true;
    return result;
}
