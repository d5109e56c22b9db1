/*
 * Resolves sequence names to records through an index of list positions.
 */
#include "player/data/SequenceDataSource.h"

SequenceData* SequenceDataSource::GetSequenceData(std::string_view name) {
    auto it = sequenceListDict.find(name);
    // The bound covers a list that shrank after BuildIndex: a stale position yields null instead
    // of a read past the end.
    if (it == sequenceListDict.end() || it->second >= sequenceList.size()) return nullptr;
    return &sequenceList[it->second];
}

void SequenceDataSource::BuildIndex() {
    sequenceListDict.clear();
    duplicateNames.clear();
    for (std::size_t i = 0; i < sequenceList.size(); ++i) {
        std::string name(EnumName(sequenceList[i].sequenceName));
        if (!sequenceListDict.emplace(name, i).second) duplicateNames.push_back(name);
    }
}
