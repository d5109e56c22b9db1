/*
 * Reads, builds and unpacks zip archives through libzip. A ZipReader takes its archive from memory
 * or from a file, lists the entries once in Load, and afterwards addresses them by index.
 * ZipWriter only queues items until Finish turns the queue into archive bytes. Extraction screens
 * the archive's directory first, then streams each entry into a staging folder beside the target,
 * and only when all entries are written renames them into place. A failure before or during those
 * renames goes through rollback and clean-up code that puts replaced files back and removes the
 * folders made.
 */
#include "codec/Zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "codec/Crypto.h"

namespace fs = std::filesystem;

namespace {

// Upper bound of one read in StreamImpl, so the buffer for an entry stays this size however large
// its contents are.
constexpr std::size_t kChunk = 64 * 1024;

// Callers may pass a null `error` when they want no message; the text is then dropped.
void SetError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// The text belongs to `ze`, so it is copied into the returned string here and callers can call
// zip_error_fini right after.
std::string ZipErrorText(zip_error_t* ze) {
    return zip_error_strerror(ze);
}

// For the libzip calls that return a bare code: a temporary error object turns it into text. The
// string must be copied before zip_error_fini, which may release the text.
std::string ZipErrorText(int code) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    std::string s = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return s;
}

// True when `p` (normalised) is `root` itself or below it; both must be absolute and normalised.
bool IsInside(const fs::path& root, const fs::path& p) {
    // The comparison goes by path elements, not characters. With root /a/b, the path /a/b/c gives
    // "c" and is inside, /a/b itself gives "." and counts as inside, and /a/bc gives "../bc" and
    // is outside although it shares the prefix. An empty result means that no relative path
    // exists, for instance between an absolute and a relative path.
    fs::path rel = p.lexically_normal().lexically_relative(root);
    if (rel.empty()) return false;
    auto first = rel.begin();
    return *first != "..";
}

// write() may take fewer bytes than asked, so the loop moves on by what was accepted until nothing
// is left. A signal that interrupts the call is retried; other errors return false with errno
// still set and part of the data possibly written.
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
    // Empty input needs no copy: OpenInPlace refuses it before it looks at the owner.
    if (bytes.empty()) return OpenInPlace(bytes, nullptr, error);
    // libzip reads the buffer in place for the archive's whole life; keep a copy that never moves.
    auto copy = std::make_unique<char[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    // The unique_ptr gives up the array and the shared_ptr frees it with the array form of delete.
    // The view has to be taken from `owner` before `owner` is moved into the call below.
    std::shared_ptr<const char[]> owner(copy.release(), std::default_delete<const char[]>());
    std::string_view view(owner.get(), bytes.size());
    return OpenInPlace(view, std::move(owner), error);
}

// With a null `owner` the caller promises that `bytes` outlives the reader, as ExtractTo does.
// With an owner set, the reader keeps the buffer alive itself.
std::unique_ptr<ZipReader> ZipReader::OpenInPlace(std::string_view bytes, std::shared_ptr<const void> owner,
                                                  std::string* error) {
    // libzip takes zero bytes for an empty archive; from outside, zero bytes is no archive at all.
    if (bytes.empty()) {
        SetError(error, "zip: not a zip archive (no bytes)");
        return nullptr;
    }
    std::unique_ptr<ZipReader> r(new ZipReader());
    // Held as a member so that the buffer outlasts the archive: the destructor's body discards the
    // archive first, and members are destroyed after it.
    r->owner_ = std::move(owner);
    zip_error_t ze;
    zip_error_init(&ze);
    // Read-only use: libzip never writes through the pointer of a buffer source opened ZIP_RDONLY.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    if (!src) {
        SetError(error, "zip: " + ZipErrorText(&ze));
        zip_error_fini(&ze);
        return nullptr;
    }
    r->archive_ = zip_open_from_source(src, ZIP_RDONLY, &ze);
    if (!r->archive_) {
        // A failed zip_open_from_source leaves the source with the caller, so it is freed here;
        // after success it belongs to the archive and must not be freed separately.
        zip_source_free(src);
        SetError(error, "zip: " + ZipErrorText(&ze));
        zip_error_fini(&ze);
        return nullptr;
    }
    zip_error_fini(&ze);
    // From here on `r` owns the archive, so returning early lets the destructor discard it.
    if (!r->Load(error)) return nullptr;
    return r;
}

