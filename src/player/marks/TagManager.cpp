/*
 * Finds marker templates by kind, then size, and returns the stored template itself, not a copy. A
 * disabled marker type gives null silently, while a failed lookup is also logged.
 */
#include "player/marks/TagManager.h"

#include <string>

#include "core/Debug.h"

GameObject* TagManager::GenerateTag(StepType kind, TagType size) {
    if (!isTagGeneationEnable) return nullptr;
    for (const TagHandlerData& handler : tagHandlerDataSet) {
        if (handler.ContentTag != kind) continue;
        for (const TagTypeData& entry : handler.tagTypeList) {
            if (entry.tagType != size) continue;
            if (GameObject* prefab = entry.tagPrefab.get()) return prefab;
            // The first match settles the search: a later duplicate of this size is not tried,
            // even when this template is gone.
            break;
        }
        break;
    }
    LogMissing(false, kind, size);
    return nullptr;
}

GameObject* TagManager::GenerateFlag(StepType kind, TagType size) {
    if (!isFlagGeneationEnable) return nullptr;
    for (const FlagHandlerData& handler : flagHandlerDataSet) {
        if (handler.contentTag != kind) continue;
        for (const FlagTypeData& entry : handler.flagTypeList) {
            if (entry.tagType != size) continue;
            if (GameObject* prefab = entry.flagPrefab.get()) return prefab;
            break;
        }
        break;
    }
    LogMissing(true, kind, size);
    return nullptr;
}

void TagManager::LogMissing(bool flag, StepType kind, TagType size) {
    // insert reports false for a combination already held. The flag is part of the key, so a
    // missing tag does not silence a missing flag.
    if (!loggedMissing_.insert({flag, kind, size}).second) return;
    Debug::Log(std::string("No ") + (flag ? "flag" : "tag") + " template for " + std::string(EnumName(kind)) +
               " in size " + std::string(EnumName(size)) + "; no marker is shown");
}
