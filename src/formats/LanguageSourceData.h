#pragma once

#include <vector>

#include "formats/LanguageData.h"

// The language file: every language, in id order from 0 (the language panel's order).
struct LanguageSourceData {
    std::vector<LanguageData> languageList;

    template <class V>
    void Fields(V& v) {
        v("languageList", languageList);
    }
};
