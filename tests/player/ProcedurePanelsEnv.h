#pragma once

// The procedure scene as the app builds it, on a manual clock, with a module scene whose data
// sources the test fills directly, the managers the panels read (catalogue, package store,
// application manager) and a Driver: for tests of the procedure panels and their switcher.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AppManager.h"
#include "catalogue/JsonManager.h"
#include "content/AssertBundleManager.h"
#include "device/Device.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "player/data/ProcedureDataSource.h"
#include "player/data/SequenceDataSource.h"
#include "player/flow/ControlFlowManager.h"
#include "player/panels/PanelManager.h"
#include "player/panels/UIManager.h"
#include "player/scene/BundleUISceneBuilder.h"
#include "player/scene/PlayerComponents.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "support/AppClassState.h"
#include "support/TestSupport.h"
#include "ui/Driver.h"

// Clicks through the fixture's driver, failing with what the driver found instead.
#define ASSERT_CLICK(path)                            \
    do {                                              \
        DriverResult clicked_ = driver->Click(path);  \
        ASSERT_TRUE(clicked_.ok) << clicked_.message; \
    } while (0)

namespace paneltest {

inline const std::string kCanvas = "BundleUIScene/Canvas/";
inline const std::string kLandscape = "BundleUIScene/LandscapeCanvas/";

inline std::string PanelPath(PanelNameEnum id) {
    return (PanelManager::IsLandscapePanel(id) ? kLandscape : kCanvas) + std::string(EnumName(id));
}

class ProcedureScene : public ::testing::Test {
protected:
    ProcedureScene() {
        testsupport::ResetAppClassState();
        FileSystem::SetPersistentDataPath(dir.path());
        PlayerPrefs::Open(dir.path() / "PlayerPrefs.json");
        Screen::SetOrientation(ScreenOrientation::Portrait);
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        Scene& managers = engine->CreateScene("Managers");
        engine->BeginBatch();
        app = GameObject::Create("AppManager", managers)->AddComponent<AppManager>();
        // No start-up: these tests fetch nothing.
        app->SetEnabled(false);
        catalogue = GameObject::Create("JsonManager", managers)->AddComponent<JsonManager>();
        store = GameObject::Create("AssertBundleManager", managers)->AddComponent<AssertBundleManager>();
        Scene& module = engine->CreateScene("ModuleA");
        GameObject* data = GameObject::Create("Data", module);
        procedures = data->AddComponent<ProcedureDataSource>();
        sequences = data->AddComponent<SequenceDataSource>();
        Scene& bundle = engine->CreateScene("BundleUIScene");
        BuildBundleUIScene(bundle);
        engine->EndBatch();
        pm = PanelManager::Instance.get();
        ui = UIManager::Instance.get();
        player = ControlFlowManager::Instance.get();
        player->procedureSource = procedures;
        player->sequenceSource = sequences;
        driver = std::make_unique<Driver>(*engine);
        engine->Step();
        loadingShownAtOpen = pm->loadingScreen->activeInHierarchy();
        // As the opening does once the module scene is in place.
        pm->ShowLoadingScreen(false);
    }
    ~ProcedureScene() override {
        driver.reset();
        engine.reset();
        testsupport::ResetAppClassState();
        PlayerPrefs::Close();
        Screen::SetOrientation(ScreenOrientation::Portrait);
    }

    // Gives the module scene `names.size()` procedures, named so.
    void SetProcedures(const std::vector<std::string>& names) {
        procedures->procedureList.clear();
        for (const std::string& n : names) {
            ProcedureData p;
            p.procedureNameVal = n;
            p.procedureUIText = n + " replacement";
            procedures->procedureList.push_back(p);
        }
    }
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) engine->Step(1.0 / 60.0);
    }
    // Switches, then lets the frame end so the canvas of the new orientation is shown.
    void SwitchTo(PanelNameEnum id) {
        pm->SwitchPanels(id);
        Frames();
    }
    bool Shown(PanelNameEnum id) const { return driver->IsShown(PanelPath(id)); }
    // The panels whose objects are shown, by name.
    std::vector<std::string> ShownPanels() const {
        std::vector<std::string> names;
        for (int i = 0; i < kPanelNameCount; ++i)
            if (pm->panelList[i]->activeInHierarchy())
                names.emplace_back(EnumName(static_cast<PanelNameEnum>(i)));
        return names;
    }
    bool Portrait() const { return Screen::orientation() == ScreenOrientation::Portrait; }

    testsupport::TempDir dir;
    bool loadingShownAtOpen = false;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Driver> driver;
    AppManager* app = nullptr;
    JsonManager* catalogue = nullptr;
    AssertBundleManager* store = nullptr;
    ProcedureDataSource* procedures = nullptr;
    SequenceDataSource* sequences = nullptr;
    PanelManager* pm = nullptr;
    UIManager* ui = nullptr;
    ControlFlowManager* player = nullptr;
};

}  // namespace paneltest
