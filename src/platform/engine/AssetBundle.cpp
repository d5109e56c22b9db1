/*
 * Opens a zip container as a bundle and serves its scenes, meshes, textures, materials and raw
 * data by name or path. Load opens the container and checks manifest.json, whose tables then
 * decide which scenes and assets can be asked for. Meshes, textures and materials are cached by
 * path so that repeated requests share one object, while a scene is built anew on each request. A
 * bundle registers with the current Engine, if there is one; Unload undoes that, empties the
 * tables and caches and drops the container, after which the loaders fail with an error.
 */
#include "engine/AssetBundle.h"

#include <algorithm>
#include <cctype>

#include "codec/Json.h"
#include "codec/Zip.h"
#include "core/Debug.h"
#include "core/MappedFile.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/GltfLoader.h"
#include "engine/ImageConversion.h"

namespace {
constexpr std::uint64_t kRatioFloor = 1ull << 20;
constexpr const char* kManifest = "manifest.json";

// T appears only in the return type, so callers must name it: Fail<Mesh>(...). A null `error`
// means the caller does not want the text.
template <class T>
std::shared_ptr<T> Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return nullptr;
}
}  // namespace

std::unique_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::string bytes, std::string* error,
                                                         const ComponentRegistry* registry) {
    auto image = std::make_shared<const std::string>(std::move(bytes));
    // The view is taken after the string has reached its final place on the heap. Moving the
    // shared pointer in the next call hands over ownership without moving the characters, so the
    // view stays valid.
    std::string_view view = *image;
    return Load(view, std::move(image), error, registry);
}

std::unique_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::filesystem::path& path, std::string* error,
                                                       const ComponentRegistry* registry) {
    auto file = MappedFile::Open(path);
    if (!file) {
        if (error) *error = "not a bundle: " + file.ErrorText();
        return nullptr;
    }
    // Taken before the Result is moved from; the view points at the file's bytes, which stay put
    // while ownership passes to the reader.
    std::string_view view = file.Value()->bytes();
    return Load(view, std::move(file).Value(), error, registry);
}

std::unique_ptr<AssetBundle> AssetBundle::Load(std::string_view image, std::shared_ptr<const void> owner,
                                               std::string* error, const ComponentRegistry* registry) {
    std::unique_ptr<AssetBundle> bundle(new AssetBundle());
    // Kept as a bare pointer and used by each scene build, so a registry passed in must outlive
    // the last build from this bundle.
    bundle->registry_ = registry ? registry : &ComponentRegistry::Default();
    std::string why;
    bundle->zip_ = ZipReader::OpenInPlace(image, std::move(owner), &why);
    if (!bundle->zip_) {
        if (error) *error = "not a bundle: the bytes are not a zip container (" + why + ")";
        return nullptr;
    }
    if (bundle->zip_->entries().size() > kMaxEntries) {
        if (error) *error = "bundle refused: more than " + std::to_string(kMaxEntries) + " entries";
        return nullptr;
    }
    // Runs before the registration below, so a bundle with a bad manifest is destroyed without the
    // engine having known of it.
    if (!bundle->ReadManifest(error)) return nullptr;
    // Without a current engine the bundle loads all the same; it just isn't registered anywhere.
    if (Engine* engine = Engine::Current()) {
        engine->AddBundle(bundle.get());
        bundle->engine_ = engine;
    }
    return bundle;
}

AssetBundle::~AssetBundle() {
    // Passing false leaves the scenes and objects built from the bundle alive when the bundle
    // itself goes away.
    if (loaded_) Unload(false);
}

