#pragma once

// Shared pieces of the fuzz harnesses: quiet logs, splitting one input into several, and a
// scratch folder that must be left as it was found.

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/Debug.h"

namespace fuzzing {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Fails the run with a message: a property of the reader does not hold for this input.
[[noreturn]] inline void Violated(const std::string& what) {
    std::fprintf(stderr, "fuzz property violated: %s\n", what.c_str());
    std::abort();
}

// Splits the input at the first occurrences of `separator`, into at most `parts` pieces (the last
// takes the rest). Lets one input drive a reader with several arguments.
inline std::vector<std::string_view> Split(std::string_view input, std::size_t parts, char separator = '\n') {
    std::vector<std::string_view> out;
    while (out.size() + 1 < parts) {
        std::size_t at = input.find(separator);
        if (at == std::string_view::npos) break;
        out.push_back(input.substr(0, at));
        input.remove_prefix(at + 1);
    }
    out.push_back(input);
    while (out.size() < parts) out.emplace_back();
    return out;
}

// The readers log what they refuse; millions of runs of that only slow the fuzzer down.
inline void QuietLogs() {
    static bool done = [] {
        Debug::SetSink([](Debug::Kind, std::string_view) {});
        return true;
    }();
    (void)done;
}

// A folder of this process's own under the temp dir, emptied before each use.
inline std::filesystem::path Scratch(const char* name) {
    static const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("fixlane-fuzz-" + std::to_string(::getpid()));
    std::filesystem::path dir = base / name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// Every path below `dir`, relative to it.
inline std::vector<std::string> Listing(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        out.push_back(std::filesystem::relative(it->path(), dir, ec).string());
    return out;
}

}  // namespace fuzzing
