/*
 * Turns scene JSON into live objects in two passes, so that a bad file is refused before anything
 * is added to the scene. Parser first flattens the object tree into a list of specs and a map of
 * ids. ReadAndResolve then reads the components' fields and links the references, once against
 * throwaway components and once more against the real ones. The specs point into the JSON document
 * and the component registry, so both must outlive the build. Failures travel as text with the
 * place in front, and the first one is the one reported.
 */
#include "engine/SceneFile.h"

#include <map>

#include "core/Debug.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Scene.h"

// --- array forms of the math types -------------------------------------------------------------

namespace scene_detail {
namespace {
// Checks the length and each element before a caller reads `out`; on false, `out` may be partly
// filled and must not be used. `out` needs room for `max` floats, and `n` tells which of the
// allowed lengths came in.
bool Numbers(const JsonValue& j, std::size_t min, std::size_t max, float* out, std::size_t& n,
             std::string& error) {
    if (!j.is_array() || j.size() < min || j.size() > max) {
        error = min == max ? "expected an array of " + std::to_string(min) + " numbers"
                           : "expected an array of " + std::to_string(min) + " to " + std::to_string(max) +
                                 " numbers";
        return false;
    }
    n = j.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!j[i].is_number()) {
            error = "expected an array of numbers, found " + std::string(j[i].type_name()) + " at [" +
                    std::to_string(i) + "]";
            return false;
        }
        double d = j[i].get<double>();
        // Float tops out near 3.4e38, so a finite double such as 1e39 has no float value. The
        // limit refuses it here, before the narrowing below.
        if (!std::isfinite(d) || std::fabs(d) > 3.0e38) {
            error = "number out of range at [" + std::to_string(i) + "]";
            return false;
        }
        out[i] = static_cast<float>(d);
    }
    return true;
}
}  // namespace

bool ReadArray(const JsonValue& j, Vector2& out, std::string& error) {
    float v[2];
    std::size_t n;
    if (!Numbers(j, 2, 2, v, n, error)) return false;
    out = {v[0], v[1]};
    return true;
}

bool ReadArray(const JsonValue& j, Vector3& out, std::string& error) {
    float v[3];
    std::size_t n;
    if (!Numbers(j, 3, 3, v, n, error)) return false;
    out = {v[0], v[1], v[2]};
    return true;
}

bool ReadArray(const JsonValue& j, Quaternion& out, std::string& error) {
    float v[4];
    std::size_t n;
    if (!Numbers(j, 3, 4, v, n, error)) return false;
    // Three numbers are Euler angles, so [0, 90, 0] is passed to Euler; four are the quaternion's
    // own components, stored without normalising.
    out = n == 3 ? Quaternion::Euler(v[0], v[1], v[2]) : Quaternion{v[0], v[1], v[2], v[3]};
    return true;
}

bool ReadArray(const JsonValue& j, Color& out, std::string& error) {
    float v[4];
    std::size_t n;
    if (!Numbers(j, 3, 4, v, n, error)) return false;
    // Alpha defaults to opaque: [1, 0, 0] becomes (1, 0, 0, 1). `v[3]` is unset when only three
    // numbers came, so `n` must be tested first.
    out = {v[0], v[1], v[2], n == 4 ? v[3] : 1.0f};
    return true;
}

bool ReadArray(const JsonValue& j, Rect& out, std::string& error) {
    float v[4];
    std::size_t n;
    if (!Numbers(j, 4, 4, v, n, error)) return false;
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

std::optional<std::string> RefId(const JsonValue& j) {
    // The size test makes the form exact: {"$ref": "door"} gives door, while an object with a
    // second key beside it gives none.
    if (!j.is_object() || j.size() != 1) return std::nullopt;
    auto it = j.find("$ref");
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}
}  // namespace scene_detail

// --- SceneReadContext ------------------------------------------------------------------------

void SceneReadContext::Fail(const std::string& where, const std::string& message) {
    // Only the first failure is kept. Readers may carry on after one, as SpriteFrom does with its
    // optional members, and a later error can't hide the cause.
    if (failed) return;
    failed = true;
    error = where.empty() ? message : where + ": " + message;
}

