/*
 * Builds asset bundles in memory and checks what they load, refuse and release. StandardEntries
 * supplies the files of a valid bundle, With replaces or adds one of them, Zip packs the list and
 * the fixture's Load opens it. Opening a bundle also offers its scenes to the engine, so a scene
 * is reached either by name through SceneManager followed by an engine step, or directly with
 * TryBuildScene. The expected names and counts in the tests come from the manifest, scene and
 * meshes defined at the top, so the two must change together.
 */
#include <gtest/gtest.h>

#include "BundleTestContent.h"
#include "core/Debug.h"
#include "engine/AssetBundle.h"
#include "engine/Camera.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/ImageConversion.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"

using namespace bundletest;

namespace {

// A module-scene style behaviour pointing at other parts of its scene.
class Pointer : public Behaviour {
    FX_COMPONENT(Pointer)
public:
    Ref<MeshRenderer> renderer;
    Ref<GameObject> model;
    // The strings are the keys used under "fields" in the scene JSON, so a renamed key must be
    // renamed in kModuleScene and in the inline scenes below too.
    template <class V>
    void Fields(V& v) {
        v("renderer", renderer);
        v("model", model);
    }
};

using Entries = std::vector<std::pair<std::string, std::string>>;

// Two RGBA pixels, red then blue. With a single row, the order in which rows are stored can't
// affect the result.
std::string Png() {
    Texture2D tex(2, 1);
    tex.mutablePixels() = {255, 0, 0, 255, 0, 0, 255, 255};
    return ImageConversion::EncodeToPNG(tex);
}

// Scenes and assets are separate lists, so the asset count is five. Paths are relative to the
// bundle root and must match the entry names in StandardEntries.
const char* kManifest = R"({"name": "ModelA",
    "scenes": ["scenes/ModuleA.scene.json", "scenes/Extra.scene"],
    "assets": [{"path": "meshes/part.gltf", "kind": "mesh"}, {"path": "meshes/cube.glb", "kind": "mesh"},
               {"path": "textures/body.png", "kind": "texture"}, {"path": "materials/body.json", "kind": "material"},
               {"path": "meshes/part.bin", "kind": "data"}]})";

// Covers the ways a scene can name things: "#Quad" picks a mesh by name, a path without a suffix
// takes the file's first mesh, a material is either an asset path or an inline object, and "$ref"
// points to an "id" given to an object or a component. Cube is a child, which leaves three roots.
const char* kModuleScene = R"({"objects": [
    {"id": "model", "name": "Model", "components": [
        {"type": "MeshFilter", "fields": {"mesh": "meshes/part.gltf#Quad"}},
        {"type": "MeshRenderer", "id": "r1", "fields": {"materials": ["materials/body.json",
            {"shader": "PwhSoft/Glow", "floats": {"_OuterGlow": 1}}]}}],
     "children": [{"name": "Cube", "transform": {"position": [0, 1, 0]}, "components": [
        {"type": "MeshFilter", "fields": {"mesh": "meshes/cube.glb"}},
        {"type": "MeshRenderer", "fields": {"materials": ["materials/body.json"]}}]}]},
    {"name": "Pointer", "components": [
        {"type": "Pointer", "fields": {"renderer": {"$ref": "r1"}, "model": {"$ref": "model"}}}]},
    {"name": "Main Camera", "transform": {"position": [0, 0, -5]}, "components": [
        {"type": "Camera", "fields": {"fieldOfView": 40, "clearFlags": 2, "backgroundColor": [0, 0, 0]}}]}]})";

