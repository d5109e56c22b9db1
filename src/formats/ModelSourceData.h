#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"
#include "formats/LanguageSelectionData.h"

// The module data file of a content package: per language, the texts and clip names of every
// sequence and step, and the procedures with the order of their sequences and their options.
//
// Keys are matched exactly (their spelling is the published file format's). A missing key reads as
// empty text, 0, false or an empty list; keys the records do not declare are accepted and ignored.
// A value of the wrong type reads as absent (a list element as its default, so positions hold) with
// one log line naming its path; text that is not JSON, not an object, or whose languageList is not
// a list refuses the whole file.
struct ModelSourceData {
    std::string modelName;  // not read by the player
    std::vector<LanguageSelectionData> languageList;

    // Bigger module data files are refused unread: the largest real ones are a few MiB.
    static constexpr std::uint64_t kMaxFileBytes = 64ull << 20;

    template <class V>
    void Fields(V& v) {
        v("modelName", modelName);
        v("languageList", languageList);
    }

    // The file's text as records, or why it is not a module data file.
    static Result<ModelSourceData> Parse(std::string_view text);
    // The file at `path` read whole and parsed, or why not: it is missing, too big, unreadable or
    // not a module data file.
    static Result<ModelSourceData> ReadFile(const std::string& path);
};
