#include "storage/FileSystem.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>

#include "codec/Crypto.h"

namespace fs = std::filesystem;

namespace {

std::mutex& PathMutex() {
    static std::mutex m;
    return m;
}
std::optional<fs::path>& DataPath() {
    static std::optional<fs::path> p;
    return p;
}

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

std::string Errno(const fs::path& p, const char* what) {
    return std::string(what) + " '" + p.string() + "': " + std::strerror(errno);
}

fs::path HomeDirectoryImpl() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // No HOME (a service account, a bare environment): ask the user database.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return fs::temp_directory_path() / ("fixlane-" + std::to_string(getuid()));
}

bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// The start of a file name, short enough that the temporary name built from it still fits in a
// directory entry (255 bytes) whatever the name's length; cut on a UTF-8 character boundary.
std::string TempNameStem(const std::string& filename) {
    constexpr std::size_t kMax = 64;
    if (filename.size() <= kMax) return filename;
    std::size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(filename[cut]) & 0xC0) == 0x80) --cut;
    return filename.substr(0, cut);
}

// Where `p` really leads: every link on the way is followed (relative targets from the link's own
// folder), ".." is taken after the links before it; names that do not exist yet are kept as they
// are. None for a loop of links.
std::optional<fs::path> ResolvedPath(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    if (ec) return std::nullopt;
    std::deque<fs::path> rest;
    for (const auto& part : abs.relative_path()) rest.push_back(part);
    fs::path out = abs.root_path();
    int links = 0;
    while (!rest.empty()) {
        fs::path part = rest.front();
        rest.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            out = out.parent_path();
            continue;
        }
        fs::path next = out / part;
        if (!fs::is_symlink(fs::symlink_status(next, ec))) {
            out = std::move(next);
            continue;
        }
        if (++links > 40) return std::nullopt;
        fs::path target = fs::read_symlink(next, ec);
        if (ec) return std::nullopt;
        if (target.is_absolute()) out = target.root_path();
        const fs::path relative = target.relative_path();
        std::vector<fs::path> parts(relative.begin(), relative.end());
        rest.insert(rest.begin(), parts.begin(), parts.end());
    }
    return out;
}

// `out`, built from `root` and plain names, when where it really leads is `root` or below it (both
// with their links followed).
std::optional<fs::path> InsideRoot(const fs::path& root, fs::path out) {
    auto realRoot = ResolvedPath(root);
    auto real = ResolvedPath(out);
    if (!realRoot || !real) return std::nullopt;
    fs::path rel = real->lexically_relative(*realRoot);
    if (rel.empty() || *rel.begin() == "..") return std::nullopt;
    return out;
}

}  // namespace

void FileSystem::SetPersistentDataPath(const fs::path& dir) {
    std::error_code ec;
    fs::path abs = fs::absolute(dir, ec);
    if (ec) abs = dir;
    fs::create_directories(abs, ec);
    std::lock_guard lock(PathMutex());
    DataPath() = abs.lexically_normal();
}

fs::path FileSystem::persistentDataPath() {
    std::lock_guard lock(PathMutex());
    if (!DataPath()) {
        fs::path p = DefaultPersistentDataPath();
        std::error_code ec;
        fs::create_directories(p, ec);
        DataPath() = p;
    }
    return *DataPath();
}

fs::path FileSystem::DefaultPersistentDataPath() {
    // XDG base directories: a relative value is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "fixlane";
    return HomeDirectory() / ".local" / "share" / "fixlane";
}

fs::path FileSystem::HomeDirectory() {
    return HomeDirectoryImpl();
}

fs::path FileSystem::DataFile(std::string_view relative) {
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    return persistentDataPath() / fs::path(relative);
}

bool FileSystem::Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

bool FileSystem::FileExists(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool FileSystem::DirectoryExists(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::optional<std::string> FileSystem::ReadAllBytes(const fs::path& p, std::string* error,
                                                    std::uint64_t maxBytes) {
    // Judged before opening: opening a FIFO waits for a writer, opening a device may act on it.
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        Fail(error, Errno(p, "cannot open"));
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        Fail(error, "not a regular file '" + p.string() + "'");
        return std::nullopt;
    }
    // Non-blocking and checked again, in case something else took the name in between.
    int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Fail(error, Errno(p, "cannot open"));
        return std::nullopt;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Fail(error, "not a regular file '" + p.string() + "'");
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        Fail(error, "file '" + p.string() + "' is larger than " + std::to_string(maxBytes) + " bytes");
        return std::nullopt;
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(error, Errno(p, "cannot read"));
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // The file may grow while it is read; the bound holds for what is actually read.
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            Fail(error, "file '" + p.string() + "' is larger than " + std::to_string(maxBytes) + " bytes");
            return std::nullopt;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

bool FileSystem::WriteAllBytes(const fs::path& p, std::string_view bytes, std::string* error) {
    if (p.empty() || !p.has_filename()) return Fail(error, "not a file path '" + p.string() + "'");
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // Built by appending: g++ 12 at -O3 gives a false -Wrestrict for "literal" + std::string.
        std::string name = ".";
        name += TempNameStem(p.filename().string());
        name += ".tmp-";
        name += Crypto::HexEncode(Crypto::RandomBytes(6));
        tmp = dir / name;
        // 0666 and the process umask give the same permissions a plain create would.
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return Fail(error, Errno(tmp, "cannot create"));
    }
    if (fd < 0) return Fail(error, "cannot create a temporary file in '" + dir.string() + "'");

    auto abandon = [&](const std::string& message) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return Fail(error, message);
    };
    if (!WriteAll(fd, bytes)) return abandon(Errno(p, "cannot write"));
    if (::fsync(fd) != 0) return abandon(Errno(p, "cannot flush"));
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return abandon(Errno(p, "cannot close"));
    if (::rename(tmp.c_str(), p.c_str()) != 0) return abandon(Errno(p, "cannot replace"));

    // The rename is durable only once the directory entry is on disk.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool FileSystem::Delete(const fs::path& p, std::string* error) {
    if (::unlink(p.c_str()) == 0 || errno == ENOENT) return true;
    return Fail(error, Errno(p, "cannot delete"));
}

bool FileSystem::CreateDirectories(const fs::path& p, std::string* error) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (fs::is_directory(p, ec)) return true;
    return Fail(error, "cannot create directory '" + p.string() + "'" + (ec ? ": " + ec.message() : ""));
}

bool FileSystem::DeleteDirectoryRecursive(const fs::path& p, std::string* error) {
    std::error_code ec;
    const fs::path abs = fs::absolute(p, ec).lexically_normal();
    if (p.empty() || ec || abs == abs.root_path())
        return Fail(error, "refusing to delete '" + p.string() + "'");
    fs::remove_all(p, ec);
    if (ec) return Fail(error, "cannot delete '" + p.string() + "': " + ec.message());
    return true;
}

bool FileSystem::IsPlainName(std::string_view piece) {
    if (piece.empty() || piece == "." || piece == "..") return false;
    return piece.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<fs::path> FileSystem::Confine(const fs::path& root,
                                            std::initializer_list<std::string_view> pieces) {
    fs::path out = root;
    for (std::string_view piece : pieces) {
        if (!IsPlainName(piece)) return std::nullopt;
        out /= fs::path(piece);
    }
    return InsideRoot(root, std::move(out));
}

std::optional<fs::path> FileSystem::Confine(const fs::path& root, const std::vector<std::string>& pieces) {
    fs::path out = root;
    for (const std::string& piece : pieces) {
        if (!IsPlainName(piece)) return std::nullopt;
        out /= fs::path(piece);
    }
    return InsideRoot(root, std::move(out));
}
