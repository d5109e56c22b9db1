#pragma once

#include <filesystem>

// Where a program finds the files it ships with (fonts, pictures): $FIXLANE_ASSET_DIR when set and
// not empty; else the folder installed with the program, found from the program's own location
// (<prefix>/bin/fixlane reads <prefix>/share/fixlane/assets), when it is there; else `builtIn`, the
// source tree's assets of a build that was never installed. The installed folder wins over the
// built-in one, so a copy moved elsewhere keeps working without a variable.
std::filesystem::path AssetDirectory(const std::filesystem::path& builtIn);

// The installed folder for a program at `program` (a path to the executable), whether or not it
// exists.
std::filesystem::path InstalledAssetDirectory(const std::filesystem::path& program);
