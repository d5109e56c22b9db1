/*
 * Finds the asset folder by trying the environment, then a place relative to the running
 * executable, then the caller's fallback.
 */
#include "storage/AssetDirectory.h"

#include <cstdlib>
#include <system_error>

#ifndef FIXLANE_ASSETS_FROM_BINDIR
#define FIXLANE_ASSETS_FROM_BINDIR "../share/fixlane/assets"
#endif

namespace fs = std::filesystem;

fs::path InstalledAssetDirectory(const fs::path& program) {
    return (program.parent_path() / FIXLANE_ASSETS_FROM_BINDIR).lexically_normal();
}

fs::path AssetDirectory(const fs::path& builtIn) {
    if (const char* dir = std::getenv("FIXLANE_ASSET_DIR"); dir && *dir) return dir;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = InstalledAssetDirectory(self);
        // Tests for a file inside, so an empty folder does not win over `builtIn`.
        if (fs::is_regular_file(installed / "fonts.conf", ec)) return installed;
    }
    return builtIn;
}
