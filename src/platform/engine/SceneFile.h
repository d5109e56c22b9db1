#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "codec/Json.h"
#include "core/Math.h"
#include "core/Object.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/Texture.h"

class ComponentRegistry;
class Scene;
class SceneAssets;

// Scene files: the objects of a scene as JSON, built into a Scene by registered component types.
//
//   {"objects": [
//     {"id": "o1", "name": "Root", "active": true,
//      "transform": {"position": [0, 1, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1]},
//      "rectTransform": {"anchorMin": {"x": 0, "y": 0}},
//      "components": [
//        {"type": "MeshFilter", "fields": {"mesh": "meshes/part.gltf#0"}},
//        {"type": "MeshRenderer", "id": "r1", "enabled": true,
//         "fields": {"materials": [{"shader": "Standard", "colors": {"_Color": [1, 0, 0, 1]}}]}},
//        {"type": "Follower", "fields": {"target": {"$ref": "o2"}, "renderers": [{"$ref": "r1"}]}}],
//      "children": [ ...objects... ]}]}
//
// Objects: every key is optional. "name" defaults to "GameObject", "active" to true; "transform"
// holds local values: position and scale as [x, y, z], rotation as a quaternion [x, y, z, w] or as
// Euler angles in degrees [x, y, z] (the object forms {"x": ..} of the JSON mapping work too).
// "rectTransform" adds a RectTransform component (when that type is registered) with the given
// fields, ahead of the listed components.
//
// Components: "type" is a registered type name; a type the registry does not know fails the whole
// file, naming it. "fields" is read through the type's declared Fields(): plain values with the JSON
// mapping of codec/Json.h (missing keys keep defaults, unknown keys are ignored, a wrongly typed
// value fails the file), vectors of 2-4 numbers also as arrays (Vector2/3, Quaternion with Euler
// degrees for 3 numbers, Color with a = 1 for 3 numbers, Rect [x, y, width, height]). "enabled"
// sets a behaviour's enabled flag.
//
// References: a Ref<T> or std::vector<Ref<T>> field is written {"$ref": "id"} (or null for none).
// An object id gives the object itself for Ref<GameObject>, and for a component type the object's
// first component of that type (its Transform for Ref<Transform>); a component id gives that
// component. References are resolved once every object and component exists, so they may point
// forwards; an unknown id or a target of the wrong type fails the file. Ids are one namespace for
// objects and components and must be unique.
//
// Assets (through SceneAssets, i.e. the bundle the file comes from): std::shared_ptr<Mesh> is named
// by "path#mesh" ("meshes/part.gltf#0"; the index or the glTF mesh name, mesh 0 without one);
// std::shared_ptr<Texture2D> by path; std::shared_ptr<Sprite> by a texture path (the whole texture)
// or {"texture": path, "rect": [x, y, w, h], "pivot": [x, y], "pixelsPerUnit": 100};
// std::shared_ptr<Material> by the path of a material asset (shared) or inline as
//   {"name": "Body", "shader": "Standard", "floats": {"_Glossiness": 0.5},
//    "colors": {"_Color": [1, 0, 0, 1]}, "textures": {"_MainTex": "textures/body.png"}}
// (a new material per mention). Other fields the JSON mapping leaves out (events, callbacks,
// pointers) are not read from scene files.
//
// Building: the whole file is checked first — structure, types, every field value, every asset and
// every reference, against throwaway components — and only then are objects created, inside
// Engine::BeginBatch/EndBatch, so a refused file leaves the scene untouched and Awake/OnEnable run
// only after every field and reference is set.
class SceneFile {
public:
    // Builds the file's objects at the root of `into`. False, with `error` set and nothing created,
    // when the file is refused. `created` receives every object made (roots and descendants).
    static bool Build(std::string_view text, Scene& into, const ComponentRegistry& registry,
                      SceneAssets* assets, std::string* error = nullptr,
                      std::vector<Ref<GameObject>>* created = nullptr);
    static bool BuildDocument(const JsonValue& document, Scene& into, const ComponentRegistry& registry,
                              SceneAssets* assets, std::string* error = nullptr,
                              std::vector<Ref<GameObject>>* created = nullptr);

    // A material from its JSON form (above); null with `error` set when it is malformed or names a
    // texture `assets` cannot give.
    static std::shared_ptr<Material> ReadMaterial(const JsonValue& json, SceneAssets* assets,
                                                  std::string* error = nullptr);
};

// Where the assets a scene file names come from (a loaded bundle). Each returns null with `error`
// set when the path names no such asset.
class SceneAssets {
public:
    virtual ~SceneAssets() = default;
    virtual std::shared_ptr<Mesh> LoadMesh(const std::string& path, std::string* error) = 0;
    virtual std::shared_ptr<Texture2D> LoadTexture(const std::string& path, std::string* error) = 0;
    virtual std::shared_ptr<Material> LoadMaterial(const std::string& path, std::string* error) = 0;
};