std::unique_ptr<ZipReader> ZipReader::OpenFile(const fs::path& file, std::string* error) {
    std::error_code ec;
    // A file of zero bytes is refused just as an empty buffer is in OpenInPlace. A missing or
    // unreadable file doesn't match this condition and falls through to zip_open, which supplies
    // the error text.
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

// Discarding closes the archive without writing anything back. The pointer is null when opening
// failed.
ZipReader::~ZipReader() {
    if (archive_) zip_discard(archive_);
}

// Fills entries_ in archive order, so position i in the list is also libzip's index i. ReadIndex
// and StreamImpl depend on this, so entries must not be skipped or sorted here.
bool ZipReader::Load(std::string* error) {
    zip_int64_t n = zip_get_num_entries(archive_, 0);
    if (n < 0) {
        SetError(error, "zip: cannot count entries");
        return false;
    }
    // The count comes from the archive, so the reservation stops at 1,048,576 entries; beyond that
    // the vector grows as entries are really read.
    entries_.reserve(static_cast<std::size_t>(std::min<zip_int64_t>(n, 1 << 20)));
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            SetError(error, "zip: " + std::string(zip_error_strerror(zip_get_error(archive_))));
            return false;
        }
        ZipEntryInfo e;
        // libzip marks in `valid` which fields it filled in; the others keep the defaults of
        // ZipEntryInfo.
        if ((st.valid & ZIP_STAT_NAME) && st.name) e.name = st.name;
        if (st.valid & ZIP_STAT_SIZE) e.size = st.size;
        if (st.valid & ZIP_STAT_COMP_SIZE) e.compressedSize = st.comp_size;
        // Zip has no separate record type for folders; a trailing slash in the name marks one.
        e.isDirectory = !e.name.empty() && e.name.back() == '/';
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive_, static_cast<zip_uint64_t>(i), 0, &opsys,
                                             &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX) {
            // For Unix entries the upper 16 bits of the attributes hold the file mode. A link
            // written by Finish has attributes 0xA1FF0000, which shifts down to 0xA1FF, that is
            // S_IFLNK with permissions 0777.
            const mode_t mode = static_cast<mode_t>(attributes >> 16);
            e.isSymlink = S_ISLNK(mode);
        }
        entries_.push_back(std::move(e));
    }
    return true;
}

// A linear search in which the first of several equal names wins. Extraction goes by index
// instead, so there the last one's content ends up on disk.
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
    // Appends each chunk and reports success, so reading into memory stops only at the limit or on
    // a read error.
    auto sink = [&out](const char* data, std::size_t n) {
        out.append(data, n);
        return true;
    };
    if (!Stream(index, maxBytes, 0, 0, sink, error)) return std::nullopt;
    return out;
}

// Decompresses one entry chunk by chunk, hands each chunk to `fn` with `ctx`, and returns the
// number of bytes produced. The limits are tested before `fn` sees a chunk, so bytes past a limit
// aren't delivered, but earlier chunks already have been. After a failure the caller must
// therefore throw away what its sink collected.
std::optional<std::uint64_t> ZipReader::StreamImpl(std::size_t index, std::uint64_t maxBytes,
                                                   std::uint64_t maxRatio, std::uint64_t ratioFloor,
                                                   ChunkFn fn, void* ctx, std::string* error) const {
    if (index >= entries_.size()) {
        SetError(error, "zip: entry index out of range");
        return std::nullopt;
    }
    const ZipEntryInfo& info = entries_[index];
    // An early refusal on the declared size, before anything is decompressed. The loop below
    // counts the real output as well, because the declared size may be lower than the truth.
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
    // At least 1, so that an entry with a compressed size of zero can't cause a division by zero
    // below.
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
        // A maxRatio of zero turns this test off, and output up to ratioFloor is exempt, since
        // small repetitive files compress very well. With maxRatio 100, ratioFloor 1,048,576 and
        // 10,000 compressed bytes, a total of 1,048,576 passes because it is not above the floor,
        // while 1,114,112 gives 111 and is refused. The division drops the fraction, so 100.9
        // still counts as 100.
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
    // Reached from each way out of the loop, so the entry is closed once. An error from closing is
    // reported only if no earlier failure would be hidden by it.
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
    // Nothing is compressed or checked here; names and contents wait in items_, in call order,
    // until Finish.
    items_.push_back({Kind::File, std::move(name), std::move(bytes), compress});
}

