#include "player/ModelSourceData.h"

#include "codec/Json.h"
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
    auto data = JsonUtility::FromJsonValue<ModelSourceData>(*parsed, &reason);
    if (!data && error) *error = reason;
    return data;
}

std::optional<ModelSourceData> ModelSourceData::ReadFile(const std::string& path, std::string* error) {
    auto bytes = FileSystem::ReadAllBytes(path, error, kMaxFileBytes);
    if (!bytes) return std::nullopt;
    return Parse(*bytes, error);
}