std::shared_ptr<Mesh> SceneReadContext::LoadMesh(const std::string& path, const std::string& where) {
    if (!assets) {
        Fail(where, "mesh '" + path + "' can't be loaded: the scene has no bundle to take assets from");
        return nullptr;
    }
    std::string why;
    auto mesh = assets->LoadMesh(path, &why);
    if (!mesh) Fail(where, why.empty() ? "no mesh '" + path + "'" : why);
    return mesh;
}

std::shared_ptr<Texture2D> SceneReadContext::LoadTexture(const std::string& path, const std::string& where) {
    if (!assets) {
        Fail(where, "texture '" + path + "' can't be loaded: the scene has no bundle to take assets from");
        return nullptr;
    }
    std::string why;
    auto tex = assets->LoadTexture(path, &why);
    if (!tex) Fail(where, why.empty() ? "no texture '" + path + "'" : why);
    return tex;
}

std::shared_ptr<Material> SceneReadContext::MaterialFrom(const JsonValue& json, const std::string& where) {
    if (json.is_string()) {
        const std::string path = json.get<std::string>();
        if (!assets) {
            Fail(where,
                 "material '" + path + "' can't be loaded: the scene has no bundle to take assets from");
            return nullptr;
        }
        std::string why;
        auto m = assets->LoadMaterial(path, &why);
        if (!m) Fail(where, why.empty() ? "no material '" + path + "'" : why);
        return m;
    }
    std::string why;
    // ReadMaterial works in a context of its own, so its failure has to be carried over; `where`
    // is put in front of the place it names inside the material.
    auto m = SceneFile::ReadMaterial(json, assets, &why);
    if (!m) Fail(where, why);
    return m;
}

std::shared_ptr<Sprite> SceneReadContext::SpriteFrom(const JsonValue& json, const std::string& where) {
    if (json.is_string()) {
        auto tex = LoadTexture(json.get<std::string>(), where);
        if (!tex) return nullptr;
        // A bare path means the whole picture with the pivot in its middle: a 64 x 32 texture
        // gives the rectangle (0, 0, 64, 32).
        Rect whole{0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())};
        return Sprite::Create(tex, whole, {0.5f, 0.5f});
    }
    if (!json.is_object()) {
        Fail(where, std::string("expected a texture path or a sprite object, found ") + json.type_name());
        return nullptr;
    }
    auto texIt = json.find("texture");
    if (texIt == json.end() || !texIt->is_string()) {
        Fail(where, "a sprite needs \"texture\": a texture path");
        return nullptr;
    }
    auto tex = LoadTexture(texIt->get<std::string>(), where + ".texture");
    if (!tex) return nullptr;
    auto sprite = Sprite::Create(
        tex, {0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())}, {0.5f, 0.5f});
    if (auto it = json.find("rect"); it != json.end())
        SceneFieldReader::Read(*this, *it, sprite->rect, where + ".rect");
    if (auto it = json.find("pivot"); it != json.end())
        SceneFieldReader::Read(*this, *it, sprite->pivot, where + ".pivot");
    if (auto it = json.find("pixelsPerUnit"); it != json.end())
        SceneFieldReader::Read(*this, *it, sprite->pixelsPerUnit, where + ".pixelsPerUnit");
    // One test covers the three reads above. It must come before the range checks, which would
    // otherwise judge values that were never read properly.
    if (failed) return nullptr;
    const Rect& r = sprite->rect;
    // Touching the edge is allowed: on a texture 64 pixels wide, x 32 with width 32 ends at 64 and
    // passes, while width 33 doesn't. Zero sizes pass too.
    if (r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0 || r.xMax() > static_cast<float>(tex->width()) ||
        r.yMax() > static_cast<float>(tex->height())) {
        Fail(where + ".rect", "the sprite's rectangle lies outside its " + std::to_string(tex->width()) +
                                  "x" + std::to_string(tex->height()) + " texture");
        return nullptr;
    }
    // Written as a negated comparison so that NaN fails as well as zero and negative values.
    if (!(sprite->pixelsPerUnit > 0)) {
        Fail(where + ".pixelsPerUnit", "must be greater than 0");
        return nullptr;
    }
    return sprite;
}

