// The layout check of the real `fixlane` program, headless, against the real content service:
// every panel of the main scene and of a downloaded model's procedure, in every language of the
// language file and both orientations, fits (nothing reported); and over content with names far
// longer than the samples' and one word too long for any line, the names still fit their tiles
// and the long word is reported, in the language and the orientations it was seen in.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/HeadlessRun.h"
#include "support/ServiceFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

struct CheckRun {
    int status = 0;
    std::string output;
};

CheckRun CheckLayout(const testsupport::ServiceFixture& service, const TempDir& work) {
    WriteFile(work / "settings.json", e2e::SettingsFor(service));
    fs::create_directories(work / "shots");
    CheckRun r;
    r.status = testsupport::Run(
        {(testsupport::BinaryDir() / "src/desktop/fixlane").string(), "--headless", "--check-layout",
         "--manual-clock", "--screenshot-dir", (work / "shots").string(), "--data-dir",
         (work / "data").string(), "--settings", (work / "settings.json").string()},
        &r.output);
    e2e::KeepScreenshots(work.path());
    return r;
}

// The report's problem lines ("PATH" (VIEW) what).
std::vector<std::string> Problems(const std::string& output) {
    std::vector<std::string> out;
    for (std::size_t at = 0, nl; (nl = output.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = output.substr(at, nl - at);
        if (line.rfind("\"", 0) == 0 && line.find("\" (") != std::string::npos) out.push_back(line);
    }
    return out;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(LayoutCheckWalk, EveryPanelInEveryLanguageAndBothOrientationsFits) {
    testsupport::ServiceFixture service;
    ASSERT_TRUE(service.ok()) << service.error();
    TempDir work;
    CheckRun r = CheckLayout(service, work);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Problems(r.output), std::vector<std::string>{}) << Lines(Problems(r.output));
    EXPECT_NE(r.output.find("0 layout problems in "), std::string::npos) << r.output;
    // Each checked view is photographed: every language in both orientations was seen, the
    // procedure's step screen too.
    std::vector<std::string> shots;
    for (const auto& e : fs::directory_iterator(work / "shots"))
        shots.push_back(e.path().filename().string());
    for (const char* seen : {"HomeScreenPanel-English-portrait", "HomeScreenPanel-English-landscape",
                             "HamburgerMenuPanel-Deutsch-landscape", "FAQPanel-Deutsch-landscape",
                             "MenuBarPanel-Español-portrait", "ProductCategoryPanel-Español-landscape",
                             "SequenceContentPanel-Español-landscape", "RateUsPanel-Deutsch-portrait"}) {
        SCOPED_TRACE(seen);
        EXPECT_TRUE(std::any_of(shots.begin(), shots.end(),
                                [&](const std::string& s) { return s.find(seen) != std::string::npos; }));
    }
}

TEST(LayoutCheckWalk, LongNamesFitTheirTilesAndAWordTooLongForItsLineIsReported) {
    TempDir source;
    fs::copy(testsupport::SourceDir() / "samples", source.path(), fs::copy_options::recursive);
    // A product name of 320 characters, a model name of 80 and a model note of 120.
    std::string longName;
    while (longName.size() < 320) longName += "Ardrel Desktop Professional ";
    longName.resize(320);
    auto catalogue = nlohmann::json::parse(ReadFile(source / "catalogue.json"));
    auto& product = catalogue["ProductList"][0];
    product["ProductDisplayName"] = longName;
    auto& model = product["FactorList"][0]["ModelList"][0];
    model["ModelDisplayName"] = longName.substr(0, 80);
    model["AdditionalTxt"] = longName.substr(0, 120);
    WriteFile(source / "catalogue.json", catalogue.dump(2));
    // In German, the home panel's question ends in a word of 80 letters.
    const std::string word =
        "Donaudampfschifffahrtselektrizitaetenhauptbetriebswerkbauunterbeamtengesellschaft";
    auto language = nlohmann::json::parse(ReadFile(source / "language.json"));
    for (auto& l : language["languageList"])
        if (l["languageName"] == "Deutsch")
            for (auto& block : l["panelList"])
                if (block["panelName"] == "HomePanel")
                    block["panelDataList"][1] = "Was reparieren Sie heute: " + word;
    WriteFile(source / "language.json", language.dump(2));

    testsupport::ServiceFixture::Options options;
    options.source = source.path();
    testsupport::ServiceFixture service(options);
    ASSERT_TRUE(service.ok()) << service.error();
    TempDir work;
    CheckRun r = CheckLayout(service, work);
    EXPECT_EQ(r.status, 1) << r.output;
    const std::vector<std::string> problems = Problems(r.output);
    ASSERT_FALSE(problems.empty()) << r.output;
    bool portrait = false, landscape = false;
    for (const auto& p : problems) {
        SCOPED_TRACE(p);
        // Only the long word, and only where German is shown.
        EXPECT_NE(p.find("\"MainScene/Canvas/HomeScreenPanel/"), std::string::npos);
        EXPECT_NE(p.find("breaks a word inside: "), std::string::npos);
        portrait = portrait || p.find(" (Deutsch, portrait) ") != std::string::npos;
        landscape = landscape || p.find(" (Deutsch, landscape) ") != std::string::npos;
    }
    EXPECT_TRUE(portrait) << r.output;
    EXPECT_TRUE(landscape) << r.output;
    EXPECT_EQ(r.output.find("incomplete"), std::string::npos) << r.output;
}

}  // namespace
