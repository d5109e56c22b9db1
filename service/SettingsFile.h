#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/Result.h"

// The service's settings file: one JSON object whose keys several parts of the service read (the
// server and its limits, the mail relay). Every part reads it through this class, so a file is
// refused for the same reasons and with the same words whichever part looks at it.
//
// A key that is absent, or whose value is null, leaves the caller's default alone; a key whose
// value has another type is an error naming the key (never its value, which may be a secret).
class SettingsFile {
public:
    // An empty path reads as a file with no keys.
    static Result<SettingsFile> Read(const std::string& path);

    Result<void> String(const char* key, std::string& out) const;
    Result<void> Integer(const char* key, std::int64_t& out) const;
    // Any JSON number, integer or not.
    Result<void> Number(const char* key, double& out) const;
    // A list of strings; one string reads as a list of one.
    Result<void> Strings(const char* key, std::vector<std::string>& out) const;

    // The first key of the file that no reader of this process has asked any settings file for,
    // as an error naming it and the nearest such key; none when every key was asked for. Run after
    // every part has read its settings: each part's keys are then known without a list to keep.
    Result<void> OnlyKeysAskedFor() const;
    // Every key asked for so far, by any reader of any settings file in this process.
    static std::vector<std::string> KeysAskedFor();

private:
    const nlohmann::json* Find(const char* key) const;

    nlohmann::json json_ = nlohmann::json::object();
};