Entries StandardEntries() {
    // The glTF names its buffer as "part.bin", without a folder, while the entry is stored as
    // meshes/part.bin: the name is resolved beside the glTF file. cube.glb carries its buffer
    // inside itself.
    Gltf part = MakeGltf({{"Tri", {Triangle()}}, {"Quad", {Quad()}}}, "part.bin");
    // The manifest has to stay first, because the missing-manifest case removes it by erasing the
    // first entry.
    return {{"manifest.json", kManifest},
            {"scenes/ModuleA.scene.json", kModuleScene},
            {"scenes/Extra.scene", R"({"objects": [{"name": "ExtraRoot"}]})"},
            {"meshes/part.gltf", part.json},
            {"meshes/part.bin", part.bin},
            {"meshes/cube.glb", MakeGlb({{"Cube", {Quad(), Triangle()}}})},
            {"textures/body.png", Png()},
            {"materials/body.json",
             R"({"name": "Body", "shader": "Standard", "colors": {"_Color": [0.2, 0.4, 0.6, 1]},
                "floats": {"_Glossiness": 0.25}, "textures": {"_MainTex": "textures/body.png"}})"}};
}

// Takes the list by value, so the caller's entries stay as they were. A known name keeps its
// position and gets new bytes; an unknown one is appended. For example, replacing
// textures/body.png leaves the number of entries the same.
Entries With(Entries entries, const std::string& name, const std::string& bytes) {
    for (auto& [n, b] : entries)
        if (n == name) {
            b = bytes;
            return entries;
        }
    entries.emplace_back(name, bytes);
    return entries;
}

class Bundles : public ::testing::Test {
protected:
    Bundles() {
        RegisterEngineComponents(registry);
        // Scene files find the type by this string, the same one they give as "type".
        registry.Register<Pointer>("Pointer");
    }

    // Returns null for a refused bundle, with the reason in error if the caller passed one.
    // Bundles get a pointer to the fixture's registry; tests keep them as locals, which are
    // destroyed before the fixture.
    std::unique_ptr<AssetBundle> Load(const Entries& entries, std::string* error = nullptr) {
        return AssetBundle::LoadFromMemory(Zip(entries), error, &registry);
    }

    // Requests the scene, then runs one step, which is enough to finish the load. The result is
    // null if the name isn't on offer, and also if the request was accepted but the build failed.
    Scene* LoadThroughEngine(const std::string& name) {
        auto op = SceneManager::LoadSceneAsync(name);
        if (!op) return nullptr;
        engine.Step();
        EXPECT_TRUE(op->isDone());
        return SceneManager::GetSceneByName(name);
    }

    ComponentRegistry registry;
    // Declared after the registry, so it is destroyed first and the registry outlives the engine
    // and its scenes.
    Engine engine{std::make_unique<ManualClock>()};
};

TEST_F(Bundles, LoadsFromMemoryAndListsItsScenes) {
    std::string error;
    auto bundle = Load(StandardEntries(), &error);
    ASSERT_NE(bundle, nullptr) << error;
    EXPECT_TRUE(bundle->isLoaded());
    EXPECT_EQ(bundle->name(), "ModelA");
    EXPECT_EQ(bundle->GetAllScenePaths(),
              (std::vector<std::string>{"scenes/ModuleA.scene.json", "scenes/Extra.scene"}));
    EXPECT_EQ(bundle->GetAllSceneNames(), (std::vector<std::string>{"ModuleA", "Extra"}));
    EXPECT_TRUE(bundle->HasScene("ModuleA"));
    // Both parts of ".scene.json" are dropped, so the half-stripped name must not work.
    EXPECT_FALSE(bundle->HasScene("ModuleA.scene"));
    EXPECT_EQ(bundle->GetAllAssetNames().size(), 5u);
    EXPECT_TRUE(engine.HasScene("Extra"));
    EXPECT_EQ(bundle->LoadBytes("meshes/part.bin").value_or("").size() % 4, 0u);
    EXPECT_FALSE(bundle->LoadBytes("scenes/Extra.scene"));  // not a listed asset
}

