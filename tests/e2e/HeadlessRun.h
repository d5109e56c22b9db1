#pragma once

// Running the real `fixlane` program headless against a content service, for the end-to-end
// walks: its settings, its command line, the path shorthands of their scripts and a colour count
// of screenshots.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ImageConversion.h"
#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace e2e {

// The settings file's text with every host of the app pointed at `service`; with `analytics`
// the app's events go to the service's collector too (else they stay queued on the device).
inline std::string SettingsFor(const testsupport::ServiceFixture& service, bool analytics = false) {
    return R"({"storageBucketUrl": ")" + service.BucketUrl() + R"(", "tokenServiceUrl": ")" +
           service.TokenUrl() + R"(", "languageFileUrl": ")" + service.LanguageUrl() +
           R"(", "clipHostUrl": ")" + service.ClipsUrl() + R"(", "welcomeVideoUrl": ")" +
           service.WelcomeUrl() + R"(", "tokenSalt": ")" + service.salt() + R"(")" +
           (analytics ? R"(, "analyticsCollectorUrl": ")" + service.AnalyticsUrl() + R"(")" : "") + "}";
}

// The analytics events the service's collector has stored, oldest first, as its export command
// writes them (one JSON object per event).
inline std::vector<nlohmann::json> StoredEvents(const testsupport::ServiceFixture& service) {
    testsupport::TempDir out;
    std::string messages;
    const int rc = testsupport::Run(
        {(testsupport::BinaryDir() / "service/fixlane-content-service").string(), "export-analytics",
         "--root", service.root().string(), "--out", (out / "events.jsonl").string()},
        &messages);
    EXPECT_EQ(rc, 0) << messages;
    std::vector<nlohmann::json> events;
    const std::string text = testsupport::ReadFile(out / "events.jsonl");
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        auto event = nlohmann::json::parse(text.substr(at, nl - at), nullptr, false);
        if (event.is_discarded())
            ADD_FAILURE() << "not an event: " << text.substr(at, nl - at);
        else
            events.push_back(std::move(event));
    }
    return events;
}

// The names of `events`, in order.
inline std::vector<std::string> EventNames(const std::vector<nlohmann::json>& events) {
    std::vector<std::string> names;
    for (const auto& e : events) names.push_back(e.value("name", std::string()));
    return names;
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

// The script of a technician's first download of the CS 220 (a product without groupings): from
// the welcome panel through the terms, the catalogue and the service tag to the download pop-up's
// Yes; the finished download opens the model. Paths start at "C/", the main scene's canvas.
inline constexpr const char* kDownloadCs220 = R"(wait shown C/WelcomePanel 30
click C/WelcomePanel/Body/TermsAndConditionBut
click C/TermsAndConditionsPanel/Body/Iagree
wait shown C/HomeScreenPanel 5
click C/HomeScreenPanel/Body/ChooseSystem_But
wait shown C/ProductPanel 5
click C/ProductPanel/Body/ProductScroll/Viewport/Content/ProductTile_2/productBut
wait shown C/ModelSelectionPanel 5
click C/ModelSelectionPanel/Body/ModelScroll/Viewport/Content/ModelTile_0
click C/ModelSelectionPanel/Body/ProceedBut
wait shown C/ServiceTagPanel 5
type C/ServiceTagPanel/Body/TagBox/tagInputField abc1234
click C/ServiceTagPanel/Body/LookUPBut
wait shown C/ServiceTagPanel/DownloadPopUp 5
click C/ServiceTagPanel/DownloadPopUp/Card/Buttons/YesBut
)";

// Copies the screenshots of a walk (work/shots) to $FIXLANE_E2E_SHOTS/<suite>.<test> when that is
// set, so they can be looked at after the test's folder has gone.
inline void KeepScreenshots(const std::filesystem::path& work) {
    const char* keep = std::getenv("FIXLANE_E2E_SHOTS");
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!keep || !*keep || !test || !std::filesystem::exists(work / "shots")) return;
    const auto to = std::filesystem::path(keep) / (std::string(test->test_suite_name()) + "." + test->name());
    std::error_code ec;
    std::filesystem::create_directories(to, ec);
    std::filesystem::copy(
        work / "shots", to,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
}

// Pixels of a screenshot in the primary colour (headers, proceed buttons), in the accent colour and
// in white (cards, pop-ups), with the screenshot's size (540 x 960 in portrait, 960 x 540 in
// landscape).
struct Colours {
    long primary = 0, accent = 0, white = 0;
    int width = 0, height = 0;
    bool portrait() const { return width == 540 && height == 960; }
    bool landscape() const { return width == 960 && height == 540; }
};
inline Colours CountColours(const std::filesystem::path& png) {
    Colours c;
    auto tex = ImageConversion::Decode(testsupport::ReadFile(png));
    if (!tex) {
        ADD_FAILURE() << png << " is not a picture";
        return c;
    }
    c.width = tex->width();
    c.height = tex->height();
    const auto& px = tex->pixels();
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        if (px[i] == 0x0B && px[i + 1] == 0x6E && px[i + 2] == 0x79) ++c.primary;
        if (px[i] == 0xF2 && px[i + 1] == 0xA9 && px[i + 2] == 0x00) ++c.accent;
        if (px[i] == 0xFF && px[i + 1] == 0xFF && px[i + 2] == 0xFF) ++c.white;
    }
    return c;
}

}  // namespace e2e
