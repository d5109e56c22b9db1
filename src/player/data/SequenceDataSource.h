#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "player/data/SequenceData.h"

// The module scene's sequences, keyed by the member name of each record's sequenceName.
//
// The index is built when the component is created (Awake) and holds positions in sequenceList, so
// code that changes the list calls BuildIndex again. A name listed twice cannot be keyed: the first
// record keeps the key and `duplicateNames` lists the others, so whoever opens the model can refuse
// it.
class SequenceDataSource : public Behaviour {
    FX_COMPONENT(SequenceDataSource)
public:
    std::vector<SequenceData> sequenceList;
    std::map<std::string, std::size_t, std::less<>> sequenceListDict;
    std::vector<std::string> duplicateNames;

    // The record keyed `name`, or none.
    SequenceData* GetSequenceData(std::string_view name);
    // Rebuilds the index (after the list was changed by code).
    void BuildIndex();

    template <class V>
    void Fields(V& v) {
        v("sequenceList", sequenceList);
    }

protected:
    void Awake() override { BuildIndex(); }
};