// Reads an entry whether or not the manifest lists it, which is how manifest.json itself and the
// files a glTF document refers to are reached. Checking the asset's kind is left to the public
// loaders.
std::optional<std::string> AssetBundle::ReadEntry(const std::string& path, std::uint64_t maxBytes,
                                                  std::string* error) const {
    auto fail = [&](const std::string& message) -> std::optional<std::string> {
        if (error) *error = message;
        return std::nullopt;
    };
    if (!zip_) return fail("the bundle is unloaded");
    auto index = zip_->Find(path);
    if (!index) return fail("the bundle has no entry '" + path + "'");
    const ZipEntryInfo& info = zip_->entries()[*index];
    // A symlink entry in a zip holds the path of its target rather than the file's data, so it is
    // refused like a folder.
    if (info.isDirectory || info.isSymlink) return fail("'" + path + "' is not a file entry");
    std::string out;
    std::string why;
    // The content is gathered piece by piece; when Stream fails, what has arrived so far is thrown
    // away and the caller gets only the error.
    auto sink = [&out](const char* data, std::size_t n) {
        out.append(data, n);
        return true;
    };
    if (!zip_->Stream(*index, maxBytes, kMaxCompressionRatio, kRatioFloor, sink, &why))
        return fail("'" + path + "' can't be read: " + why);
    return out;
}

bool AssetBundle::ReadManifest(std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = "bundle refused: " + message;
        return false;
    };
    std::string why;
    auto text = ReadEntry(kManifest, kMaxManifestBytes, &why);
    // Tells a manifest that is absent from one that is there but can't be read; the second keeps
    // ReadEntry's reason.
    if (!text) return fail(zip_->Find(kManifest) ? why : "it has no manifest.json");
    auto doc = JsonUtility::Parse(*text, &why);
    if (!doc) return fail("malformed manifest.json: " + why);
    if (!doc->is_object()) return fail("manifest.json is not a JSON object");

    // Checks one path of the manifest and leaves it in `out`. Each listed path is looked up in the
    // container here, so a missing file refuses the whole bundle at load instead of surfacing when
    // the scene or asset is first used.
    auto checkPath = [&](const JsonValue& v, const std::string& where, std::string& out) {
        if (!v.is_string()) return fail("manifest.json " + where + ": expected a path string");
        out = v.get<std::string>();
        if (std::string bad = ZipExtract::CheckEntryName(out); !bad.empty())
            return fail("manifest.json " + where + ": '" + out + "' is not a plain relative path (" + bad +
                        ")");
        if (out.back() == '/') return fail("manifest.json " + where + ": '" + out + "' names a folder");
        auto index = zip_->Find(out);
        if (!index)
            return fail("manifest.json " + where + " names '" + out + "', which is not in the bundle");
        const ZipEntryInfo& info = zip_->entries()[*index];
        if (info.isDirectory || info.isSymlink)
            return fail("manifest.json " + where + ": '" + out + "' is not a file entry");
        return true;
    };

    // The name is optional; a bundle without one still loads. It is quoted in the error messages
    // of the loaders.
    if (auto it = doc->find("name"); it != doc->end()) {
        if (!it->is_string()) return fail("manifest.json name: expected string");
        name_ = it->get<std::string>();
    }
    // The array itself is required but may be empty, as in a bundle that holds only assets.
    auto scenes = doc->find("scenes");
    if (scenes == doc->end() || !scenes->is_array())
        return fail("manifest.json needs \"scenes\": an array of paths");
    for (std::size_t i = 0; i < scenes->size(); ++i) {
        std::string path;
        if (!checkPath((*scenes)[i], "scenes[" + std::to_string(i) + "]", path)) return false;
        std::string sceneName = SceneNameFromPath(path);
        if (sceneName.empty())
            return fail("manifest.json scenes[" + std::to_string(i) + "]: '" + path +
                        "' gives no scene name");
        // Scenes are looked up by name alone, so "a/Main.scene.json" and "b/Main.scene.json"
        // collide as "Main" and refuse the bundle.
        if (!sceneByName_.emplace(sceneName, path).second)
            return fail("manifest.json lists two scenes named '" + sceneName + "'");
        // Kept beside the name table to preserve the manifest's order for GetAllScenePaths and
        // GetAllSceneNames.
        scenePaths_.push_back(path);
    }
    if (auto assets = doc->find("assets"); assets != doc->end()) {
        if (!assets->is_array()) return fail("manifest.json assets: expected an array");
        for (std::size_t i = 0; i < assets->size(); ++i) {
            const JsonValue& a = (*assets)[i];
            const std::string where = "assets[" + std::to_string(i) + "]";
            if (!a.is_object())
                return fail("manifest.json " + where + ": expected {\"path\": .., \"kind\": ..}");
            auto p = a.find("path");
            auto k = a.find("kind");
            // Only the presence of "path" is tested here; its type is checked by checkPath, which
            // reports the exact position.
            if (p == a.end() || k == a.end() || !k->is_string())
                return fail("manifest.json " + where + ": expected {\"path\": .., \"kind\": ..}");
            std::string path;
            if (!checkPath(*p, where + ".path", path)) return false;
            const std::string& kindName = k->get_ref<const std::string&>();
            Kind kind;
            if (kindName == "mesh")
                kind = Kind::Mesh;
            else if (kindName == "texture")
                kind = Kind::Texture;
            else if (kindName == "material")
                kind = Kind::Material;
            else if (kindName == "data")
                kind = Kind::Data;
            else
                return fail("manifest.json " + where + ": unknown asset kind '" + kindName + "'");
            // A repeated path is refused even when both entries give the same kind.
            if (!assetKinds_.emplace(path, kind).second)
                return fail("manifest.json lists '" + path + "' twice");
            assetPaths_.push_back(path);
        }
    }
    return true;
}

