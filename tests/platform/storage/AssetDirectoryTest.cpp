/*
 * Checks how the asset folder is found. An installed program's folder comes from its own path, by
 * dropping the file name and its bin folder and adding share/fixlane/assets. AssetDirectory
 * prefers the environment variable and otherwise ends at the folder passed in.
 */
#include "storage/AssetDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(AssetDirectory, InstalledAssetsLieUnderTheProgramsPrefix) {
    struct Case {
        const char* program;
        const char* assets;
    } cases[] = {
        {"/usr/bin/fixlane", "/usr/share/fixlane/assets"},
        {"/opt/fixlane/bin/fixlane", "/opt/fixlane/share/fixlane/assets"},
        {"/tmp/x/root/usr/bin/fixlane", "/tmp/x/root/usr/share/fixlane/assets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(InstalledAssetDirectory(c.program), c.assets);
    }
}

TEST(AssetDirectory, TheVariableWinsThenTheBuiltInFolderOfABuildThatWasNotInstalled) {
    const char* old = std::getenv("FIXLANE_ASSET_DIR");
    // Copied before the first setenv, which may invalidate the text getenv returned. After that,
    // the old pointer only tells whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("FIXLANE_ASSET_DIR", "/somewhere/assets", 1);
    EXPECT_EQ(AssetDirectory("/built/in"), "/somewhere/assets");
    // Empty counts as unset; this test program was never installed, so nothing lies beside it.
    ::setenv("FIXLANE_ASSET_DIR", "", 1);
    EXPECT_EQ(AssetDirectory("/built/in"), "/built/in");
    ::unsetenv("FIXLANE_ASSET_DIR");
    EXPECT_EQ(AssetDirectory("/built/in"), "/built/in");
    if (old) ::setenv("FIXLANE_ASSET_DIR", saved.c_str(), 1);
}

}  // namespace
