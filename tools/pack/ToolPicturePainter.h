#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Draws the pictures of the tools panel, one per tool the app names (ToolsName): screwdrivers with
// a close-up of their tip, the thermal paste kit and the plastic scribe, on white, in the app's
// palette.
class ToolPicturePainter {
public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 360;

    // PNG bytes of the tool named `tool` (a ToolsName member); none, with `error`, for another name
    // or when the font cannot be read.
    static std::optional<std::string> Paint(std::string_view tool, std::string* error);

    // Writes every tool's picture as `assetDir`/tools/<name>.png. False, with `error`, when one
    // cannot be drawn or written.
    static bool WriteAll(const std::filesystem::path& assetDir, std::string* error);
};