// --- materials -------------------------------------------------------------------------------

std::shared_ptr<Material> SceneFile::ReadMaterial(const JsonValue& json, SceneAssets* assets,
                                                  std::string* error) {
    auto fail = [&](const std::string& message) -> std::shared_ptr<Material> {
        if (error) *error = message;
        return nullptr;
    };
    if (!json.is_object()) return fail(std::string("expected a material object, found ") + json.type_name());
    auto m = std::make_shared<Material>();
    SceneReadContext ctx(assets);
    for (const auto& [key, value] : json.items()) {
        if (key == "name" || key == "shader") {
            if (!value.is_string()) return fail(key + ": expected string, found " + value.type_name());
            (key == "name" ? m->name : m->shaderName) = value.get<std::string>();
        } else if (key == "floats" || key == "colors" || key == "textures") {
            if (!value.is_object()) return fail(key + ": expected object, found " + value.type_name());
            for (const auto& [property, v] : value.items()) {
                const std::string where = key + "." + property;
                if (key == "floats") {
                    float f = 0;
                    SceneFieldReader::Read(ctx, v, f, where);
                    if (!ctx.failed) m->SetFloat(property, f);
                } else if (key == "colors") {
                    Color c;
                    SceneFieldReader::Read(ctx, v, c, where);
                    if (!ctx.failed) m->SetColor(property, c);
                } else {
                    std::shared_ptr<Texture2D> tex;
                    SceneFieldReader::Read(ctx, v, tex, where);
                    if (!ctx.failed) m->SetTexture(property, std::move(tex));
                }
                // Stops at the first bad property; the half-filled material is dropped with `m`,
                // so a caller gets a complete one or null.
                if (ctx.failed) return fail(ctx.error);
            }
        }
        // Other keys are ignored, as everywhere in our JSON.
    }
    return m;
}

// --- the file --------------------------------------------------------------------------------

namespace {

// Bounds the recursion of Parser::Object. Root objects have depth 0, so 200 levels pass and a
// child at depth 200 is refused.
constexpr int kMaxDepth = 200;

// One component as parsed, not yet created. `type` points into the registry and `fields` into the
// JSON document; `fields` stays null when the file gives none, and an empty `enabled` leaves the
// component's own default alone.
struct ComponentSpec {
    const ComponentRegistry::Entry* type = nullptr;
    const JsonValue* fields = nullptr;
    std::optional<bool> enabled;
    std::string where;
};

// One object of the flattened tree. `parent` indexes the same list and is always smaller than the
// object's own index, because a parent is appended before its children are parsed; -1 marks a
// root. BuildDocument relies on that order.
struct ObjectSpec {
    int parent = -1;
    std::string name = "GameObject";
    bool active = true;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale{1, 1, 1};
    std::string path;  // "Root/Child", for messages
    std::vector<ComponentSpec> components;
};

// Where an id leads, as positions instead of pointers: the same map then serves both the throwaway
// components and the real ones, whose lists have the same layout.
struct IdTarget {
    int object = -1;
    int component = -1;  // -1: the object itself
};

// The member `key` of an object, or null; without the length of the key worked out for every
// member it is compared with, as a lookup by a C string does.
const JsonValue* Member(const JsonValue& o, std::string_view key) {
    if (!o.is_object()) return nullptr;
    for (const auto& [k, v] : o.get_ref<const JsonValue::object_t&>())
        if (k == key) return &v;
    return nullptr;
}

class Parser {
public:
    Parser(const ComponentRegistry& registry) : registry_(registry) {}

    bool Parse(const JsonValue& doc) {
        if (!doc.is_object())
            return Fail("", std::string("a scene file is a JSON object, found ") + doc.type_name());
        auto it = doc.find("objects");
        if (it == doc.end()) return true;  // an empty scene
        if (!it->is_array()) return Fail("objects", std::string("expected array, found ") + it->type_name());
        for (std::size_t i = 0; i < it->size(); ++i)
            if (!Object((*it)[i], -1, "objects[" + std::to_string(i) + "]", 0)) return false;
        return true;
    }

