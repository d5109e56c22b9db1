#include "formats/ModelSourceData.h"

#include <string>
#include <vector>

#include "codec/Json.h"
#include "core/Debug.h"
#include "storage/FileSystem.h"

std::optional<ModelSourceData> ModelSourceData::Parse(std::string_view text, std::string* error) {
    std::string reason;
    auto parsed = JsonUtility::Parse(text, &reason);
    if (!parsed) {
        // The parser quotes the input around the fault; module texts are content, but keep the
        // message to the position so log lines stay short.
        if (error) *error = JsonUtility::WithoutInputText(reason);
        return std::nullopt;
    }
    if (!parsed->is_object()) {
        if (error) *error = "the module data file is not a JSON object";
        return std::nullopt;
    }
    if (auto list = parsed->find("languageList"); list != parsed->end() && !list->is_array()) {
        if (error) *error = std::string("languageList is not a list but ") + list->type_name();
        return std::nullopt;
    }
    // One value of the wrong type costs only that value: it reads as absent, with a line naming it.
    std::vector<std::string> warnings;
    auto data = JsonUtility::FromJsonValueTolerant<ModelSourceData>(*parsed, warnings, &reason);
    for (const std::string& warning : warnings) Debug::Log("Module data: " + warning);
    if (!data && error) *error = reason;
    return data;
}

std::optional<ModelSourceData> ModelSourceData::ReadFile(const std::string& path, std::string* error) {
    auto bytes = FileSystem::ReadAllBytes(path, error, kMaxFileBytes);
    if (!bytes) return std::nullopt;
    return Parse(*bytes, error);
}
