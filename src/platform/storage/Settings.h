#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The app's settings: one JSON object of keys to values ({"tokenSalt": "...", "caFile": "..."}) read
// from --settings or DefaultPath(). Values may be text, numbers or true/false and are handed out as
// text; null counts as absent.
//
// Any key can instead come from the environment, which wins over the file and over Set: the
// variable is "FIXLANE_" followed by the key in UPPER_SNAKE case (a '_' goes before an upper-case
// letter that follows a lower-case letter or digit, and before the last capital of a run followed by
// a lower-case letter; other punctuation becomes '_'): tokenSalt -> FIXLANE_TOKEN_SALT,
// collectorURL -> FIXLANE_COLLECTOR_URL, caFile -> FIXLANE_CA_FILE. An empty variable counts as
// unset. This is how secrets stay out of files on shared machines.
//
// Values are never logged: errors name files, lines and keys only. One current set of settings for
// the process, safe to read from any thread.
class Settings {
public:
    // Replaces the current settings with the file's. False (settings unchanged, `error` set) when the
    // file cannot be read, is not valid JSON, is not an object or holds a list or object as a value.
    static bool Load(const std::filesystem::path& file, std::string* error = nullptr);
    // $XDG_CONFIG_HOME/fixlane/settings.json when XDG_CONFIG_HOME is absolute, else
    // ~/.config/fixlane/settings.json.
    static std::filesystem::path DefaultPath();

    static std::optional<std::string> Find(std::string_view key);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    // The value as a decimal integer; the default when absent or not an integer.
    static long long GetInt(std::string_view key, long long defaultValue = 0);
    static bool Has(std::string_view key);
    // Every key that has a value, sorted: the program checks them against the keys it reads, so a
    // misspelt key is refused rather than silently ignored.
    static std::vector<std::string> Keys();

    // For tests and command-line overrides.
    static void Set(std::string_view key, std::string_view value);
    static void Clear();

    static std::string EnvironmentName(std::string_view key);
};
