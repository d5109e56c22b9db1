#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Files under the app's persistent data directory, and safe file helpers. Nothing throws; failures
// return false / none, with a reason in `error` when one is asked for.
//
// Joining: persistentDataPath() / "/ProductsData.json" would REPLACE the directory (an absolute right
// side wins in std::filesystem); use DataFile("/ProductsData.json"), which drops leading slashes.
// Names built from outside data (catalogue names, archive names) go through Confine instead.
class FileSystem {
public:
    // Set by the app from --data-dir; the directory is created if missing.
    static void SetPersistentDataPath(const std::filesystem::path& dir);
    // The directory set above, or DefaultPersistentDataPath() (created on first use).
    static std::filesystem::path persistentDataPath();
    // $XDG_DATA_HOME/fixlane when XDG_DATA_HOME is an absolute path, else ~/.local/share/fixlane.
    static std::filesystem::path DefaultPersistentDataPath();
    // $HOME, or the user database's home when HOME is unset.
    static std::filesystem::path HomeDirectory();
    // persistentDataPath() joined with a relative name given by our own code (leading '/' ignored).
    static std::filesystem::path DataFile(std::string_view relative);

    // A file or directory is there (links followed).
    static bool Exists(const std::filesystem::path& p);
    static bool FileExists(const std::filesystem::path& p);
    static bool DirectoryExists(const std::filesystem::path& p);

    // The whole file; none when it is missing, not a regular file, unreadable or over `maxBytes`.
    // What is not a regular file (a FIFO, a device) is refused before it is opened, so it never
    // blocks or acts.
    static std::optional<std::string> ReadAllBytes(
        const std::filesystem::path& p, std::string* error = nullptr,
        std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max());

    // Replaces the file atomically: a temporary file in the same directory (O_CREAT|O_EXCL) is written,
    // flushed to disk and renamed over the target, then the directory is flushed. After a crash at any
    // point a reader sees the whole old file or the whole new one. The directory must exist. On
    // failure the old file is untouched and no temporary file is left. The temporary name is
    // short whatever the file's, so every name the file system takes can be written.
    static bool WriteAllBytes(const std::filesystem::path& p, std::string_view bytes,
                              std::string* error = nullptr);

    // Removes a file (or link). True when nothing is there afterwards (a missing file counts).
    static bool Delete(const std::filesystem::path& p, std::string* error = nullptr);
    // True when the directory exists afterwards.
    static bool CreateDirectories(const std::filesystem::path& p, std::string* error = nullptr);
    // Removes a directory and everything in it (links are removed, not followed). True when nothing
    // is there afterwards. Refuses an empty path and the file-system root.
    static bool DeleteDirectoryRecursive(const std::filesystem::path& p, std::string* error = nullptr);

    // root / pieces..., where every piece must be one plain name: not empty, not "." or "..", no '/',
    // no '\\', no NUL. None when any piece is not, and none when the path, with every link on the
    // way followed (links already on disk inside root included), leads outside where root really
    // is. Links that stay inside are fine; the path is returned as built, links left in place. It
    // is judged at the call: a link made later is the next Confine's to catch.
    static std::optional<std::filesystem::path> Confine(const std::filesystem::path& root,
                                                        std::initializer_list<std::string_view> pieces);
    static std::optional<std::filesystem::path> Confine(const std::filesystem::path& root,
                                                        const std::vector<std::string>& pieces);
    // Whether one piece passes Confine's rule.
    static bool IsPlainName(std::string_view piece);
};