// Stored as date first, time second. Finish stamps every entry with it, and zip_file_set_dostime
// takes the time before the date, hence the swapped order there.
void ZipWriter::SetFixedTime(std::uint16_t dosDate, std::uint16_t dosTime) {
    fixedTime_ = {dosDate, dosTime};
}

void ZipWriter::AddDirectory(std::string name) {
    items_.push_back({Kind::Directory, std::move(name), {}, false});
}

void ZipWriter::AddSymlink(std::string name, std::string target) {
    // The link's target is stored as the entry's content, uncompressed; Finish adds the attributes
    // that make it a link.
    items_.push_back({Kind::Symlink, std::move(name), std::move(target), false});
}

std::optional<std::string> ZipWriter::Finish(std::string* error) const {
    // Handled before libzip is involved: the 4 signature bytes and 18 zeros make 22 bytes, the
    // length of an end record without a comment.
    if (items_.empty()) {
        // libzip writes nothing at all for an empty archive; an empty zip is its end record alone.
        return std::string("PK\x05\x06", 4) + std::string(18, '\0');
    }
    zip_error_t ze;
    zip_error_init(&ze);
    // An empty in-memory source that libzip writes the new archive into, so no temporary file is
    // needed.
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

    // The message must be built before zip_discard, because the error text lives in `za`.
    // Discarding drops the archive's hold on `src`, and zip_source_free drops the extra one taken
    // by zip_source_keep.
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
            if (fixedTime_ && zip_file_set_dostime(za, static_cast<zip_uint64_t>(idx), fixedTime_->second,
                                                   fixedTime_->first, 0) != 0)
                return fail("time for '" + item.name + "'");
            continue;
        }
        // The final 0 tells libzip not to free the buffer. It isn't copied either, and its bytes
        // are read only in zip_close, so items_ must stay unchanged until then.
        zip_source_t* data = zip_source_buffer(za, item.bytes.data(), item.bytes.size(), 0);
        if (!data) return fail("adding '" + item.name + "'");
        idx = zip_file_add(za, item.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // Only a failed zip_file_add leaves `data` with us; after success the archive frees
            // it.
            zip_source_free(data);
            return fail("adding '" + item.name + "'");
        }
        const auto u = static_cast<zip_uint64_t>(idx);
        if (zip_set_file_compression(za, u, item.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0)
            return fail("compression for '" + item.name + "'");
        if (fixedTime_ && zip_file_set_dostime(za, u, fixedTime_->second, fixedTime_->first, 0) != 0)
            return fail("time for '" + item.name + "'");
        // The Unix mode goes into the upper 16 bits, the same place where ZipReader::Load looks
        // for it.
        if (item.kind == Kind::Symlink &&
            zip_file_set_external_attributes(za, u, 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16) !=
                0)
            return fail("attributes for '" + item.name + "'");
    }
    // The contents are read, compressed and written here, so most I/O errors show up at this call.
    // After a failure `za` is still valid and `fail` can discard it; after success it is gone and
    // only `src` may be used.
    if (zip_close(za) != 0) return fail("writing");

    std::string out;
    zip_stat_t st;
    zip_stat_init(&st);
    bool ok = zip_source_open(src) == 0;
    if (ok && zip_source_stat(src, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
        out.resize(static_cast<std::size_t>(st.size));
        // A short read counts as failure, so a truncated archive is never returned.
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
    // Returns an empty string for an acceptable name, otherwise the reason for refusing it. This
    // looks at the text alone and doesn't touch the disk.
    if (name.empty()) return "empty name";
    if (name.find('\0') != std::string_view::npos) return "NUL in name";
    if (name.find('\\') != std::string_view::npos) return "backslash in name";
    if (name.front() == '/') return "absolute path";
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return "drive letter";
    std::size_t start = 0;
    // Compares whole segments, so "a/../b" is refused while "a..b" passes. The last segment ends
    // at the end of the name; `start` then becomes size + 1 and the loop stops. For "a/" the
    // segment after the slash is empty and harmless to compare.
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
    // The bytes outlive the call, so the reader works on them where they are.
    auto reader = ZipReader::OpenInPlace(zipBytes, nullptr, &result.error);
    if (!reader) return result;
    return ExtractFrom(*reader, targetDir, limits);
}

ZipExtractResult ZipExtract::ExtractFileTo(const fs::path& zipFile, const fs::path& targetDir,
                                           const ZipLimits& limits) {
    ZipExtractResult result;
    auto reader = ZipReader::OpenFile(zipFile, &result.error);
    // Nothing has been written at this point, so an archive that can't be opened leaves the target
    // untouched.
    if (!reader) return result;
    return ExtractFrom(*reader, targetDir, limits);
}

namespace {

// A folder of our own beside the target, on the same file system so that its entries can be
// renamed into place: "." + the target's name (shortened) + ".unzip-" + random hex.
std::optional<fs::path> MakeStagingFolder(const fs::path& root, std::string* error) {
    // The cut at 64 bytes keeps the whole name short: 1 for the dot, at most 64, 7 for ".unzip-"
    // and 12 hex digits for 6 random bytes make at most 84.
    std::string base = root.filename().string().substr(0, 64);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = ".";
        name += base;
        name += ".unzip-";
        name += Crypto::HexEncode(Crypto::RandomBytes(6));
        fs::path candidate = root.parent_path() / name;
        // 0777 and the umask: the folder becomes the target itself when the target is new.
        if (::mkdir(candidate.c_str(), 0777) == 0) return candidate;
        // mkdir fails on a name that is taken, so an existing folder is never reused. Only that
        // case is worth another random name; other errors would repeat, and errno is kept for the
        // message.
        if (errno != EEXIST) break;
    }
    *error = "cannot create a working folder beside '" + root.string() + "': " + std::strerror(errno);
    return std::nullopt;
}

// A rename changes the folder and not the file, so the folder itself has to be flushed for it to
// survive a crash. This is best effort: errors are ignored because the extraction is already
// complete.
void SyncFolder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool Exists(const fs::path& p) {
    std::error_code ec;
    // Looks at the entry itself and doesn't follow links, so a link whose target is missing still
    // counts as occupying its place.
    return fs::exists(fs::symlink_status(p, ec));
}

// Undoes a move into the target: what was moved in goes, what it replaced comes back, folders made
// for it are removed again.
struct MoveLog {
    // `replaced` and `moved` are set separately because a failure can fall between the two
    // renames: the old file is then already set aside while the new one hasn't arrived.
    struct Move {
        fs::path dest;
        std::optional<fs::path> replaced;  // where the file that was at `dest` waits
        bool moved = false;
    };
    std::vector<Move> moves;
    // Parents are added before their children; RollBack relies on that order.
    std::vector<fs::path> createdDirs;

    void RollBack() {
        std::error_code ec;
        // Newest first, so each step undoes the state it left. The new file is removed before the
        // old one is renamed back to the same path.
        for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
            if (it->moved) fs::remove(it->dest, ec);
            if (it->replaced) ::rename(it->replaced->c_str(), it->dest.c_str());
        }
        // Children go before parents, since remove() only deletes empty folders. A folder that has
        // gained other content stays, and the error is ignored.
        for (auto it = createdDirs.rbegin(); it != createdDirs.rend(); ++it) fs::remove(*it, ec);
    }
};

}  // namespace

