#include "storage/PlayerPrefs.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>

#include "codec/Json.h"
#include "core/Debug.h"
#include "storage/FileSystem.h"

namespace fs = std::filesystem;

namespace {

struct State {
    std::mutex mutex;
    std::optional<fs::path> file;
    bool openedExplicitly = false;
    bool writable = true;  // false while the file's place holds something unreadable that stays
    JsonValue values = JsonValue::object();
};

State& S() {
    static State s;
    return s;
}

bool IsStoredInt(const JsonValue& v) {
    if (!v.is_number_integer()) return false;
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max());
    const auto i = v.get<std::int64_t>();
    return i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
}

// Why the text is not a preferences file, or empty when it is one.
std::string CheckPrefs(const std::optional<JsonValue>& doc, const std::string& parseError) {
    if (!doc) return JsonUtility::WithoutInputText(parseError);
    if (!doc->is_object()) return std::string("expected an object, found ") + doc->type_name();
    for (const auto& [key, value] : doc->items())
        if (!value.is_string() && !IsStoredInt(value))
            return "value of \"" + key + "\" is neither text nor an integer";
    return {};
}

// Moves `file` to "<file>.<tag>", or "<file>.<tag>-N" when an earlier copy holds that name (an
// earlier copy is never replaced). The name it went to, or none.
std::optional<fs::path> KeepAside(const fs::path& file, const std::string& tag, std::string* why) {
    for (int n = 1; n <= 100; ++n) {
        fs::path aside = file.string() + "." + tag + (n == 1 ? "" : "-" + std::to_string(n));
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) break;
        // A file system without no-replace renames: look first, then rename.
        std::error_code ec;
        if (fs::exists(fs::symlink_status(aside, ec))) continue;
        if (::rename(file.c_str(), aside.c_str()) == 0) return aside;
        break;
    }
    *why = std::strerror(errno);
    return std::nullopt;
}

// What was at the file's place and could not be used stays, under a name that says why; the
// preferences start empty. When it cannot even be moved, nothing is written over it this run.
void SetAside(State& s, const fs::path& file, const std::string& tag, const std::string& problem) {
    std::string why;
    if (auto aside = KeepAside(file, tag, &why)) {
        Debug::LogError("PlayerPrefs: " + file.string() + " " + problem + "; kept it as " + aside->string() +
                        " and started with empty preferences");
        return;
    }
    s.writable = false;
    Debug::LogError("PlayerPrefs: " + file.string() + " " + problem + "; could not move it aside (" + why +
                    "), so it is left as it is and nothing is saved this run");
}

void LoadLocked(State& s, const fs::path& file) {
    s.file = file;
    s.values = JsonValue::object();
    s.writable = true;
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (!fs::exists(fs::symlink_status(file, ec))) return;
    std::string error;
    auto bytes = FileSystem::ReadAllBytes(file, &error);
    if (!bytes) {
        // One failed read must never lead the next write to erase every preference.
        SetAside(s, file, "unreadable", "cannot be read (" + error + ")");
        return;
    }
    auto doc = JsonUtility::Parse(*bytes, &error);
    std::string why = CheckPrefs(doc, error);
    if (why.empty()) {
        s.values = std::move(*doc);
        return;
    }
    SetAside(s, file, "corrupt", "is not a valid preferences file (" + why + ")");
}

State& Opened() {
    State& s = S();
    // Without an explicit Open the file follows the data directory, so moving it (a test fixture, a
    // --data-dir given late) never leaves the preferences of the old directory in use.
    if (!s.file || !s.openedExplicitly) {
        fs::path wanted = PlayerPrefs::DefaultPath();
        if (!s.file || *s.file != wanted) LoadLocked(s, wanted);
    }
    return s;
}

bool SaveLocked(State& s) {
    if (!s.writable) {
        Debug::LogError("PlayerPrefs: not saved: " + s.file->string() +
                        " could not be read and is kept as it is");
        return false;
    }
    std::string error;
    if (FileSystem::WriteAllBytes(*s.file, JsonUtility::Dump(s.values), &error)) return true;
    Debug::LogError("PlayerPrefs: could not save: " + error);
    return false;
}

void Put(std::string_view key, JsonValue value) {
    std::lock_guard lock(S().mutex);
    State& s = Opened();
    auto it = s.values.find(key);
    if (it != s.values.end() && *it == value) return;  // nothing changes, nothing to write
    s.values[std::string(key)] = std::move(value);
    SaveLocked(s);
}

}  // namespace

void PlayerPrefs::Open(const fs::path& file) {
    std::lock_guard lock(S().mutex);
    LoadLocked(S(), file);
    S().openedExplicitly = true;
}

fs::path PlayerPrefs::DefaultPath() {
    return FileSystem::DataFile("PlayerPrefs.json");
}

fs::path PlayerPrefs::path() {
    std::lock_guard lock(S().mutex);
    return *Opened().file;
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    std::lock_guard lock(S().mutex);
    State& s = Opened();
    auto it = s.values.find(key);
    if (it == s.values.end() || !it->is_string()) return std::string(defaultValue);
    return it->get<std::string>();
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    Put(key, JsonValue(std::string(value)));
}

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
    std::lock_guard lock(S().mutex);
    State& s = Opened();
    auto it = s.values.find(key);
    if (it == s.values.end() || !IsStoredInt(*it)) return defaultValue;
    return static_cast<int>(it->get<std::int64_t>());
}

void PlayerPrefs::SetInt(std::string_view key, int value) {
    Put(key, JsonValue(value));
}

bool PlayerPrefs::HasKey(std::string_view key) {
    std::lock_guard lock(S().mutex);
    State& s = Opened();
    return s.values.find(key) != s.values.end();
}

void PlayerPrefs::DeleteKey(std::string_view key) {
    std::lock_guard lock(S().mutex);
    State& s = Opened();
    if (s.values.erase(std::string(key)) > 0) SaveLocked(s);
}

void PlayerPrefs::DeleteAll() {
    std::lock_guard lock(S().mutex);
    State& s = Opened();
    s.values = JsonValue::object();
    SaveLocked(s);
}

bool PlayerPrefs::Save() {
    std::lock_guard lock(S().mutex);
    return SaveLocked(Opened());
}

void PlayerPrefs::Close() {
    std::lock_guard lock(S().mutex);
    S().file.reset();
    S().openedExplicitly = false;
    S().values = JsonValue::object();
    S().writable = true;
}
