/*
 * Collects the files of a service root in memory and then brings the folder on disk into line with
 * them. Entries are keyed by their path relative to the root and hold either bytes or a source
 * file that is read when needed. Commit writes the entries whose content differs, each through a
 * temporary file and a rename, and then clears the managed folders of whatever has no entry.
 * CacheLock stands apart from this: it holds an exclusive lock beside a cache entry for as long as
 * the object lives.
 */
#include "tools/pack/PackOutput.h"

#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The slash in the prefix keeps similar names apart: for a managed folder "a", "a/b" passes, while
// "ab/c" and "a/" do not.
bool IsManaged(const std::string& path) {
    for (const char* m : PackOutput::kManagedFolders) {
        std::string prefix = std::string(m) + "/";
        if (path.compare(0, prefix.size(), prefix) == 0 && path.size() > prefix.size()) return true;
    }
    return false;
}

// A rename is an entry in the folder, so the folder itself has to be synced for the new name to
// survive a crash.
bool SyncFolder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    // An empty file sets the fail bit on ss, not on the input, so it still comes back as an empty
    // string and not as nullopt.
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

// Readers see either the old content or the whole new one, because the bytes go to a temporary
// file that then replaces the target. It sits in the same folder since a rename cannot cross file
// systems.
bool WriteFileAtomically(const fs::path& path, const std::string& bytes, std::string* error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        if (error) *error = "cannot create folder " + path.parent_path().string() + ": " + ec.message();
        return false;
    }
    std::random_device rd;
    fs::path temp;
    int fd = -1;
    // O_EXCL makes open fail on a name that exists, so each further try draws a new number.
    for (int i = 0; i < 20 && fd < 0; ++i) {
        std::string name = ".";
        name.append(path.filename().string()).append(".tmp").append(std::to_string(rd()));
        temp = path.parent_path() / name;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        if (error)
            *error = "cannot create a file in " + path.parent_path().string() + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // write may take fewer bytes than offered, so the loop goes on from what was accepted.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot write " + path.string() + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(path.parent_path());
    return true;
}

bool PackOutput::IsCleanRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    std::size_t start = 0;
    // For "a/b" start goes 0, 2, 4 and the loop ends past the size of 3. An empty segment, as in
    // "a//b", is refused, and the leading dot rule also stops "..".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string seg = path.substr(start, end - start);
        // Hidden names are refused too: temporary files of atomic writes start with a dot.
        if (seg.empty() || seg.front() == '.' || seg.find('\\') != std::string::npos) return false;
        // Unsigned, so that UTF-8 bytes above 0x7F do not turn negative and fail the test.
        for (unsigned char c : seg)
            if (c < 0x20 || c == 0x7F) return false;
        start = end + 1;
    }
    return true;
}

bool PackOutput::Add(const std::string& path, Entry entry, const std::string& origin, PackError* error) {
    if (!IsCleanRelativePath(path) || !IsManaged(path)) {
        if (error)
            *error = {origin, "output name \"" + path + "\" is not a plain file name in the service root"};
        return false;
    }
    // The first entry stays; the error names the origin of the second.
    if (entries_.count(path)) {
        if (error) *error = {origin, "\"" + path + "\" is produced twice"};
        return false;
    }
    entries_.emplace(path, std::move(entry));
    return true;
}

bool PackOutput::AddBytes(const std::string& path, std::string bytes, const std::string& origin,
                          PackError* error) {
    return Add(path, Entry{std::move(bytes), {}}, origin, error);
}

// The source is not opened here, so a missing file shows up in Bytes or Commit.
bool PackOutput::AddFile(const std::string& path, const fs::path& source, const std::string& origin,
                         PackError* error) {
    return Add(path, Entry{std::nullopt, source}, origin, error);
}

bool PackOutput::ReplaceBytes(const std::string& path, std::string bytes) {
    auto it = entries_.find(path);
    if (it == entries_.end()) return false;
    it->second = Entry{std::move(bytes), {}};
    return true;
}

// nullopt means either an unknown path or a source that could not be read.
std::optional<std::string> PackOutput::Bytes(const std::string& path) const {
    auto it = entries_.find(path);
    if (it == entries_.end()) return std::nullopt;
    if (it->second.bytes) return it->second.bytes;
    return ReadWholeFile(it->second.source);
}

// Any failure returns before the removal step, so old files go only once every entry is in place.
// Counts are added to the caller's stats, which are not reset here.
bool PackOutput::Commit(const fs::path& root, PackError* error, Stats* stats) const {
    Stats local;
    Stats& st = stats ? *stats : local;
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) {
        if (error) *error = {root.string(), "cannot create the output folder: " + ec.message()};
        return false;
    }
    for (const auto& [path, entry] : entries_) {
        auto bytes = entry.bytes ? entry.bytes : ReadWholeFile(entry.source);
        if (!bytes) {
            if (error) *error = {entry.source.string(), "cannot read"};
            return false;
        }
        fs::path target = root / path;
        // A folder or link where a file belongs is replaced.
        if (fs::is_symlink(target, ec) || fs::is_directory(target, ec)) fs::remove_all(target, ec);
        // Equal content is not rewritten, which keeps the file's modification time.
        if (auto existing = fs::is_regular_file(target, ec) ? ReadWholeFile(target) : std::nullopt;
            existing && *existing == *bytes) {
            ++st.unchanged;
            continue;
        }
        std::string why;
        if (!WriteFileAtomically(target, *bytes, &why)) {
            if (error) *error = {path, why};
            return false;
        }
        ++st.written;
    }
    // Remove what this run did not produce, deepest first so emptied folders can go too.
    for (const char* managed : kManagedFolders) {
        fs::path dir = root / managed;
        fs::create_directories(dir, ec);
        // Paths are gathered before anything is deleted, so the iterator does not walk a changing
        // tree. It lists a folder before its contents; going backwards reaches "a/b" before "a".
        std::vector<fs::path> found;
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            found.push_back(it->path());
        for (auto p = found.rbegin(); p != found.rend(); ++p) {
            std::string rel = p->lexically_relative(root).generic_string();
            // symlink_status does not follow links, so a link to a folder is handled like a file
            // and its target is left alone.
            bool isDir = fs::is_directory(fs::symlink_status(*p, ec));
            if (isDir) {
                if (fs::is_empty(*p, ec)) fs::remove(*p, ec);
                continue;
            }
            // Temporary files left by an interrupted write go here too, as no entry can have a
            // name that starts with a dot.
            if (!entries_.count(rel)) {
                fs::remove(*p, ec);
                ++st.removed;
            }
        }
    }
    return true;
}

CacheLock::CacheLock(const std::filesystem::path& entry) {
    std::error_code ec;
    std::filesystem::create_directories(entry.parent_path(), ec);
    std::filesystem::path lock = entry;
    // += extends the file name, so "x/clip" gives "x/clip.lock"; /= would name a file inside it.
    lock += ".lock";
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and holding the
    // lock longer than this object.
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Without a lock file (a read-only cache) the entry is made unlocked: at worst twice.
    if (fd_ >= 0)
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
}

// Closing the descriptor releases the lock; the lock file stays for the next user.
CacheLock::~CacheLock() {
    if (fd_ >= 0) ::close(fd_);
}