// Strips the folder, the last extension and then a ".scene" ending: "levels/Main.scene.json"
// becomes "Main.scene.json", "Main.scene" and at last "Main". A dot in first place starts no
// extension and a bare ".scene" is not stripped, so neither leaves an empty name; a path that is
// empty or ends in a slash does.
std::string AssetBundle::SceneNameFromPath(std::string_view path) {
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    if (auto dot = path.rfind('.'); dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
    constexpr std::string_view kScene = ".scene";
    if (path.size() > kScene.size() && path.substr(path.size() - kScene.size()) == kScene)
        path.remove_suffix(kScene.size());
    return std::string(path);
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    return scenePaths_;
}

std::vector<std::string> AssetBundle::GetAllSceneNames() const {
    std::vector<std::string> out;
    // Derived by the same function that made the keys of sceneByName_, so each name returned can
    // be passed to BuildScene.
    for (const auto& p : scenePaths_) out.push_back(SceneNameFromPath(p));
    return out;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    return assetPaths_;
}

bool AssetBundle::HasScene(const std::string& name) const {
    return loaded_ && sceneByName_.count(name) > 0;
}

// Does the work through TryBuildScene and adds the scene and bundle names and a log line to a
// failure. A caller that expects failures can use TryBuildScene directly and keep the log quiet.
bool AssetBundle::BuildScene(const std::string& name, Scene& into, std::string* error) {
    std::string why;
    if (TryBuildScene(name, into, &why)) return true;
    const std::string message = "Scene '" + name + "' of bundle '" + name_ + "' couldn't be built: " + why;
    Debug::LogError(message);
    if (error) *error = message;
    return false;
}

bool AssetBundle::TryBuildScene(const std::string& name, Scene& into, std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (!loaded_) return fail("the bundle is unloaded");
    auto it = sceneByName_.find(name);
    if (it == sceneByName_.end()) return fail("the bundle has no scene '" + name + "'");
    std::string why;
    auto text = ReadEntry(it->second, kMaxSceneBytes, &why);
    if (!text) return fail(why);
    // Forgets objects destroyed since earlier builds; otherwise the list would grow with every
    // scene built and torn down.
    std::erase_if(created_, [](const Ref<GameObject>& r) { return !r; });
    // created_ is passed along so that Unload(true) can still find objects that have since left
    // their scene.
    if (!SceneFile::Build(*text, into, *registry_, this, &why, &created_))
        return fail(it->second + ": " + why);
    return true;
}

const AssetBundle::Kind* AssetBundle::KindOf(const std::string& path) const {
    // The pointer returned leads into assetKinds_, so it must not be kept past Unload, which
    // clears the table. Null means the manifest doesn't list the path as an asset.
    auto it = assetKinds_.find(path);
    return it == assetKinds_.end() ? nullptr : &it->second;
}

std::shared_ptr<const GltfDocument> AssetBundle::LoadGltf(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& message) -> std::shared_ptr<const GltfDocument> {
        if (error) *error = message;
        return nullptr;
    };
    if (!loaded_) return fail("the bundle is unloaded");
    const Kind* kind = KindOf(path);
    if (!kind || *kind != Kind::Mesh)
        return fail("'" + path + "' is not a mesh asset of bundle '" + name_ + "'");
    // One parsed document serves every mesh and node asked of the same file.
    if (auto it = documents_.find(path); it != documents_.end()) return it->second;
    std::string why;
    auto bytes = ReadEntry(path, kMaxAssetBytes, &why);
    if (!bytes) return fail(why);
    // Buffers and images come from the bundle only, and all of one document's together stay within
    // one asset's bound (a document may name the same buffer many times).
    std::uint64_t budget = kMaxAssetBytes;
    auto resolve = [this, &budget](const std::string& p) -> std::optional<std::string> {
        auto data = ReadEntry(p, budget, nullptr);
        // Every read is charged, repeats included: a 3 MiB buffer named twice takes 6 MiB off the
        // budget. The min keeps the unsigned value from wrapping round.
        if (data) budget -= std::min<std::uint64_t>(budget, data->size());
        return data;
    };
    auto doc = GltfLoader::LoadDocument(*bytes, path, resolve, &why);
    if (!doc) return fail(why);
    auto shared = std::make_shared<const GltfDocument>(std::move(*doc));
    // Only a success is stored, so a failed load is tried again from the container on the next
    // request.
    documents_[path] = shared;
    return shared;
}