    std::vector<ObjectSpec> objects;
    std::map<std::string, IdTarget, std::less<>> ids;
    std::string error;

private:
    bool Fail(const std::string& where, const std::string& message) {
        error = where.empty() ? message : where + ": " + message;
        return false;
    }

    // Having no id is fine; such a target just can't be referred to. Objects and components share
    // one id space, and emplace leaves an existing entry alone, which is how a duplicate shows.
    bool Id(const JsonValue& o, const std::string& where, IdTarget target) {
        const JsonValue* it = Member(o, "id");
        if (!it) return true;
        if (!it->is_string() || it->get_ref<const std::string&>().empty())
            return Fail(where + ".id", "expected a non-empty string");
        const std::string& id = it->get_ref<const std::string&>();
        if (!ids.emplace(id, target).second) return Fail(where + ".id", "id '" + id + "' is used twice");
        return true;
    }

    // Parses one object, appends it, then recurses into its children, giving a depth-first list
    // with parents first: root A with child B, then root C, become 0, 1 and 2.
    bool Object(const JsonValue& o, int parent, const std::string& where, int depth) {
        if (depth >= kMaxDepth) return Fail(where, "objects nest too deeply");
        if (!o.is_object()) return Fail(where, std::string("expected object, found ") + o.type_name());
        ObjectSpec spec;
        spec.parent = parent;
        if (const JsonValue* it = Member(o, "name")) {
            if (!it->is_string())
                return Fail(where + ".name", std::string("expected string, found ") + it->type_name());
            spec.name = it->get<std::string>();
        }
        if (const JsonValue* it = Member(o, "active")) {
            if (!it->is_boolean())
                return Fail(where + ".active", std::string("expected boolean, found ") + it->type_name());
            spec.active = it->get<bool>();
        }
        spec.path = parent < 0 ? spec.name : objects[static_cast<std::size_t>(parent)].path + "/" + spec.name;
        const std::string label = where + " '" + spec.path + "'";

        if (const JsonValue* it = Member(o, "transform")) {
            if (!it->is_object())
                return Fail(label + ".transform", std::string("expected object, found ") + it->type_name());
            SceneReadContext ctx(nullptr);
            if (const JsonValue* p = Member(*it, "position"))
                SceneFieldReader::Read(ctx, *p, spec.position, label + ".transform.position");
            if (const JsonValue* r = Member(*it, "rotation")) {
                // An object form with x, y, z only is Euler angles too.
                if (r->is_object() && !r->contains("w")) {
                    Vector3 euler;
                    SceneFieldReader::Read(ctx, *r, euler, label + ".transform.rotation");
                    spec.rotation = Quaternion::Euler(euler.x, euler.y, euler.z);
                } else {
                    SceneFieldReader::Read(ctx, *r, spec.rotation, label + ".transform.rotation");
                }
            }
            if (const JsonValue* s = Member(*it, "scale"))
                SceneFieldReader::Read(ctx, *s, spec.scale, label + ".transform.scale");
            // `ctx.error` already begins with its place, hence the empty `where`.
            if (ctx.failed) return Fail("", ctx.error);
        }

        // The index this object will get. Nothing is appended to `objects` until the push_back
        // below, so the ids recorded in between stay right.
        const int index = static_cast<int>(objects.size());
        if (!Id(o, label, {index, -1})) return false;

        if (const JsonValue* it = Member(o, "rectTransform")) {
            if (!it->is_object())
                return Fail(label + ".rectTransform",
                            std::string("expected object, found ") + it->type_name());
            const auto* type = registry_.Find("RectTransform");
            if (!type)
                return Fail(label + ".rectTransform",
                            "the RectTransform component type is not registered (the UI layer registers it)");
            // Here the JSON object itself holds the fields, with no "fields" member around it. It
            // goes in first, so it takes component index 0 and the listed components follow from
            // 1.
            spec.components.push_back({type, it, std::nullopt, spec.path + ": RectTransform"});
        }

        if (const JsonValue* it = Member(o, "components")) {
            if (!it->is_array())
                return Fail(label + ".components", std::string("expected array, found ") + it->type_name());
            for (std::size_t i = 0; i < it->size(); ++i) {
                const JsonValue& c = (*it)[i];
                const std::string cw = label + ".components[" + std::to_string(i) + "]";
                if (!c.is_object()) return Fail(cw, std::string("expected object, found ") + c.type_name());
                const JsonValue* t = Member(c, "type");
                if (!t || !t->is_string()) return Fail(cw, "a component needs \"type\": a type name");
                const std::string& typeName = t->get_ref<const std::string&>();
                const auto* type = registry_.Find(typeName);
                if (!type) {
                    if (typeName == "Transform")
                        return Fail(cw,
                                    "Transform is not listed as a component; use the object's \"transform\"");
                    return Fail(cw, "unknown component type '" + typeName + "'");
                }
                ComponentSpec cs{type, nullptr, std::nullopt, spec.path + ": " + typeName};
                if (const JsonValue* f = Member(c, "fields")) {
                    if (!f->is_object())
                        return Fail(cw + ".fields", std::string("expected object, found ") + f->type_name());
                    cs.fields = f;
                }
                if (const JsonValue* e = Member(c, "enabled")) {
                    if (!e->is_boolean())
                        return Fail(cw + ".enabled",
                                    std::string("expected boolean, found ") + e->type_name());
                    cs.enabled = e->get<bool>();
                }
                // The current size is the position the push_back below gives this component. It
                // counts a rectTransform too, so it can differ from `i`.
                if (!Id(c, cw, {index, static_cast<int>(spec.components.size())})) return false;
                spec.components.push_back(std::move(cs));
            }
        }

        // Must happen before the children: each reads its parent's path from `objects` and stores
        // `index` as its parent. `spec` is moved from after this, so the code below uses `label`
        // and `index` only.
        objects.push_back(std::move(spec));

        if (const JsonValue* it = Member(o, "children")) {
            if (!it->is_array())
                return Fail(label + ".children", std::string("expected array, found ") + it->type_name());
            for (std::size_t i = 0; i < it->size(); ++i)
                if (!Object((*it)[i], index, label + ".children[" + std::to_string(i) + "]", depth + 1))
                    return false;
        }
        return true;
    }

