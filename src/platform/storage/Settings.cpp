/*
 * Keeps one process-wide map of setting keys to text and answers lookups from the environment
 * first, then from that map. Load turns the plain values of a JSON object into text and swaps the
 * whole map in; Set and Clear edit it in place. GetString, GetInt and Has all go through Find, so
 * they agree on which source wins. Readers share the mutex and writers take it alone, while file
 * parsing and environment reads happen outside it.
 */
#include "storage/Settings.h"

#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "codec/Json.h"
#include "storage/FileSystem.h"

namespace fs = std::filesystem;

namespace {

struct State {
    std::shared_mutex mutex;
    std::map<std::string, std::string, std::less<>> values;
};

State& S() {
    static State s;
    return s;
}

fs::path ConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    return FileSystem::HomeDirectory() / ".config";
}

// Plain ASCII ranges, whatever the locale, so the bytes of a non-ASCII letter count as punctuation
// in EnvironmentName.
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string Settings::EnvironmentName(std::string_view key) {
    std::string out = "FIXLANE_";
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (!IsUpper(c) && !IsLower(c) && !IsDigit(c)) {
            // The prefix already ends in '_', so leading punctuation adds nothing, and a run as in
            // "a--b" gives a single one: FIXLANE_A_B.
            if (out.back() != '_') out += '_';
            continue;
        }
        if (IsUpper(c) && i > 0 && out.back() != '_') {
            const char prev = key[i - 1];
            const bool nextLower = i + 1 < key.size() && IsLower(key[i + 1]);
            // In "myURLPath" the U follows a lower-case letter and the P follows a capital and
            // precedes 'a', so both get a '_' (MY_URL_PATH); R and L get none.
            if (IsLower(prev) || IsDigit(prev) || (IsUpper(prev) && nextLower)) out += '_';
        }
        out += IsLower(c) ? char(c - 'a' + 'A') : c;
    }
    return out;
}

bool Settings::Load(const fs::path& file, std::string* error) {
    std::string why;
    auto bytes = FileSystem::ReadAllBytes(file, &why, 16u << 20);
    if (!bytes) {
        if (error) *error = why;
        return false;
    }
    auto doc = JsonUtility::Parse(*bytes, &why);
    if (!doc) {
        // The parser quotes the text it stopped at, which may be part of a secret.
        if (error) *error = file.string() + ": " + JsonUtility::WithoutInputText(why);
        return false;
    }
    if (!doc->is_object()) {
        if (error) *error = file.string() + ": expected a JSON object, found " + doc->type_name();
        return false;
    }
    // Filled apart from the shared map, so a bad value halfway through returns with the current
    // settings intact.
    std::map<std::string, std::string, std::less<>> values;
    for (const auto& [key, value] : doc->items()) {
        if (value.is_null()) continue;
        if (value.is_string())
            values[key] = value.get<std::string>();
        else if (value.is_number() || value.is_boolean())
            values[key] = value.dump();
        else {
            if (error)
                *error = file.string() + ": value of \"" + key + "\" must be text, a number or true/false";
            return false;
        }
    }
    std::unique_lock lock(S().mutex);
    S().values = std::move(values);
    return true;
}

std::vector<std::string> Settings::Keys() {
    std::shared_lock lock(S().mutex);
    std::vector<std::string> keys;
    // Lists the map's keys only; one supplied just by the environment does not appear.
    for (const auto& [key, value] : S().values) keys.push_back(key);
    return keys;
}

fs::path Settings::DefaultPath() {
    return ConfigHome() / "fixlane" / "settings.json";
}

std::optional<std::string> Settings::Find(std::string_view key) {
    const std::string env = EnvironmentName(key);
    if (const char* v = std::getenv(env.c_str()); v && *v) return std::string(v);
    std::shared_lock lock(S().mutex);
    auto it = S().values.find(key);
    if (it == S().values.end()) return std::nullopt;
    return it->second;
}

std::string Settings::GetString(std::string_view key, std::string_view defaultValue) {
    auto v = Find(key);
    return v ? *v : std::string(defaultValue);
}

long long Settings::GetInt(std::string_view key, long long defaultValue) {
    auto v = Find(key);
    if (!v) return defaultValue;
    long long out = 0;
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    // The whole text must be one integer: "42" gives 42, while "42 ", "1.5", "true" or a number
    // too large for long long gives the default.
    if (ec != std::errc() || end != v->data() + v->size()) return defaultValue;
    return out;
}

bool Settings::Has(std::string_view key) {
    return Find(key).has_value();
}

void Settings::Set(std::string_view key, std::string_view value) {
    std::unique_lock lock(S().mutex);
    S().values[std::string(key)] = std::string(value);
}

void Settings::Clear() {
    std::unique_lock lock(S().mutex);
    S().values.clear();
}