TEST_F(Bundles, SceneNamesAreFileNamesWithoutExtensions) {
    // The folder goes, then one known ending: ".scene.json", ".scene" or ".json". Other dots
    // belong to the name, so Model.v2.scene.json gives Model.v2.
    const std::pair<const char*, const char*> cases[] = {
        {"Assets/Scenes/ModuleA.scene.json", "ModuleA"},
        {"scenes/ModelA.scene", "ModelA"},
        {"ModelA.json", "ModelA"},
        {"a/b/Model.v2.scene.json", "Model.v2"},
        {"NoExtension", "NoExtension"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(AssetBundle::SceneNameFromPath(path), name) << path;
}

TEST_F(Bundles, EngineLoadsItsScenesWithMeshesMaterialsAndReferences) {
    auto bundle = Load(StandardEntries());
    ASSERT_NE(bundle, nullptr);
    LogCapture cap;
    Scene* scene = LoadThroughEngine("ModuleA");
    ASSERT_NE(scene, nullptr);
    // The streamed message is evaluated only when the check fails, so front() is called only on a
    // list that has an entry.
    EXPECT_TRUE(cap.Errors().empty()) << cap.Errors().front();
    EXPECT_EQ(scene->bundle(), bundle.get());
    EXPECT_EQ(scene->rootCount(), 3);

    GameObject* model = scene->FindRoot("Model");
    ASSERT_NE(model, nullptr);
    auto quad = model->GetComponent<MeshFilter>()->mesh;
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->name, "Quad");
    EXPECT_EQ(quad->vertexCount(), 4);
    // Two triangles of three indices each, sharing the four vertices.
    EXPECT_EQ(quad->triangles.size(), 6u);
    auto cube = model->Find("Cube")->GetComponent<MeshFilter>()->mesh;
    ASSERT_NE(cube, nullptr);
    // The quad's 4 vertices plus the triangle's 3. The primitives are merged into one mesh but
    // stay apart as two submeshes.
    EXPECT_EQ(cube->vertexCount(), 7);
    EXPECT_EQ(cube->subMeshCount(), 2);
    // Indices count from zero, so #1 is the second mesh, Quad. Comparing pointers shows that both
    // spellings reach the same mesh rather than equal copies.
    EXPECT_EQ(bundle->LoadMesh("meshes/part.gltf#1"), quad);  // shared, by index or by name
    EXPECT_EQ(bundle->LoadMesh("meshes/part.gltf")->name, "Tri");

    auto* renderer = model->GetComponent<MeshRenderer>();
    ASSERT_EQ(renderer->sharedMaterials.size(), 2u);
    auto body = renderer->sharedMaterials[0];
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->name, "Body");
    EXPECT_EQ(body->color(), (Color{0.2f, 0.4f, 0.6f, 1}));
    EXPECT_EQ(body->GetFloat("_Glossiness"), 0.25f);
    ASSERT_NE(body->mainTexture(), nullptr);
    EXPECT_EQ(body->mainTexture()->width(), 2);
    // The red channel of the first pixel written by Png.
    EXPECT_EQ(body->mainTexture()->pixels()[0], 255);
    EXPECT_EQ(renderer->sharedMaterials[1]->shaderName, "PwhSoft/Glow");
    // A material asset is one material for everything naming it.
    EXPECT_EQ(model->Find("Cube")->GetComponent<MeshRenderer>()->sharedMaterial(), body);

    auto* pointer = scene->FindRoot("Pointer")->GetComponent<Pointer>();
    EXPECT_EQ(pointer->renderer, renderer);
    EXPECT_EQ(pointer->model, model);

    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->fieldOfView, 40);
    EXPECT_EQ(cam->clearFlags, CameraClearFlags::SolidColor);
    // The scene gives only three numbers, so the alpha left out has to come out the same as in
    // Color::black().
    EXPECT_EQ(cam->backgroundColor, Color::black());
}

TEST_F(Bundles, BuildSceneWorksDirectlyOnASceneToo) {
    auto bundle = Load(StandardEntries());
    ASSERT_NE(bundle, nullptr);
    Scene& s = engine.CreateScene("Direct");
    std::string error;
    // A direct build finishes inside the call, with no engine step and no operation to wait for.
    ASSERT_TRUE(bundle->TryBuildScene("Extra", s, &error)) << error;
    EXPECT_NE(s.FindRoot("ExtraRoot"), nullptr);
    EXPECT_FALSE(bundle->TryBuildScene("Nope", s, &error));
    EXPECT_NE(error.find("no scene 'Nope'"), std::string::npos);
}