    const ComponentRegistry& registry_;
};

// Stands in for missing fields. Being static, it outlives the references handed out during a
// build.
const JsonValue& EmptyObject() {
    static const JsonValue empty = JsonValue::object();
    return empty;
}

// Reads every component's fields into `components` (parallel to the specs) and resolves the
// references; `objects` is null while checking against throwaway components.
bool ReadAndResolve(const Parser& parsed, SceneAssets* assets,
                    const std::vector<std::vector<Component*>>& components,
                    const std::vector<GameObject*>* objects, std::string& error) {
    SceneReadContext ctx(assets);
    for (std::size_t o = 0; o < parsed.objects.size(); ++o) {
        const ObjectSpec& spec = parsed.objects[o];
        for (std::size_t c = 0; c < spec.components.size(); ++c) {
            const ComponentSpec& cs = spec.components[c];
            // Components without fields are read as well, from an empty object, so that a type's
            // reader also runs when the file says nothing about its fields.
            cs.type->read(*components[o][c], cs.fields ? *cs.fields : EmptyObject(), ctx, cs.where);
            if (ctx.failed) {
                error = ctx.error;
                return false;
            }
        }
    }
    // References wait until every component has been read, since an id may name something later in
    // the file. Each slot carries the id, the place for messages and the function that takes the
    // target.
    for (const auto& slot : ctx.refs) {
        auto it = parsed.ids.find(slot.id);
        if (it == parsed.ids.end()) {
            error = slot.where + ": unknown id '" + slot.id + "'";
            return false;
        }
        const IdTarget& id = it->second;
        SceneRefTarget target;
        const auto o = static_cast<std::size_t>(id.object);
        if (id.component < 0) {
            // An object target is marked by `isObject` and not by its pointer, which is null
            // during the check. Its component list goes along in both passes, so a slot has
            // something to judge even when there is no object.
            target.isObject = true;
            target.object = objects ? (*objects)[o] : nullptr;
            target.components = &components[o];
        } else {
            target.component = components[o][static_cast<std::size_t>(id.component)];
        }
        if (std::string why = slot.assign(target); !why.empty()) {
            error = slot.where + ": '" + slot.id + "' " + why;
            return false;
        }
    }
    return true;
}

}  // namespace

