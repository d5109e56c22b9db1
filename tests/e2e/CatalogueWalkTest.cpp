// A technician's first walk through the catalogue: the real `fixlane` program, headless, driven by
// a script from the home panel through a product with form factors to a model's service-tag
// entry, against the real content service over the packed samples, with a screenshot of each
// panel on the way.
#include <gtest/gtest.h>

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

class CatalogueWalk : public ::testing::Test {
protected:
    testsupport::ServiceFixture service;
    TempDir work;

    void SetUp() override {
        ASSERT_TRUE(service.ok()) << service.error();
        WriteFile(work / "settings.json", e2e::SettingsFor(service));
        fs::create_directories(work / "shots");
    }

    int RunScript(const std::string& script, std::string* output) {
        WriteFile(work / "walk.script", script);
        return testsupport::Run(e2e::HeadlessArgv(work.path(), work / "walk.script"), output);
    }
    e2e::Colours Count(const std::string& file) { return e2e::CountColours(work / "shots" / file); }
};

TEST_F(CatalogueWalk, FromHomeThroughAFormFactorToAModelsServiceTagEntry) {
    // Paths start at the main scene's canvas ("C/" below).
    std::string script = R"(wait shown C/WelcomePanel 30
click C/WelcomePanel/Body/TermsAndConditionBut
click C/TermsAndConditionsPanel/Body/Iagree
wait shown C/HomeScreenPanel 5
click C/HomeScreenPanel/Body/ChooseSystem_But
wait shown C/ProductPanel 5
expect shown C/ProductPanel/Body/ProductScroll/Viewport/Content/ProductTile_3/commingSoonTxtObj
screenshot 1-products.png
click C/ProductPanel/Body/ProductScroll/Viewport/Content/ProductTile_0/productBut
wait shown C/ProductFactorPanel 5
expect text C/ProductFactorPanel/Body/Split/Details/productNameTxt "Ardrel Desktop"
screenshot 2-factors.png
click C/ProductFactorPanel/Body/Split/TileScroll/Viewport/Content/FactorTile_0
expect text C/ProductFactorPanel/Body/Split/Details/factorNameTxt TOWER
screenshot 3-factor-chosen.png
click C/ProductFactorPanel/Body/ProceedBut
wait shown C/ModelSelectionPanel 5
expect text C/ModelSelectionPanel/Body/seriesTxt "Ardrel Desktop Series"
click C/ModelSelectionPanel/Body/ModelScroll/Viewport/Content/ModelTile_0
seconds 1
screenshot 4-models.png
orientation landscape
frames 2
screenshot 5-models-landscape.png
orientation portrait
click C/ModelSelectionPanel/Body/ProceedBut
wait shown C/ServiceTagPanel 5
expect hidden C/ModelSelectionPanel
expect text C/ServiceTagPanel/Header/Title "Service Tag"
screenshot 6-service-tag.png
)";
    script = e2e::Expand(script, "C/", "MainScene/Canvas/");
    std::string out;
    int rc = RunScript(script, &out);
    ASSERT_EQ(rc, 0) << out;
    for (const char* shot : {"1-products.png", "2-factors.png", "3-factor-chosen.png", "4-models.png",
                             "5-models-landscape.png", "6-service-tag.png"}) {
        SCOPED_TRACE(shot);
        EXPECT_GT(Count(shot).primary, 540 * 40) << "the header bar draws in the primary colour";
    }
    EXPECT_GT(Count("3-factor-chosen.png").accent, 200) << "the chosen tile's frame";
    EXPECT_GT(Count("4-models.png").accent, 200) << "the chosen model's frame";
    // The model pictures came from the service and were kept.
    EXPECT_TRUE(fs::exists(work / "data/SupportFiles/ProductImage/Ardrel_AT3500.png"));
    EXPECT_NE(service.Log().find("GET /bucket/ProductImgage/Ardrel_AT3500.png 200"), std::string::npos);
}

}  // namespace
