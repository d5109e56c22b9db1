#pragma once

#include <string>
#include <vector>

// One text block of a language: the texts of one panel or pop-up, in the order of its bound widgets.
struct PanelData {
    std::string panelName;  // a label for people editing the file
    int panelID = 0;        // the LanguageEnum value of the block
    std::vector<std::string> panelDataList;

    template <class V>
    void Fields(V& v) {
        v("panelName", panelName);
        v("panelID", panelID);
        v("panelDataList", panelDataList);
    }
};
