#pragma once

// The real main scene against the real content service over the packed samples, walked from the
// home panel into the catalogue. A test may rewrite the served catalogue (a variant of the
// samples) before it starts the app.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kit/ConstantVariable.h"
#include "storage/PlayerPrefs.h"
#include "support/MainSceneEnv.h"

namespace cataloguetest {

using nlohmann::json;
using namespace scenetest;

inline const std::string kCanvas = "MainScene/Canvas/";
inline std::string PanelPath(MainPanelEnum panel) {
    return kCanvas + MainPanelName(panel);
}

class CatalogueScene : public ::testing::Test {
public:
    void SetUp() override {
        service = std::make_unique<testsupport::ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->error();
        NewRun();
    }
    void TearDown() override {
        run.reset();
        service.reset();
    }
    // A fresh app (data directory, preferences) against the same service; the terms are accepted.
    void NewRun() {
        run.reset();
        run = std::make_unique<AppRun>();
        PointSettingsAt(service->BaseUrl());
        PlayerPrefs::SetString(ConstantVariable::TermsConditionViewedStatus, "Done");
    }
    // The served catalogue, as JSON, to edit.
    json Catalogue() const { return json::parse(testsupport::ReadFile(service->root() / kCatalogueFile)); }
    void Serve(const json& catalogue) const { Replace(service->root() / kCatalogueFile, catalogue.dump()); }

    // Starts the app and waits for the home panel.
    void StartHome() {
        ASSERT_NE(run->Start(), nullptr);
        ASSERT_TRUE(run->RunUntil([] { return PanelShown(MainPanelEnum::HomeScreenPanel); }))
            << "service log:\n"
            << service->Log();
    }
    // Home, then "Choose a Product".
    void StartAtProducts() {
        StartHome();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(driver().Click(PanelPath(MainPanelEnum::HomeScreenPanel) + "/Body/ChooseSystem_But"));
        ASSERT_TRUE(PanelShown(MainPanelEnum::ProductPanel));
    }
    Driver& driver() { return run->driver(); }
    void Click(const std::string& path) {
        DriverResult r = driver().Click(path);
        ASSERT_TRUE(r) << r.message;
    }
    std::string TextAt(const std::string& path) {
        DriverText t = driver().GetText(path);
        EXPECT_TRUE(t) << t.message;
        return t.text;
    }

    // Requests the service has logged for a path (its access log lists "GET <path> <status> ...").
    int ServedRequests(std::string_view path) const {
        const std::string log = service->Log();
        const std::string needle = "GET " + std::string(path) + " ";
        int n = 0;
        for (std::size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
        return n;
    }

    std::unique_ptr<testsupport::ServiceFixture> service;
    std::unique_ptr<AppRun> run;
};

// Paths of the catalogue panels' widgets.
inline std::string ProductTile(int i) {
    return PanelPath(MainPanelEnum::ProductPanel) + "/Body/ProductScroll/Viewport/Content/ProductTile_" +
           std::to_string(i);
}
inline std::string ChoiceTile(MainPanelEnum panel, int i) {
    return PanelPath(panel) + "/Body/Split/TileScroll/Viewport/Content/" +
           (panel == MainPanelEnum::ProductFactorPanel ? "FactorTile_" : "CategoryTile_") + std::to_string(i);
}
inline std::string ChoiceProceed(MainPanelEnum panel) {
    return PanelPath(panel) + "/Body/ProceedBut";
}

}  // namespace cataloguetest
