#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/Texture.h"
#include "formats/Prouduct_ToolData.h"
#include "formats/ToolsName.h"

// The tools panel's scene data: a picture and a name per tool, and the tools table (which tools
// each tool group needs, in display order).
//
// The pictures are kept with the app's assets as "tools/<ToolsName>.png", drawn by
// fixlane-scene-pictures; one that is missing or does not decode is none, with an error line.
class ToolPictures {
public:
    static std::shared_ptr<Sprite> Picture(ToolsName tool);
    static std::string_view DisplayName(ToolsName tool);
    static std::vector<Prouduct_ToolData> ToolsTable();
};