// --- reading internals: public because registered component types instantiate them ----------

// What a reference id stands for while references are resolved.
struct SceneRefTarget {
    bool isObject = false;
    // The object (for an object id) once objects exist; null while the file is being checked.
    GameObject* object = nullptr;
    // The component, for a component id (a throwaway one while checking).
    Component* component = nullptr;
    // For an object id while checking: the components the object will carry besides its Transform.
    const std::vector<Component*>* components = nullptr;
};

// The state of one pass over a file's component fields.
class SceneReadContext {
public:
    explicit SceneReadContext(SceneAssets* source) : assets(source) {}

    struct RefSlot {
        std::string id;
        std::string where;
        // Points the field at the target; returns why it cannot (empty on success).
        std::function<std::string(const SceneRefTarget&)> assign;
    };

    SceneAssets* assets;
    std::vector<RefSlot> refs;
    bool failed = false;
    std::string error;
    // Records and lists inside component fields, counted while they are read: records may hold
    // records of their own kind, so hostile files are bounded like the JSON reader bounds them.
    int depth = 0;

    void Fail(const std::string& where, const std::string& message);
    std::shared_ptr<Mesh> LoadMesh(const std::string& path, const std::string& where);
    std::shared_ptr<Texture2D> LoadTexture(const std::string& path, const std::string& where);
    std::shared_ptr<Material> MaterialFrom(const JsonValue& json, const std::string& where);
    std::shared_ptr<Sprite> SpriteFrom(const JsonValue& json, const std::string& where);
};

namespace scene_detail {

// Arrays for the math types (see above); false with `error` set for a wrong shape.
bool ReadArray(const JsonValue& j, Vector2& out, std::string& error);
bool ReadArray(const JsonValue& j, Vector3& out, std::string& error);
bool ReadArray(const JsonValue& j, Quaternion& out, std::string& error);
bool ReadArray(const JsonValue& j, Color& out, std::string& error);
bool ReadArray(const JsonValue& j, Rect& out, std::string& error);
// The id of a {"$ref": "id"} value; none when `j` has another shape.
std::optional<std::string> RefId(const JsonValue& j);

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};

template <class T>
constexpr bool kIsMath = std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3> ||
                         std::is_same_v<T, Quaternion> || std::is_same_v<T, Color> || std::is_same_v<T, Rect>;
template <class T>
constexpr bool kIsAsset =
    std::is_same_v<T, std::shared_ptr<Mesh>> || std::is_same_v<T, std::shared_ptr<Texture2D>> ||
    std::is_same_v<T, std::shared_ptr<Sprite>> || std::is_same_v<T, std::shared_ptr<Material>>;

// Types this reader handles itself rather than handing them to the JSON mapping whole.
template <class T>
constexpr bool NeedsSceneReader() {
    if constexpr (IsRef<T>::value || kIsAsset<T> || kIsMath<T> || json_detail::Record<T>)
        return true;
    else if constexpr (json_detail::IsVector<T>::value || json_detail::IsOptional<T>::value)
        return NeedsSceneReader<typename T::value_type>();
    else
        return false;
}

template <class T>
std::string TypeNameOf() {
    if constexpr (requires { T::StaticTypeName(); })
        return std::string(T::StaticTypeName());
    else if constexpr (std::is_same_v<T, GameObject>)
        return "GameObject";
    else if constexpr (std::is_same_v<T, Behaviour>)
        return "Behaviour";
    else if constexpr (std::is_same_v<T, Component>)
        return "Component";
    else
        return "Object";
}

template <class T>
std::string AssignRef(Ref<T>& ref, const SceneRefTarget& t) {
    if (t.isObject) {
        if constexpr (std::is_base_of_v<T, GameObject>) {
            ref = Ref<T>(t.object);
            return {};
        } else if constexpr (std::is_base_of_v<Component, T>) {
            if (t.object) {
                if (T* c = t.object->GetComponent<T>()) {
                    ref = Ref<T>(c);
                    return {};
                }
            } else {
                if constexpr (std::is_base_of_v<T, Transform>) return {};
                if (t.components)
                    for (Component* c : *t.components)
                        if (dynamic_cast<T*>(c)) return {};
            }
            return "names an object without a " + TypeNameOf<T>() + " component";
        } else {
            return "names an object, which is not a " + TypeNameOf<T>();
        }
    }
    if constexpr (std::is_base_of_v<Component, T> || std::is_same_v<T, Object>) {
        if (T* c = dynamic_cast<T*>(t.component)) {
            ref = Ref<T>(c);
            return {};
        }
        return "names a " + std::string(t.component ? t.component->TypeName() : "?") + " component, not a " +
               TypeNameOf<T>();
    } else {
        return "names a component, not a " + TypeNameOf<T>();
    }
}

}  // namespace scene_detail

// Reads one JSON object into a type's declared fields (see SceneFile for the forms).
class SceneFieldReader {
public:
    SceneFieldReader(SceneReadContext& ctx, const JsonValue& object, std::string where)
        : ctx_(ctx), object_(object), where_(std::move(where)) {}

