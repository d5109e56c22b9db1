#pragma once

// Small pieces shared by the package store and download tests: a loadable content bundle and an
// engine with the managers the store talks to.

#include <filesystem>
#include <memory>
#include <string>

#include "app/AppManager.h"
#include "catalogue/JsonManager.h"
#include "codec/Zip.h"
#include "content/AssertBundleLoad.h"
#include "content/AssertBundleManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "storage/FileSystem.h"
#include "support/AppClassState.h"
#include "support/TestSupport.h"

namespace contenttest {

// The smallest module scene the player opens: one object with both data sources, empty.
inline constexpr const char* kModuleScene =
    R"({"objects":[{"name":"ModuleRoot","components":[{"type":"SequenceDataSource"},{"type":"ProcedureDataSource"}]}]})";

// A content bundle holding one module scene, `sceneName`.
inline std::string MinimalBundle(const std::string& sceneName = "Module") {
    ZipWriter zip;
    zip.Add("manifest.json", R"({"name":")" + sceneName + R"(","scenes":["scenes/)" + sceneName +
                                 R"(.scene.json"],"assets":[]})");
    zip.Add("scenes/" + sceneName + ".scene.json", kModuleScene);
    return zip.Finish().value();
}

// A manual-clock engine over a fresh data directory, with the catalogue manager, the package
// store, its loader and the application manager in one scene.
class StoreEnv {
public:
    StoreEnv() {
        testsupport::ResetAppClassState();
        FileSystem::SetPersistentDataPath(dir.path() / "data");
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        Scene& scene = engine->CreateScene("Managers");
        json = GameObject::Create("JsonManager", scene)->AddComponent<JsonManager>();
        store = GameObject::Create("AssertBundleManager", scene)->AddComponent<AssertBundleManager>();
        loader = GameObject::Create("AssertBundleLoad", scene)->AddComponent<AssertBundleLoad>();
        app = GameObject::Create("AppManager", scene)->AddComponent<AppManager>();
    }
    ~StoreEnv() {
        engine.reset();
        testsupport::ResetAppClassState();
    }
    StoreEnv(const StoreEnv&) = delete;
    StoreEnv& operator=(const StoreEnv&) = delete;

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Step(1.0 / 60.0);
    }

    testsupport::TempDir dir;
    std::unique_ptr<Engine> engine;
    JsonManager* json = nullptr;
    AssertBundleManager* store = nullptr;
    AssertBundleLoad* loader = nullptr;
    AppManager* app = nullptr;
};

}  // namespace contenttest
