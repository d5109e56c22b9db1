#pragma once

#include <string>
#include <vector>

// A model of the catalogue, or one type of a model (the same record serves both; of a type only the
// names and picture names are read). Field names are the catalogue file's keys.
struct ModelType {
    std::string ModelName;
    std::string ModelDisplayName;
    int ModelID = 0;
    bool IsActive = false;
    std::string ModelImageName;
    std::string ModelPositionImageName;
    std::string ModelToolsGroupName;
    bool IsTypeAvaiable = false;
    int typeIndex = 0;
    std::string AdditionalTxt;
    std::vector<ModelType> ModelTypeList;
    std::vector<int> languageAvailableIDList;

    template <class V>
    void Fields(V& v) {
        v("ModelName", ModelName);
        v("ModelDisplayName", ModelDisplayName);
        v("ModelID", ModelID);
        v("IsActive", IsActive);
        v("ModelImageName", ModelImageName);
        v("ModelPositionImageName", ModelPositionImageName);
        v("ModelToolsGroupName", ModelToolsGroupName);
        v("IsTypeAvaiable", IsTypeAvaiable);
        v("typeIndex", typeIndex);
        v("AdditionalTxt", AdditionalTxt);
        v("ModelTypeList", ModelTypeList);
        v("languageAvailableIDList", languageAvailableIDList);
    }
};
