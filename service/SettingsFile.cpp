#include "service/SettingsFile.h"

#include <fstream>
#include <sstream>

Result<SettingsFile> SettingsFile::Read(const std::string& path) {
    SettingsFile file;
    if (path.empty()) return file;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail("cannot read settings file " + path);
    std::stringstream text;
    text << in.rdbuf();
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return Fail("settings file " + path + " is not a JSON object");
    file.json_ = std::move(json);
    return file;
}

const nlohmann::json* SettingsFile::Find(const char* key) const {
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
