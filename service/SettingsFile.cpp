/*
 * Loads a JSON object from disk and hands out its values by key with type checks. The typed
 * getters share one lookup, which also records the key's name in a process-wide set guarded by a
 * mutex. The final check compares one file's keys with that set and suggests a near match for a
 * stray one. It gives a useful answer only after the readers have made their calls; run earlier,
 * it would report valid keys as unknown.
 */
#include "service/SettingsFile.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "core/ClosestName.h"

Result<SettingsFile> SettingsFile::Read(const std::string& path) {
    SettingsFile file;
    if (path.empty()) return file;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail("cannot read settings file " + path);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, malformed text yields a discarded value instead of a throw.
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return Fail("settings file " + path + " is not a JSON object");
    file.json_ = std::move(json);
    return file;
}

namespace {

// A function-local static is built on first use, and that construction is thread-safe, so readers
// may run at any point of start-up.
std::mutex& AskedMutex() {
    static std::mutex m;
    return m;
}
std::set<std::string>& Asked() {
    static std::set<std::string> keys;
    return keys;
}

}  // namespace

std::vector<std::string> SettingsFile::KeysAskedFor() {
    std::lock_guard lock(AskedMutex());
    return {Asked().begin(), Asked().end()};
}

// The name is recorded before the lookup, so an absent key still counts as known and can be
// suggested for a misspelt one. The pointer refers into json_ and must not outlive this object.
const nlohmann::json* SettingsFile::Find(const char* key) const {
    {
        std::lock_guard lock(AskedMutex());
        Asked().insert(key);
    }
    auto it = json_.find(key);
    if (it == json_.end() || it->is_null()) return nullptr;
    return &*it;
}

Result<void> SettingsFile::String(const char* key, std::string& out) const {
    const auto* value = Find(key);
    if (!value) return {};
    if (!value->is_string()) return Fail(std::string("settings file: \"") + key + "\" must be a string");
    out = value->get<std::string>();
    return {};
}

Result<void> SettingsFile::Integer(const char* key, std::int64_t& out) const {
    const auto* value = Find(key);
    if (!value) return {};
    // 25.0 is a float to the parser, so it is refused here.
    if (!value->is_number_integer())
        return Fail(std::string("settings file: \"") + key + "\" must be an integer");
    out = value->get<std::int64_t>();
    return {};
}

Result<void> SettingsFile::Number(const char* key, double& out) const {
    const auto* value = Find(key);
    if (!value) return {};
    if (!value->is_number()) return Fail(std::string("settings file: \"") + key + "\" must be a number");
    out = value->get<double>();
    return {};
}

Result<void> SettingsFile::Strings(const char* key, std::vector<std::string>& out) const {
    const auto* value = Find(key);
    if (!value) return {};
    if (value->is_string()) {
        out = {value->get<std::string>()};
        return {};
    }
    const std::string wrong = std::string("settings file: \"") + key + "\" must be a list of strings";
    if (!value->is_array()) return Fail(wrong);
    // Collected aside so that a bad element, as in ["a", 1], leaves out untouched.
    std::vector<std::string> values;
    for (const auto& v : *value) {
        if (!v.is_string()) return Fail(wrong);
        values.push_back(v.get<std::string>());
    }
    out = std::move(values);
    return {};
}

Result<void> SettingsFile::OnlyKeysAskedFor() const {
    const std::vector<std::string> known = KeysAskedFor();
    for (const auto& [key, value] : json_.items()) {
        if (std::find(known.begin(), known.end(), key) != known.end()) continue;
        std::string message = "settings file: unknown setting \"" + key + "\"";
        if (std::string near = ClosestName(key, known); !near.empty())
            message += " (did you mean \"" + near + "\"?)";
        return Fail(message);
    }
    return {};
}