bool SceneFile::Build(std::string_view text, Scene& into, const ComponentRegistry& registry,
                      SceneAssets* assets, std::string* error, std::vector<Ref<GameObject>>* created) {
    std::string why;
    auto doc = JsonUtility::Parse(text, &why);
    if (!doc) {
        if (error) *error = "malformed scene file: " + why;
        return false;
    }
    // `doc` stays alive through this call, which matters because the parsed specs keep pointers
    // into it.
    return BuildDocument(*doc, into, registry, assets, error, created);
}

bool SceneFile::BuildDocument(const JsonValue& document, Scene& into, const ComponentRegistry& registry,
                              SceneAssets* assets, std::string* error,
                              std::vector<Ref<GameObject>>* created) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    Engine* engine = Engine::Current();
    if (!engine) return fail("no engine is running");

    Parser parsed(registry);
    if (!parsed.Parse(document)) return fail(parsed.error);

    // Check: every field, asset and reference against components attached to nothing.
    std::string why;
    {
        // `owned` keeps the throwaway components alive while `probes` lends out plain pointers in
        // the layout ReadAndResolve expects, [object][component]. Both go at the end of this
        // block, before any real object exists.
        std::vector<std::vector<std::unique_ptr<Component>>> owned(parsed.objects.size());
        std::vector<std::vector<Component*>> probes(parsed.objects.size());
        for (std::size_t o = 0; o < parsed.objects.size(); ++o)
            for (const ComponentSpec& cs : parsed.objects[o].components) {
                owned[o].push_back(cs.type->make());
                probes[o].push_back(owned[o].back().get());
            }
        if (!ReadAndResolve(parsed, assets, probes, nullptr, why)) return fail(why);
    }

    // Build: nothing below can be refused any more; the batch holds Awake back until all is set.
    engine->BeginBatch();
    std::vector<GameObject*> objects(parsed.objects.size());
    std::vector<std::vector<Component*>> components(parsed.objects.size());
    for (std::size_t o = 0; o < parsed.objects.size(); ++o) {
        const ObjectSpec& spec = parsed.objects[o];
        // The parent's slot is already filled, as parents come first in the list. Roots go into
        // the scene, the others under their parent.
        GameObject* go = spec.parent < 0
                             ? GameObject::Create(spec.name, into)
                             : GameObject::Create(spec.name, objects[static_cast<std::size_t>(spec.parent)]);
        objects[o] = go;
        go->transform().localPosition = spec.position;
        go->transform().localRotation = spec.rotation;
        go->transform().localScale = spec.scale;
        if (!spec.active) go->SetActive(false);
        for (const ComponentSpec& cs : spec.components) {
            // Added in spec order, so the positions match those stored in `ids`: component 2 of
            // the spec is components[o][2].
            Component* c = cs.type->add(*go);
            components[o].push_back(c);
            // Without "enabled" in the file nothing is set. On a component that isn't a Behaviour
            // the value has no effect.
            if (cs.enabled)
                if (auto* b = dynamic_cast<Behaviour*>(c)) b->SetEnabled(*cs.enabled);
        }
    }
    // Runs once all objects and components exist, so a reference can reach any of them, whatever
    // the order in the file. Fields are read anew from the JSON; no field value is carried over
    // from the check.
    bool ok = ReadAndResolve(parsed, assets, components, &objects, why);
    if (!ok) {
        // Only a component whose reading depends on more than the file could get here; keep its
        // objects from waking half-made.
        Debug::LogError("scene '" + into.name() + "' was built incompletely: " + why);
        // Switching off the roots is enough, as their descendants are then inactive in the
        // hierarchy.
        for (std::size_t o = 0; o < objects.size(); ++o)
            if (parsed.objects[o].parent < 0) objects[o]->SetActive(false);
    }
    // The caller gets the objects in spec order, even when `ok` is false, and before EndBatch lets
    // any of them wake.
    if (created)
        for (GameObject* go : objects) created->emplace_back(go);
    engine->EndBatch();
    // False here doesn't mean an untouched scene, unlike the refusals above: the objects remain,
    // with their roots inactive.
    return ok ? true : fail(why);
}
