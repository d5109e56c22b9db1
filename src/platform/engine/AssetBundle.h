#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Object.h"
#include "engine/GltfLoader.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/Scene.h"
#include "engine/SceneFile.h"
#include "engine/Texture.h"

class ComponentRegistry;
class Engine;
class GameObject;
class ZipReader;

// A content bundle: a zip container, held in memory (or mapped from its file), with a manifest listing its
// scenes and assets.
//
// manifest.json, at the container's root:
//
//   {"name": "ModelA",
//    "scenes": ["scenes/ModelA.scene.json"],
//    "assets": [{"path": "meshes/part.gltf", "kind": "mesh"},
//               {"path": "textures/body.png", "kind": "texture"},
//               {"path": "materials/body.json", "kind": "material"},
//               {"path": "meshes/part.bin", "kind": "data"}]}
//
// "name" is a string (optional). "scenes" lists scene files (see SceneFile). "assets" lists what
// scene files may name: "mesh" (glTF 2.0, .gltf or .glb; its external buffers are read from the
// container, relative to the document, and need not be listed), "texture" (PNG or JPEG), "material"
// (a material's JSON form, shared by everything naming it), "data" (any bytes, for LoadBytes).
// Paths are plain relative entry names ('/'-separated, no "..", no backslashes, no drive letters);
// every listed path must be an entry of the container. A manifest that breaks any of this, an
// unknown kind, a path listed twice or two scenes with the same name refuse the whole bundle.
//
// Scene names: a scene's name is its path's file name without the extension, and without a
// ".scene" before that: "Assets/Scenes/ModuleA.scene.json" and "scenes/ModuleA.scene" are both
// "ModuleA" (SceneNameFromPath). Code that derives a scene name from GetAllScenePaths() uses
// SceneNameFromPath so it agrees with the bundle.
//
// Lifetime: a bundle loaded while an engine runs is added to it (Engine::AddBundle), so
// SceneManager::LoadSceneAsync finds its scenes by name; the engine asks HasScene and BuildScene.
// Assets are decoded on first use and shared. Unload(true) unloads every scene built from the
// bundle and destroys every object created from its scene files (also those moved out of their
// scene since), then drops its assets; Unload(false) keeps what was built. Either way the engine
// stops offering its scenes. Destroying a loaded bundle is Unload(false). A bundle must not
// outlive the engine it was loaded under.
//
// Reading is bounded: entry count, per-entry size and compression ratio are capped while bytes are
// produced, never trusting the sizes the container declares.
class AssetBundle : public SceneSource, public SceneAssets {
public:
    static constexpr std::uint64_t kMaxEntries = 10000;
    static constexpr std::uint64_t kMaxManifestBytes = 1ull << 20;
    static constexpr std::uint64_t kMaxSceneBytes = 64ull << 20;
    static constexpr std::uint64_t kMaxAssetBytes = 256ull << 20;
    static constexpr std::uint64_t kMaxCompressionRatio = 200;

    // Loads a bundle from the container's bytes; null with `error` set for bytes that are not a zip,
    // a missing or malformed manifest, or a manifest naming entries that are not there. Scene files
    // are read with `registry` (ComponentRegistry::Default() when null), which must outlive the
    // bundle.
    // The bundle keeps `bytes` (moved, never copied) as its memory image.
    static std::unique_ptr<AssetBundle> LoadFromMemory(std::string bytes, std::string* error = nullptr,
                                                       const ComponentRegistry* registry = nullptr);
    // The same for a container file: its memory image is the file mapped read-only (see
    // MappedFile), so opening costs no copy, and entries are read from the file's pages when used.
    static std::unique_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& path,
                                                     std::string* error = nullptr,
                                                     const ComponentRegistry* registry = nullptr);
    ~AssetBundle() override;
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

    // The manifest's name.
    const std::string& name() const { return name_; }
    // False once unloaded.
    bool isLoaded() const { return loaded_; }

    // Scene paths as the manifest lists them (empty once unloaded).
    std::vector<std::string> GetAllScenePaths() const;
    // The scenes' names, in the same order.
    std::vector<std::string> GetAllSceneNames() const;
    // Asset paths as the manifest lists them.
    std::vector<std::string> GetAllAssetNames() const;
    static std::string SceneNameFromPath(std::string_view path);

    // SceneSource: the engine's hook for loading scenes by name.
    bool HasScene(const std::string& name) const override;
    // Builds the named scene into `into`; a refused scene file creates nothing, logs why and fails
    // the load with the same message.
    bool BuildScene(const std::string& name, Scene& into, std::string* error) override;
    // The same, with the reason for a refusal.
    bool TryBuildScene(const std::string& name, Scene& into, std::string* error = nullptr);

    // SceneAssets. A mesh is "path#nodeName" (that node's subtree placed as authored, in the
    // document's space), "path#meshName" or "path#index" (a glTF mesh in its own coordinates), or
    // "path" alone (the document's scene placed as authored; mesh 0 for a document without nodes).
    // A node name is looked up before a mesh name.
    std::shared_ptr<Mesh> LoadMesh(const std::string& path, std::string* error = nullptr) override;
    std::shared_ptr<Texture2D> LoadTexture(const std::string& path, std::string* error = nullptr) override;
    std::shared_ptr<Material> LoadMaterial(const std::string& path, std::string* error = nullptr) override;
    // Every mesh of a mesh asset, in the document's order.
    std::optional<std::vector<std::shared_ptr<Mesh>>> LoadMeshes(const std::string& path,
                                                                 std::string* error = nullptr);
    // A mesh asset as authored: its meshes, nodes and their transforms.
    std::shared_ptr<const GltfDocument> LoadGltf(const std::string& path, std::string* error = nullptr);
    // The bytes of a listed asset of any kind.
    std::optional<std::string> LoadBytes(const std::string& path, std::string* error = nullptr);

    void Unload(bool unloadAllLoadedObjects);

private:
    enum class Kind { Mesh, Texture, Material, Data };
    AssetBundle() = default;
    static std::unique_ptr<AssetBundle> Load(std::string_view image, std::shared_ptr<const void> owner,
                                             std::string* error, const ComponentRegistry* registry);
    bool ReadManifest(std::string* error);
    std::optional<std::string> ReadEntry(const std::string& path, std::uint64_t maxBytes,
                                         std::string* error) const;
    const Kind* KindOf(const std::string& path) const;

    std::string name_;
    bool loaded_ = true;
    const ComponentRegistry* registry_ = nullptr;
    Engine* engine_ = nullptr;
    std::unique_ptr<ZipReader> zip_;
    std::vector<std::string> scenePaths_;
    std::map<std::string, std::string> sceneByName_;  // name -> path
    std::vector<std::string> assetPaths_;
    std::map<std::string, Kind> assetKinds_;
    std::map<std::string, std::shared_ptr<const GltfDocument>> documents_;
    // Placed node and scene meshes by their full "path#fragment", made once.
    std::map<std::string, std::shared_ptr<Mesh>> placed_;
    std::map<std::string, std::shared_ptr<Texture2D>> textures_;
    std::map<std::string, std::shared_ptr<Material>> materials_;
    std::vector<Ref<GameObject>> created_;
};
