#pragma once

// Running the real `fixlane` program headless against a content service, for the end-to-end
// walks: its settings, its command line, the path shorthands of their scripts and a colour count
// of screenshots.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ImageConversion.h"
#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace e2e {

// The settings file's text with every host of the app pointed at `service`.
inline std::string SettingsFor(const testsupport::ServiceFixture& service) {
    return R"({"storageBucketUrl": ")" + service.BucketUrl() + R"(", "tokenServiceUrl": ")" +
           service.TokenUrl() + R"(", "languageFileUrl": ")" + service.LanguageUrl() +
           R"(", "clipHostUrl": ")" + service.ClipsUrl() + R"(", "welcomeVideoUrl": ")" +
           service.WelcomeUrl() + R"(", "tokenSalt": ")" + service.salt() + R"("})";
}

// The command line running `script` headless with screenshots, data and settings under `work`
// (work/shots, work/data, work/settings.json).
inline std::vector<std::string> HeadlessArgv(const std::filesystem::path& work,
                                             const std::filesystem::path& script) {
    return {(testsupport::BinaryDir() / "src/desktop/fixlane").string(),
            "--headless",
            "--script",
            script.string(),
            "--screenshot-dir",
            (work / "shots").string(),
            "--data-dir",
            (work / "data").string(),
            "--settings",
            (work / "settings.json").string()};
}

// Replaces every `shorthand` in a script by `path`; the walks write "C/" for the main scene's
// canvas, "B/" for the procedure scene's and "P/" for the progress panel's card.
inline std::string Expand(std::string script, std::string_view shorthand, std::string_view path) {
    for (std::size_t at = script.find(shorthand); at != std::string::npos;
         at = script.find(shorthand, at + path.size()))
        script.replace(at, shorthand.size(), path);
    return script;
}

// Pixels of a screenshot in the primary colour (headers, proceed buttons) and in the accent colour.
struct Colours {
    long primary = 0, accent = 0;
};
inline Colours CountColours(const std::filesystem::path& png) {
    Colours c;
    auto tex = ImageConversion::Decode(testsupport::ReadFile(png));
    if (!tex) {
        ADD_FAILURE() << png << " is not a picture";
        return c;
    }
    const auto& px = tex->pixels();
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        if (px[i] == 0x0B && px[i + 1] == 0x6E && px[i + 2] == 0x79) ++c.primary;
        if (px[i] == 0xF2 && px[i + 1] == 0xA9 && px[i + 2] == 0x00) ++c.accent;
    }
    return c;
}

}  // namespace e2e
