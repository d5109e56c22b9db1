#include "formats/ModelSourceData.h"

#include <string>
#include <vector>

#include "codec/Json.h"
#include "core/Debug.h"
#include "core/Result.h"
#include "storage/FileSystem.h"

Result<ModelSourceData> ModelSourceData::Parse(std::string_view text) {
    const auto shape = [](const JsonTopLevel& top) -> Result<void> {
        if (top.document != JsonKind::Object) return Fail("the module data file is not a JSON object");
        const JsonKind list = top.Member("languageList");
        if (list != JsonKind::Absent && list != JsonKind::Array)
            return Fail(std::string("languageList is not a list but ") + json_detail::KindName(list));
        return Result<void>::Ok();
    };
    // One value of the wrong type costs only that value: it reads as absent, with a line naming it.
    std::string reason;
    std::vector<std::string> warnings;
    auto data = JsonUtility::FromJsonTolerant<ModelSourceData>(text, warnings, &reason, shape);
    for (const std::string& warning : warnings) Debug::Log("Module data: " + warning);
    // The parser quotes the input around a fault; module texts are content, but keep the message
    // to the position so log lines stay short.
    if (!data) return Fail(JsonUtility::WithoutInputText(reason));
    return std::move(*data);
}

Result<ModelSourceData> ModelSourceData::ReadFile(const std::string& path) {
    std::string reason;
    auto bytes = FileSystem::ReadAllBytes(path, &reason, kMaxFileBytes);
    if (!bytes) return Fail(reason);
    return Parse(*bytes);
}