TEST_F(Bundles, BadBundlesAreRefusedWithAMessage) {
    // Swaps only the manifest and leaves the other entries valid, so what a case gets refused for
    // is what its manifest says.
    auto manifest = [](const std::string& m) { return With(StandardEntries(), "manifest.json", m); };
    Entries noManifest = StandardEntries();
    noManifest.erase(noManifest.begin());
    struct Case {
        const char* what;
        std::string bytes;
        const char* fragment;
    };
    // Each fragment is the part of the message that identifies the cause, so a bundle refused for
    // some other reason fails the test. In the case of two scenes with one name, the second file
    // is really added; otherwise it would be a missing file as well as a clash, since Extra.scene
    // and Extra.scene.json both become Extra.
    const Case cases[] = {
        {"not a zip", "hello, not a zip", "not a zip container"},
        {"empty bytes", "", "not a zip container"},
        {"no manifest", Zip(noManifest), "no manifest.json"},
        {"malformed manifest", Zip(manifest("{\"scenes\": [")), "malformed manifest.json"},
        {"manifest not an object", Zip(manifest("[]")), "not a JSON object"},
        {"no scenes list", Zip(manifest(R"({"name": "x"})")), "\"scenes\""},
        {"scene not in the bundle", Zip(manifest(R"({"scenes": ["scenes/Gone.scene.json"]})")),
         "'scenes/Gone.scene.json', which is not in the bundle"},
        {"asset not in the bundle",
         Zip(manifest(R"({"scenes": [], "assets": [{"path": "meshes/gone.gltf", "kind": "mesh"}]})")),
         "'meshes/gone.gltf', which is not in the bundle"},
        {"unknown kind",
         Zip(manifest(R"({"scenes": [], "assets": [{"path": "meshes/part.bin", "kind": "script"}]})")),
         "unknown asset kind 'script'"},
        {"path leaving the bundle", Zip(manifest(R"({"scenes": ["../scenes/Extra.scene"]})")),
         "plain relative path"},
        {"absolute path", Zip(manifest(R"({"scenes": ["/scenes/Extra.scene"]})")), "plain relative path"},
        {"scene path not a string", Zip(manifest(R"({"scenes": [3]})")), "scenes[0]: expected a path string"},
        {"two scenes of one name",
         Zip(With(manifest(R"({"scenes": ["scenes/Extra.scene", "other/Extra.scene.json"]})"),
                  "other/Extra.scene.json", "{}")),
         "two scenes named 'Extra'"},
        {"asset listed twice",
         Zip(manifest(R"({"scenes": [], "assets": [{"path": "meshes/part.bin", "kind": "data"},
                                                   {"path": "meshes/part.bin", "kind": "data"}]})")),
         "twice"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(AssetBundle::LoadFromMemory(c.bytes, &error, &registry), nullptr) << c.what;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << c.what << ": " << error;
    }
    // Some of the refused manifests list a valid Extra scene before or beside their defect, so
    // this shows that a refusal leaves no scene registered.
    EXPECT_FALSE(engine.HasScene("Extra"));
}

