// A whole content bundle: the container, its manifest, and every scene it lists, built as the
// player builds them.
#include "FuzzSupport.h"
#include "ModuleSceneRegistry.h"
#include "engine/AssetBundle.h"
#include "engine/Engine.h"
#include "engine/Scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    std::string error;
    std::unique_ptr<AssetBundle> bundle = AssetBundle::LoadFromMemory(
        std::string(fuzzing::AsText(data, size)), &error, &fuzzing::ModuleSceneRegistry());
    if (!bundle) {
        if (error.empty()) fuzzing::Violated("refused without a reason");
        return 0;
    }
    Engine engine(std::make_unique<ManualClock>());
    for (const std::string& name : bundle->GetAllSceneNames()) {
        Scene& scene = engine.CreateScene("Fuzz " + name);
        bundle->TryBuildScene(name, scene, &error);
    }
    engine.Step(1.0 / 60.0);
    bundle->Unload(true);
    return 0;
}