    template <class F>
    void operator()(const char* name, F& field) {
        if (ctx_.failed) return;
        const JsonValue* value = Find(name);
        if (!value) return;
        // The field's place is written after the object's and taken off again, rather than a new
        // string made for every field.
        const std::size_t base = where_.size();
        where_ += '.';
        where_ += name;
        Read(ctx_, *value, field, where_);
        where_.resize(base);
    }

    // The member named `name`, or null. Files mostly list members in the order types declare their
    // fields, so the search starts after the member found last.
    const JsonValue* Find(std::string_view name) {
        if (!object_.is_object()) return nullptr;
        const auto& members =
            static_cast<const JsonValue::object_t::Container&>(object_.get_ref<const JsonValue::object_t&>());
        const std::size_t n = members.size();
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t i = cursor_ + k;
            if (i >= n) i -= n;
            if (members[i].first == name) {
                cursor_ = i + 1;
                return &members[i].second;
            }
        }
        return nullptr;
    }

    template <class F>
    static void Read(SceneReadContext& ctx, const JsonValue& j, F& out, const std::string& where) {
        if (ctx.failed) return;
        if (ctx.depth >= json_detail::kMaxDepth) return ctx.Fail(where, "fields nest too deeply");
        ++ctx.depth;
        ReadValue(ctx, j, out, where);
        --ctx.depth;
    }

private:
    template <class F>
    static void ReadValue(SceneReadContext& ctx, const JsonValue& j, F& out, const std::string& where) {
        using namespace scene_detail;
        if constexpr (IsRef<F>::value) {
            ReadRef(ctx, j, out, where);
        } else if constexpr (kIsAsset<F>) {
            ReadAsset(ctx, j, out, where);
        } else if constexpr (kIsMath<F>) {
            std::string error;
            if (j.is_array()) {
                if (!ReadArray(j, out, error)) ctx.Fail(where, error);
            } else if (!JsonUtility::FromJsonValueOverwrite(j, out, &error)) {
                ctx.Fail(where, error);
            }
        } else if constexpr (json_detail::IsOptional<F>::value && NeedsSceneReader<F>()) {
            if (j.is_null()) {
                out.reset();
            } else {
                if (!out) out.emplace();
                Read(ctx, j, *out, where);
            }
        } else if constexpr (json_detail::IsVector<F>::value && NeedsSceneReader<F>()) {
            if (!j.is_array()) return ctx.Fail(where, std::string("expected array, found ") + j.type_name());
            out.clear();
            out.resize(j.size());
            std::string at = where;  // each element's place, written over the last one's
            const std::size_t base = at.size();
            for (std::size_t i = 0; i < j.size() && !ctx.failed; ++i) {
                at.resize(base);
                at += '[';
                at += std::to_string(i);
                at += ']';
                Read(ctx, j[i], out[i], at);
            }
        } else if constexpr (json_detail::HasMemberFields<F>) {
            if (!j.is_object())
                return ctx.Fail(where, std::string("expected object, found ") + j.type_name());
            SceneFieldReader inner(ctx, j, where);
            out.Fields(inner);
        } else if constexpr (JsonSkip<F>::value) {
            // Events, callbacks and pointers are wired by code, not by files.
        } else {
            std::string error;
            if (!JsonUtility::FromJsonValueOverwrite(j, out, &error)) ctx.Fail(where, error);
        }
    }

    template <class T>
    static void ReadRef(SceneReadContext& ctx, const JsonValue& j, Ref<T>& out, const std::string& where) {
        if (j.is_null()) {
            out.reset();
            return;
        }
        auto id = scene_detail::RefId(j);
        if (!id)
            return ctx.Fail(where,
                            std::string("expected {\"$ref\": \"id\"} or null, found ") + j.type_name());
        Ref<T>* slot = &out;
        ctx.refs.push_back(
            {*id, where, [slot](const SceneRefTarget& t) { return scene_detail::AssignRef(*slot, t); }});
    }

    template <class T>
    static void ReadAsset(SceneReadContext& ctx, const JsonValue& j, std::shared_ptr<T>& out,
                          const std::string& where) {
        if (j.is_null()) {
            out.reset();
            return;
        }
        if constexpr (std::is_same_v<T, Material>) {
            out = ctx.MaterialFrom(j, where);
        } else if constexpr (std::is_same_v<T, Sprite>) {
            out = ctx.SpriteFrom(j, where);
        } else {
            if (!j.is_string())
                return ctx.Fail(where, std::string("expected an asset path, found ") + j.type_name());
            if constexpr (std::is_same_v<T, Mesh>)
                out = ctx.LoadMesh(j.template get<std::string>(), where);
            else
                out = ctx.LoadTexture(j.template get<std::string>(), where);
        }
    }

    SceneReadContext& ctx_;
    const JsonValue& object_;
    std::string where_;
    std::size_t cursor_ = 0;
};