std::optional<std::vector<std::shared_ptr<Mesh>>> AssetBundle::LoadMeshes(const std::string& path,
                                                                          std::string* error) {
    auto doc = LoadGltf(path, error);
    if (!doc) return std::nullopt;
    // Copies the list of pointers, not the meshes: callers share the Mesh objects with the cached
    // document. The node placement that LoadMesh can apply is not used here.
    return doc->meshes;
}

// Text after a '#' picks a part of the file. It is tried first as a node name, then, if it is all
// digits, as a mesh index, then as a mesh name; "car.glb#2" therefore means a node called "2" if
// there is one, else the third mesh.
std::shared_ptr<Mesh> AssetBundle::LoadMesh(const std::string& path, std::string* error) {
    std::string file = path, fragment;
    if (auto hash = path.find('#'); hash != std::string::npos) {
        file = path.substr(0, hash);
        fragment = path.substr(hash + 1);
    }
    // Comes before the placed_ lookup so that the checks for an unloaded bundle and for the
    // asset's kind apply to cached meshes too.
    auto doc = LoadGltf(file, error);
    if (!doc) return nullptr;
    if (auto it = placed_.find(path); it != placed_.end()) return it->second;
    // Remembers a placed mesh under the full path, fragment included, so "car.glb" and
    // "car.glb#Wheel" are separate entries and asking again gives the same Mesh. Meshes returned
    // straight from the document need no entry, since the document is cached already.
    auto place = [&](std::shared_ptr<Mesh> mesh) {
        placed_[path] = mesh;
        return mesh;
    };
    if (fragment.empty()) {
        if (doc->roots.empty()) return doc->meshes.front();
        auto scene = doc->PlacedScene();
        if (!scene) return Fail<Mesh>(error, "'" + file + "' has a scene without geometry");
        return place(scene);
    }
    if (int node = doc->FindNode(fragment); node >= 0) {
        auto mesh = doc->Placed(node);
        if (!mesh) return Fail<Mesh>(error, "'" + file + "': node '" + fragment + "' holds no geometry");
        return place(mesh);
    }
    // The parameter is unsigned char because isdigit is undefined for negative values, which bytes
    // above 0x7F could otherwise be.
    bool digits =
        std::all_of(fragment.begin(), fragment.end(), [](unsigned char c) { return std::isdigit(c); });
    // Nine digits reach at most 999999999, which fits an unsigned long, so stoul cannot throw. A
    // longer run of digits is looked up as a mesh name instead.
    if (digits && fragment.size() < 10) {
        std::size_t index = std::stoul(fragment);
        if (index < doc->meshes.size()) return doc->meshes[index];
        return Fail<Mesh>(error, "'" + file + "' has " + std::to_string(doc->meshes.size()) +
                                     " meshes, no mesh " + fragment);
    }
    for (const auto& m : doc->meshes)
        if (m->name == fragment) return m;
    return Fail<Mesh>(error, "'" + file + "' has no node and no mesh named '" + fragment + "'");
}

