#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Stored preferences: string and integer values by key, kept in a JSON file ({"key": "text" or 123})
// in the data directory. Every change is written at once with an atomic replace, so a crash loses
// nothing and never leaves a torn file. A key holds one kind of value: GetInt of a key that holds a
// string (or GetString of one that holds an integer) gives the default, as HasKey still says true.
//
// A file that is not valid JSON of that form is reported, moved aside to "<file>.corrupt" (so it can
// be looked at, not silently overwritten) and the preferences start empty. One that exists but
// cannot be read (an I/O error, no permission, not a regular file) is moved aside the same way to
// "<file>.unreadable": a failed read never leads the next write to erase what it holds. An earlier
// copy set aside is never replaced ("<file>.corrupt-2" and so on). If it cannot be moved, it stays
// where it is and nothing is saved over it this run. Values are never logged.
// Safe to call from any thread.
class PlayerPrefs {
public:
    // Uses `file` from now on, loading what it holds. Without a call the preferences live in
    // DefaultPath() and follow the data directory when it is changed.
    static void Open(const std::filesystem::path& file);
    // persistentDataPath()/PlayerPrefs.json.
    static std::filesystem::path DefaultPath();
    // The file in use (opening the default one if none is open yet).
    static std::filesystem::path path();

    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static void SetString(std::string_view key, std::string_view value);
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetInt(std::string_view key, int value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // Writes the file now (every change already does); false when it could not be written.
    static bool Save();
    // Forgets the open file and its values; the next use opens the default file again.
    static void Close();
};
