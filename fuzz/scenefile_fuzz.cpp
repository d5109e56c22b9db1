// A module scene file from a content bundle, built into a scene with the component types the app
// registers for module scenes. A refused file must leave the scene empty.
#include "FuzzSupport.h"
#include "ModuleSceneRegistry.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/SceneFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.CreateScene("Fuzz");
    std::string error;
    bool built =
        SceneFile::Build(fuzzing::AsText(data, size), scene, fuzzing::ModuleSceneRegistry(), nullptr, &error);
    if (!built && scene.rootCount() != 0) fuzzing::Violated("a refused file created objects");
    engine.Step(1.0 / 60.0);
    return 0;
}
