#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "desktop/DesktopMain.h"
#include "storage/AssetDirectory.h"

int main(int argc, char** argv) {
    // Every reader of the app's assets (fonts, catalogue pictures) looks at FIXLANE_ASSET_DIR first;
    // resolving it once here, before any thread starts, lets an installed program find the assets
    // installed beside it, wherever it is run from.
    const std::string assets = AssetDirectory(FIXLANE_ASSET_DIR).string();
    ::setenv("FIXLANE_ASSET_DIR", assets.c_str(), 0);
    std::vector<std::string> args(argv + 1, argv + argc);
    return FixlaneMain(args, std::cout, std::cerr);
}
