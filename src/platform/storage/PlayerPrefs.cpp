#include "storage/PlayerPrefs.h"

#include <cstdio>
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

void LoadLocked(State& s, const fs::path& file) {
    s.file = file;
    s.values = JsonValue::object();
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (!fs::exists(file, ec)) return;
    std::string error;
    auto bytes = FileSystem::ReadAllBytes(file, &error);
    if (!bytes) {
        Debug::LogError("PlayerPrefs: cannot read " + file.string() + ": " + error);
        return;
    }
    auto doc = JsonUtility::Parse(*bytes, &error);
    std::string why = CheckPrefs(doc, error);
    if (why.empty()) {
        s.values = std::move(*doc);
        return;
    }
    const fs::path aside = file.string() + ".corrupt";
    fs::rename(file, aside, ec);
    Debug::LogError("PlayerPrefs: " + file.string() + " is not a valid preferences file (" + why + "); " +
                    (ec ? "could not move it aside (" + ec.message() + ")" : "kept it as " + aside.string()) +
                    " and started with empty preferences");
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
}