std::shared_ptr<Texture2D> AssetBundle::LoadTexture(const std::string& path, std::string* error) {
    if (!loaded_) return Fail<Texture2D>(error, "the bundle is unloaded");
    const Kind* kind = KindOf(path);
    if (!kind || *kind != Kind::Texture)
        return Fail<Texture2D>(error, "'" + path + "' is not a texture asset of bundle '" + name_ + "'");
    if (auto it = textures_.find(path); it != textures_.end()) return it->second;
    std::string why;
    auto bytes = ReadEntry(path, kMaxAssetBytes, &why);
    if (!bytes) return Fail<Texture2D>(error, why);
    // The decoder is given only the bytes, so the file's extension plays no part in choosing the
    // format.
    auto tex = ImageConversion::Decode(*bytes);
    if (!tex) return Fail<Texture2D>(error, "'" + path + "' is not a decodable PNG or JPEG picture");
    // Every caller gets this same Texture2D, so a change made through one pointer shows everywhere
    // the texture is used.
    textures_[path] = tex;
    return tex;
}

std::shared_ptr<Material> AssetBundle::LoadMaterial(const std::string& path, std::string* error) {
    if (!loaded_) return Fail<Material>(error, "the bundle is unloaded");
    const Kind* kind = KindOf(path);
    if (!kind || *kind != Kind::Material)
        return Fail<Material>(error, "'" + path + "' is not a material asset of bundle '" + name_ + "'");
    if (auto it = materials_.find(path); it != materials_.end()) return it->second;
    std::string why;
    // Material files are JSON text, so they are held to the scene limit rather than the
    // larger-purpose asset limit.
    auto bytes = ReadEntry(path, kMaxSceneBytes, &why);
    if (!bytes) return Fail<Material>(error, why);
    auto doc = JsonUtility::Parse(*bytes, &why);
    if (!doc) return Fail<Material>(error, "'" + path + "' is malformed: " + why);
    auto material = SceneFile::ReadMaterial(*doc, this, &why);
    if (!material) return Fail<Material>(error, "'" + path + "': " + why);
    materials_[path] = material;
    return material;
}

std::optional<std::string> AssetBundle::LoadBytes(const std::string& path, std::string* error) {
    if (!loaded_) {
        if (error) *error = "the bundle is unloaded";
        return std::nullopt;
    }
    // Any kind passes, so the raw bytes of a mesh or texture can be had as well as "data" entries.
    // Nothing is cached here; each call reads the entry again.
    if (!KindOf(path)) {
        if (error) *error = "'" + path + "' is not an asset of bundle '" + name_ + "'";
        return std::nullopt;
    }
    return ReadEntry(path, kMaxAssetBytes, error);
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!loaded_) return;
    // Cleared before anything is torn down, so a second call returns at once and code run by the
    // teardown below that asks this bundle for an asset is refused instead of refilling the
    // caches.
    loaded_ = false;
    // The stored pointer is only compared until it proves to be the current engine; one that has
    // been replaced or destroyed is never dereferenced.
    Engine* engine = engine_ && Engine::Current() == engine_ ? engine_ : nullptr;
    if (engine) {
        // With false, scenes and objects stay as they are and only the engine's link to the bundle
        // is cut.
        if (unloadAllLoadedObjects) {
            for (Scene* s : engine->LoadedScenes())
                if (s->bundle() == this) engine->UnloadSceneImmediate(s);
            // Objects moved out of their scene (kept across loads, re-parented) go too.
            for (auto& r : created_)
                if (r) engine->DestroyImmediate(r.get());
        }
        engine->RemoveBundle(this);  // scenes kept loaded forget their source
    }
    engine_ = nullptr;
    // Clearing the caches gives up just the bundle's own shares; a mesh, texture or material still
    // held elsewhere lives on.
    created_.clear();
    documents_.clear();
    placed_.clear();
    textures_.clear();
    materials_.clear();
    scenePaths_.clear();
    sceneByName_.clear();
    assetPaths_.clear();
    assetKinds_.clear();
    // Drops the reader, which was given ownership of the bytes or the mapped file. ReadEntry tests
    // for this null.
    zip_.reset();
}