TEST_F(Bundles, UnloadWithObjectsDestroysEverythingLoadedFromIt) {
    // This scene comes from code and not from the bundle, so it must survive the unload.
    engine.RegisterScene("App", [](Scene& s) { GameObject::Create("AppRoot", s); });
    ASSERT_NE(engine.LoadScene("App"), nullptr);
    auto bundle = Load(StandardEntries());
    ASSERT_NE(bundle, nullptr);
    Scene* scene = LoadThroughEngine("ModuleA");
    ASSERT_NE(scene, nullptr);
    // A Ref turns false once its object is destroyed, so these can be tested after the unload,
    // when raw pointers would dangle.
    Ref<GameObject> model(scene->FindRoot("Model"));
    Ref<GameObject> cube(model->Find("Cube"));
    Ref<MeshRenderer> renderer(model->GetComponent<MeshRenderer>());
    Ref<GameObject> kept(scene->FindRoot("Pointer"));
    // Takes the object out of ModuleA, so destroying the bundle's scenes alone would miss it.
    // Unload has to know which objects came from the bundle.
    DontDestroyOnLoad(kept.get());
    auto mesh = model->GetComponent<MeshFilter>()->mesh;
    // A load still pending when the bundle goes finds nothing to build.
    auto pending = SceneManager::LoadSceneAsync("Extra");
    // Accepted because Extra is still on offer at this point. Nothing is built until the next
    // step, which comes after the unload.
    ASSERT_NE(pending, nullptr);

    bundle->Unload(true);
    EXPECT_FALSE(model);
    EXPECT_FALSE(cube);
    EXPECT_FALSE(renderer);
    EXPECT_FALSE(kept);  // moved out of its scene, still loaded from the bundle
    EXPECT_EQ(SceneManager::GetSceneByName("ModuleA"), nullptr);
    EXPECT_FALSE(bundle->isLoaded());
    EXPECT_TRUE(bundle->GetAllScenePaths().empty());
    EXPECT_FALSE(bundle->HasScene("ModuleA"));
    EXPECT_FALSE(engine.HasScene("ModuleA"));
    EXPECT_EQ(mesh->vertexCount(), 4);  // what callers hold stays valid
    EXPECT_EQ(bundle->LoadMesh("meshes/part.gltf"), nullptr);

    LogCapture cap;
    // A request made after the unload is refused at once with null, while the one accepted earlier
    // keeps its operation and fails when stepped.
    EXPECT_EQ(SceneManager::LoadSceneAsync("ModuleA"), nullptr);
    engine.Step();
    EXPECT_TRUE(pending->isDone());
    EXPECT_TRUE(pending->failed());  // not reported as loaded
    EXPECT_NE(pending->errorMessage().find("'Extra'"), std::string::npos) << pending->errorMessage();
    EXPECT_EQ(SceneManager::GetSceneByName("Extra"), nullptr);
    ASSERT_NE(SceneManager::GetSceneByName("App"), nullptr);
    // The root is checked as well as the scene, since a scene emptied by the unload would still be
    // found by name.
    EXPECT_NE(SceneManager::GetSceneByName("App")->FindRoot("AppRoot"), nullptr);
    bundle->Unload(true);  // a second unload is harmless
}

TEST_F(Bundles, UnloadKeepingObjectsOnlyStopsOfferingScenes) {
    auto bundle = Load(StandardEntries());
    Scene* scene = LoadThroughEngine("ModuleA");
    ASSERT_NE(scene, nullptr);
    Ref<GameObject> model(scene->FindRoot("Model"));
    // With false, the scenes are withdrawn but the objects already built stay alive and keep their
    // meshes.
    bundle->Unload(false);
    EXPECT_TRUE(model);
    EXPECT_EQ(model->GetComponent<MeshFilter>()->mesh->vertexCount(), 4);
    EXPECT_FALSE(engine.HasScene("Extra"));
    // Destroying a bundle that is still loaded takes its scenes out of the engine as well.
    auto other = Load(StandardEntries());
    // The first unload freed the names, so a second bundle with the same scenes can offer them
    // again.
    EXPECT_TRUE(engine.HasScene("Extra"));
    other.reset();
    EXPECT_FALSE(engine.HasScene("Extra"));
}

