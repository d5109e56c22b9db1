#pragma once

#include <string>
#include <vector>

#include "formats/ProductTools_enum.h"
#include "formats/ToolsName.h"

// One row of the tools table: the tools of one tool group, in display order.
struct Prouduct_ToolData {
    std::string productName;  // a label for the content team
    ProductTools_enum productType = ProductTools_enum::Ardrel_D;
    int productIndex = 0;
    std::vector<ToolsName> toolNameList;

    template <class V>
    void Fields(V& v) {
        v("productName", productName);
        v("productType", productType);
        v("productIndex", productIndex);
        v("toolNameList", toolNameList);
    }
};
