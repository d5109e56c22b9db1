#pragma once

#include <string>
#include <vector>

#include "formats/PanelData.h"

// One language of the language file.
struct LanguageData {
    std::string languageName;  // as listed on the language panel
    int languageId = 0;        // 0 is the default language
    std::vector<PanelData> panelList;

    template <class V>
    void Fields(V& v) {
        v("languageName", languageName);
        v("languageId", languageId);
        v("panelList", panelList);
    }
};