TEST_F(Bundles, ARefusedSceneFileLoadsNothingAndSaysWhy) {
    // Object A is valid and only B's reference has no target, so one bad reference must refuse the
    // entire scene.
    auto bundle = Load(With(StandardEntries(), "scenes/Extra.scene",
                            R"({"objects": [{"name": "A"}, {"name": "B", "components": [
                                {"type": "Pointer", "fields": {"model": {"$ref": "ghost"}}}]}]})"));
    // Opening succeeds despite the bad reference: a scene's contents are checked when it is built,
    // not when the bundle is opened.
    ASSERT_NE(bundle, nullptr);
    LogCapture cap;
    auto op = SceneManager::LoadSceneAsync("Extra");
    ASSERT_NE(op, nullptr);
    engine.Step();
    // The load fails and says why; no empty scene is left loaded in its place.
    EXPECT_TRUE(op->isDone());
    // A failed operation is both done and failed, so isDone alone doesn't mean that the scene
    // exists.
    EXPECT_TRUE(op->failed());
    EXPECT_NE(op->errorMessage().find("unknown id 'ghost'"), std::string::npos) << op->errorMessage();
    EXPECT_EQ(SceneManager::GetSceneByName("Extra"), nullptr);
    EXPECT_TRUE(cap.Contains("Scene 'Extra' of bundle 'ModelA' couldn't be built"));
    EXPECT_TRUE(cap.Contains("unknown id 'ghost'"));
    // The scene that does build still loads, and reports success.
    auto good = SceneManager::LoadSceneAsync("ModuleA");
    // The earlier failure must not stop the engine from completing later loads from the same
    // bundle.
    engine.Step();
    EXPECT_FALSE(good->failed());
    EXPECT_TRUE(good->errorMessage().empty());
    EXPECT_NE(SceneManager::GetSceneByName("ModuleA"), nullptr);
}

TEST_F(Bundles, AssetsAreReadWithinBounds) {
    struct Case {
        const char* what;
        std::string scene;
        const char* fragment;
    };
    // The padding is 8 << 20, or 8,388,608 spaces. Whitespace after the value is legal JSON, so
    // only a limit on reading can refuse that scene. part.gltf holds meshes 0 and 1, which puts #5
    // past the end. part.bin does exist in the bundle, but it is listed as data, so its kind rules
    // it out as a texture.
    const Case cases[] = {
        // Megabytes of one byte compress far beyond any real file: the read stops.
        {"compression bomb", "{\"objects\": []}" + std::string(8 << 20, ' '), "can't be read"},
        {"unlisted mesh",
         R"({"objects": [{"components": [{"type": "MeshFilter", "fields": {"mesh": "meshes/x.gltf"}}]}]})",
         "'meshes/x.gltf' is not a mesh asset"},
        {"mesh index past the end",
         R"({"objects": [{"components": [{"type": "MeshFilter", "fields": {"mesh": "meshes/part.gltf#5"}}]}]})",
         "has 2 meshes, no mesh 5"},
        {"unknown mesh name",
         R"({"objects": [{"components": [{"type": "MeshFilter", "fields": {"mesh": "meshes/part.gltf#Wheel"}}]}]})",
         "no mesh named 'Wheel'"},
        {"texture that is not a picture",
         R"({"objects": [{"components": [{"type": "MeshRenderer", "fields": {"materials": [
             {"textures": {"_MainTex": "meshes/part.bin"}}]}}]}]})",
         "not a texture asset"},
    };
    for (const auto& c : cases) {
        auto bundle = Load(With(StandardEntries(), "scenes/Extra.scene", c.scene));
        ASSERT_NE(bundle, nullptr) << c.what;
        // A new scene for each case, so the root count below can't include objects from an earlier
        // one.
        Scene& s = engine.CreateScene(std::string("Direct ") + c.what);
        std::string error;
        EXPECT_FALSE(bundle->TryBuildScene("Extra", s, &error)) << c.what;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << c.what << ": " << error;
        // A failed build must leave the target scene empty, without the objects that came before
        // the bad field.
        EXPECT_EQ(s.rootCount(), 0) << c.what;
    }
    // The bundle opens even with a bad picture in it, because textures are decoded only when
    // something asks for them.
    auto broken = Load(With(StandardEntries(), "textures/body.png", "not a png"));
    std::string error;
    EXPECT_EQ(broken->LoadTexture("textures/body.png", &error), nullptr);
    EXPECT_NE(error.find("not a decodable PNG or JPEG"), std::string::npos) << error;
    // The material fails because its _MainTex can't be decoded. The same error string is reused,
    // and must now name the material file, so that the message leads back to what was asked for.
    EXPECT_EQ(broken->LoadMaterial("materials/body.json", &error), nullptr);
    EXPECT_NE(error.find("materials/body.json"), std::string::npos) << error;
}

}  // namespace