ZipExtractResult ZipExtract::ExtractFrom(const ZipReader& reader, const fs::path& targetDir,
                                         const ZipLimits& limits) {
    ZipExtractResult result;
    const auto& entries = reader.entries();
    // The single way to report failure: it clears the file list, so a refused extraction never
    // names files as extracted, and puts "zip: " in front of the message.
    auto refuse = [&](std::string message) {
        result.ok = false;
        result.files.clear();
        result.error = "zip: " + std::move(message);
        return result;
    };

    // Everything that can be judged from the directory is judged before a byte is written.
    if (entries.size() > limits.maxEntries)
        return refuse("archive has " + std::to_string(entries.size()) + " entries, more than " +
                      std::to_string(limits.maxEntries));
    std::uint64_t declaredTotal = 0;
    // This pass relies on declared sizes, which is enough to refuse early. Step 1 measures the
    // real output against the same limits again.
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
    // Resolves links in the part of the path that exists and normalises the rest, which gives
    // IsInside the absolute, normalised root it requires.
    fs::path root = fs::weakly_canonical(fs::absolute(targetDir, ec), ec);
    if (!root.has_filename() && root.has_parent_path()) root = root.parent_path();  // "out/" is "out"
    if (ec || !root.has_filename()) return refuse("cannot extract into '" + targetDir.string() + "'");
    // Decides how the files get into place: one rename of the whole tree for a new target, or a
    // move per entry into an existing one.
    const bool targetExisted = Exists(root);
    if (targetExisted && !fs::is_directory(root, ec))
        return refuse("'" + targetDir.string() + "' is not a folder");

    // The folders above a new target are made now and taken back if the extraction fails.
    std::vector<fs::path> createdAbove;
    // Collects the missing folders from the target upwards. If only /a exists and the target is
    // /a/b/c/out, the list is /a/b/c, then /a/b, which is already the order in which removeAbove
    // can delete them.
    for (fs::path p = root.parent_path(); !p.empty() && !Exists(p); p = p.parent_path()) {
        createdAbove.push_back(p);
        // The parent of the file system root is the root itself, so without this the loop might
        // not end.
        if (p == p.parent_path()) break;
    }
    auto removeAbove = [&] {
        std::error_code ignored;
        for (const auto& p : createdAbove) fs::remove(p, ignored);
    };
    fs::create_directories(root.parent_path(), ec);
    std::string stagingError;
    auto staging = ec ? std::nullopt : MakeStagingFolder(root, &stagingError);
    if (!staging) {
        removeAbove();
        return refuse(stagingError.empty() ? "cannot create '" + root.parent_path().string() + "'"
                                           : stagingError);
    }
    // Entries go to tree/, mirrored as they will be in the target; files they replace wait in old/.
    const fs::path tree = *staging / "tree";
    const fs::path old = *staging / "old";
    // The staging folder goes first, because it lies inside the folders that removeAbove then
    // deletes, and those have to be empty. It takes old/ with it, so any files waiting there must
    // have been put back before this is called.
    auto abandon = [&](std::string message) {
        std::error_code ignored;
        fs::remove_all(*staging, ignored);
        removeAbove();
        return refuse(std::move(message));
    };
    // create_directory also returns false for a folder that already exists, so both are known to
    // be newly made and empty.
    if (!fs::create_directory(tree, ec) || !fs::create_directory(old, ec))
        return abandon("cannot create a working folder in '" + staging->string() + "'");

    // 1. Every entry is written to the working folder. Nothing else is there, so no link on disk
    //    can lead an entry anywhere else.
    struct Unpacked {
        // The place relative to both tree/ and the target, so one path serves for unpacking and
        // for moving. `name` keeps the archive's spelling for messages.
        fs::path rel;
        std::string name;
        bool isDirectory;
    };
    std::vector<Unpacked> unpacked;
    std::map<fs::path, std::size_t> seen;  // a name given twice keeps its last content, first place
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        // Brings different spellings to one path: "a/./b//c" becomes "a/b/c", so both are
        // recognised as the same place in `seen`.
        fs::path rel = fs::path(e.name).lexically_normal().relative_path();
        if (!rel.has_filename() && rel.has_parent_path()) rel = rel.parent_path();  // "dir/" is "dir"
        const fs::path dest = (tree / rel).lexically_normal();
        if (!IsInside(tree, dest) && !(e.isDirectory && dest == tree))
            return abandon("entry '" + e.name + "' refused: outside the target");
        if (e.isDirectory) {
            // The result is judged by the is_directory test that follows, because creating a
            // folder that is already there isn't an error.
            fs::create_directories(dest, ec);
            if (!fs::is_directory(dest, ec))
                return abandon("entry '" + e.name + "': cannot create directory inside the target");
        } else {
            if (dest == tree) return abandon("entry '" + e.name + "' refused: names the target itself");
            // An archive may list a file before its folder, or never list the folder at all.
            fs::create_directories(dest.parent_path(), ec);
            if (!fs::is_directory(dest.parent_path(), ec))
                return abandon("entry '" + e.name + "': cannot create directory inside the target");
            // O_TRUNC is what lets a repeated name end up with its last content. O_NOFOLLOW makes
            // the open fail if the final part of the path is a link.
            int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0) return abandon("entry '" + e.name + "': cannot create file: " + std::strerror(errno));
            // The smaller of the entry limit and what is left of the total. With limits of 100 per
            // entry and 250 in all, and 180 already written, the entry gets min(100, 70) = 70. As
            // no entry may exceed its budget, `total` stays within maxTotalBytes and the
            // subtraction can't wrap around.
            const std::uint64_t budget = std::min(limits.maxEntryBytes, limits.maxTotalBytes - total);
            std::string err;
            auto sink = [fd](const char* data, std::size_t n) { return WriteAll(fd, data, n); };
            auto produced =
                reader.Stream(i, budget, limits.maxCompressionRatio, limits.ratioFloorBytes, sink, &err);
            bool ok = produced.has_value();
            // Flushed before it is moved into place, so a crash never leaves an empty file there.
            if (ok && ::fsync(fd) != 0) {
                ok = false;
                err = "zip: entry '" + e.name + "': writing failed: " + std::strerror(errno);
            }
            // Closed even after an earlier failure, so the descriptor doesn't leak, but the first
            // error keeps its message.
            if (::close(fd) != 0 && ok) {
                ok = false;
                err = "zip: entry '" + e.name + "': closing failed";
            }
            if (!ok) {
                // When the total was the tighter bound, the message would name the leftover
                // budget, such as 70 bytes, as if it were the entry's limit. It is replaced by one
                // that names the limit for the whole archive.
                if (!produced && budget < limits.maxEntryBytes &&
                    err.find("is larger than") != std::string::npos)
                    err = "zip: archive is larger than " + std::to_string(limits.maxTotalBytes) + " bytes";
                // Removes a leading "zip: ", since `refuse` adds it again.
                return abandon(err.substr(err.rfind("zip: ", 0) == 0 ? 5 : 0));
            }
            total += *produced;
        }
        // A repeated path isn't listed twice, as a second move would find its source gone. The
        // stored kind still holds for repeats: a file and a folder on the same path already fail
        // above, when the second one is created.
        if (seen.emplace(rel, unpacked.size()).second) unpacked.push_back({rel, e.name, e.isDirectory});
    }

    // 2. A new target is the working tree itself.
    if (!targetExisted) {
        // Staging lies beside the target on the same file system, so one rename makes the complete
        // tree appear at once.
        if (::rename(tree.c_str(), root.c_str()) != 0)
            return abandon("cannot move the extracted files to '" + targetDir.string() +
                           "': " + std::strerror(errno));
        fs::remove_all(*staging, ec);
        SyncFolder(root.parent_path());
    } else {
        // 3. Into an existing target: first check that every place is free for its entry, then move
        //    entry by entry, keeping each replaced file until all have moved.
        auto placeProblem = [&](const Unpacked& u) -> std::string {
            const fs::path dest = root / u.rel;
            const fs::path folder = u.isDirectory ? dest : dest.parent_path();
            // A folder already on disk may be a link leading elsewhere: judge where it really is.
            fs::path real = fs::weakly_canonical(folder, ec);
            if (ec || (!IsInside(root, real) && real != root))
                return "entry '" + u.name + "': cannot create directory inside the target";
            // Finds a file standing where a folder is needed: if the target holds a file "a", the
            // entry "a/b" is refused here and not halfway through the moves.
            for (fs::path p = real; p != root && !p.empty(); p = p.parent_path())
                if (Exists(p) && !fs::is_directory(p, ec))
                    return "entry '" + u.name + "': cannot create directory inside the target";
            if (!u.isDirectory) {
                // The link itself is examined, so a link to a folder doesn't count as a folder
                // here; it is set aside and replaced like a file.
                auto status = fs::symlink_status(dest, ec);
                if (fs::is_directory(status))
                    return "entry '" + u.name + "': a folder is in its place in the target";
            }
            return {};
        };
        for (const auto& u : unpacked)
            if (std::string problem = placeProblem(u); !problem.empty()) return abandon(problem);

        MoveLog log;
        // Creates the missing folders from the top down and logs each one at once, so that a
        // failure halfway still lets RollBack remove those already made.
        auto makeFolders = [&](const fs::path& folder) -> bool {
            std::vector<fs::path> missing;
            for (fs::path p = folder; p != root && !Exists(p); p = p.parent_path()) missing.push_back(p);
            for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
                if (!fs::create_directory(*it, ec) || ec) return false;
                log.createdDirs.push_back(*it);
            }
            return fs::is_directory(folder, ec);
        };
        std::string failure;
        std::size_t kept = 0;
        for (const auto& u : unpacked) {
            const fs::path dest = root / u.rel;
            // A folder entry only makes sure that the folder exists; what an existing one already
            // contains is left alone.
            if (u.isDirectory) {
                if (!makeFolders(dest))
                    failure = "entry '" + u.name + "': cannot create directory inside the target";
            } else if (!makeFolders(dest.parent_path())) {
                failure = "entry '" + u.name + "': cannot create directory inside the target";
            } else {
                MoveLog::Move move{dest, std::nullopt, false};
                if (Exists(dest)) {
                    // Numbered names keep old/ flat: x/readme and y/readme wait as old/0 and old/1
                    // and don't collide.
                    fs::path waiting = old / std::to_string(kept++);
                    if (::rename(dest.c_str(), waiting.c_str()) != 0) {
                        failure = "entry '" + u.name + "': cannot replace: " + std::strerror(errno);
                    } else {
                        move.replaced = waiting;
                    }
                }
                if (failure.empty()) {
                    const fs::path from = tree / u.rel;
                    if (::rename(from.c_str(), dest.c_str()) == 0)
                        move.moved = true;
                    else
                        failure = "entry '" + u.name + "': cannot move into place: " + std::strerror(errno);
                }
                // Logged even if a rename failed, because the old file may already be waiting in
                // old/ and RollBack can restore it only from this log.
                log.moves.push_back(std::move(move));
            }
            if (!failure.empty()) break;
        }
        if (!failure.empty()) {
            // Has to come before `abandon`, which deletes the staging folder and with it the
            // replaced files still waiting in old/.
            log.RollBack();
            return abandon(failure);
        }
        // The point of no return: the replaced files are deleted only now that every entry is in
        // place. An error in this clean-up doesn't turn the extraction into a failure.
        fs::remove_all(*staging, ec);
        SyncFolder(root);
    }

    // Paths are built on targetDir as the caller gave it, not on the resolved root, and come in
    // order of first appearance. Folders aren't reported.
    for (const auto& u : unpacked)
        if (!u.isDirectory) result.files.push_back(targetDir / u.rel);
    result.ok = true;
    return result;
}
