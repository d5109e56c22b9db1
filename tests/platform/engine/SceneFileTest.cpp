/*
 * Builds scenes from JSON text and checks the objects, component fields, references and wake-up
 * calls that result. The test components expose their members through a templated visitor method,
 * and the registry maps the type names in the text to them. Most tests go through a fixture that
 * builds without a bundle into one scene, while the last runs the builder inside the engine's own
 * scene loads. Refusals are checked from two sides: the error must name the place or the problem,
 * and the scene must stay empty with no component woken.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/Debug.h"
#include "core/Event.h"
#include "engine/Camera.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/SceneFile.h"

namespace {

// Counts wake-ups across all instances, because the builder creates the components itself and a
// refused build leaves none to ask. The fixture resets it before each test.
int g_awakes = 0;

// The gap between the values matters: a file's 2 has to become Busy by value, where reading it as
// a position in the list would find no such entry.
enum class Mood { Calm = 0, Busy = 2 };

// A plain record, not a component, holding a reference. It shows that references are resolved
// inside nested records and in lists of them, with a path such as "links[0].target" in the error.
struct Link {
    std::string label;
    Ref<GameObject> target;
    // The visitor is a template parameter, so this one list of names and members serves whatever
    // visitor type is passed in. The strings are the keys used in the file; a member left out here
    // could not be set from it.
    template <class V>
    void Fields(V& v) {
        v("label", label);
        v("target", target);
    }
};

// A record that holds records of its own kind (a tree of steps).
struct Nest {
    int mark = 0;
    std::vector<Nest> inner;
    // A second way to recurse, through an optional, so the depth limit is tested on both kinds of
    // field. Nest is still incomplete at this point, which std::vector permits for its element
    // type.
    std::optional<std::vector<Nest>> maybe;
    template <class V>
    void Fields(V& v) {
        v("mark", mark);
        v("inner", inner);
        v("maybe", maybe);
    }
};

// Gives the recursive record a component to live in, since files set fields on components.
class Nesting : public Behaviour {
    FX_COMPONENT(Nesting)
public:
    Nest root;
    template <class V>
    void Fields(V& v) {
        v("root", root);
    }
};

// A behaviour with one field of every kind a scene file can set.
class Wiring : public Behaviour {
    FX_COMPONENT(Wiring)
public:
    // The defaults differ from the values the tests put in the file, so a field that was skipped
    // shows up as a mismatch.
    int count = 1;
    std::string title = "none";
    std::vector<float> weights;
    Mood mood = Mood::Calm;
    Vector3 offset;
    Color tint;
    Quaternion turn;
    Ref<GameObject> target;
    Ref<MeshRenderer> renderer;
    Ref<Transform> anchor;
    std::vector<Ref<Wiring>> peers;
    Link link;
    std::vector<Link> links;
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
    // Listed among the fields although a file cannot fill it: the first test gives it a string and
    // the build still succeeds.
    Event<> onFire;

    // Has to be recorded during Awake. Checked after the build, the target would be set whether it
    // was resolved before or after waking.
    bool awakeSawTarget = false;
    bool enabledHookRan = false;

    template <class V>
    void Fields(V& v) {
        v("count", count);
        v("title", title);
        v("weights", weights);
        v("mood", mood);
        v("offset", offset);
        v("tint", tint);
        v("turn", turn);
        v("target", target);
        v("renderer", renderer);
        v("anchor", anchor);
        v("peers", peers);
        v("link", link);
        v("links", links);
        v("mesh", mesh);
        v("material", material);
        v("onFire", onFire);
    }

protected:
    void Awake() override {
        ++g_awakes;
        awakeSawTarget = static_cast<bool>(target);
    }
    void OnEnable() override { enabledHookRan = true; }
};

// Holds a registry, an engine on a manual clock and an empty scene for each test. Types are
// registered in SetUp, so a test can build at once; the RectTransform type is not among them,
// which one refusal case depends on.
class SceneFiles : public ::testing::Test {
protected:
    void SetUp() override {
        g_awakes = 0;
        RegisterEngineComponents(registry);
        registry.Register<Wiring>("Wiring");
        registry.Register<Nesting>("Nesting");
    }

    // Passes no bundle, so a mesh named by path cannot be found; the "mesh without a bundle" case
    // relies on that.
    bool Build(const std::string& text, std::string* error = nullptr) {
        return SceneFile::Build(text, scene, registry, nullptr, error);
    }

    ComponentRegistry registry;
    // Must stay above the scene reference, whose initialiser calls into it; members are
    // initialised in declaration order.
    Engine engine{std::make_unique<ManualClock>()};
    Scene& scene = engine.CreateScene("Module");
};

// Used on rotated vectors instead of quaternions: q and -q are the same rotation but compare
// unequal, and file values such as 0.7071068 are rounded.
void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// One file covers the accepted spellings: rotations as three angles, as an object without w or as
// four quaternion numbers, and vectors as arrays. It also holds a key the component doesn't know,
// which is skipped rather than refused.
TEST_F(SceneFiles, BuildsObjectsTransformsAndFields) {
    std::string error;
    ASSERT_TRUE(Build(R"({"objects": [
        {"name": "Root", "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
         "components": [{"type": "Wiring", "fields": {
             "count": 7, "title": "hello", "weights": [0.5, 1.5], "mood": 2, "offset": [1, 0, -1],
             "tint": [1, 0.5, 0], "turn": {"x": 0, "y": 0, "z": 0, "w": 1}, "onFire": "ignored",
             "unknownKey": {"anything": true}}}],
         "children": [
            {"name": "Arm", "active": false, "transform": {"rotation": {"x": 90, "y": 0, "z": 0}},
             "children": [{"name": "Hand"}]},
            {}]},
        {"name": "Second", "transform": {"rotation": [0, 0, 0.7071068, 0.7071068]}}]})",
                      &error))
        << error;
    ASSERT_EQ(scene.rootCount(), 2);
    GameObject* root = scene.FindRoot("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->transform().localPosition, (Vector3{1, 2, 3}));
    EXPECT_EQ(root->transform().localScale, (Vector3{2, 2, 2}));
    // Three numbers are angles in degrees, so 90 about y carries +z to +x. Read as radians the
    // result would miss by far more than the tolerance.
    ExpectNear(root->transform().localRotation * Vector3{0, 0, 1}, {1, 0, 0});
    ASSERT_EQ(root->childCount(), 2);
    GameObject* arm = root->Find("Arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_FALSE(arm->activeSelf());
    // An object with x, y and z but no w is read as angles as well: 90 about x carries +y to +z.
    ExpectNear(arm->transform().localRotation * Vector3{0, 1, 0}, {0, 0, 1});
    EXPECT_NE(root->Find("Arm/Hand"), nullptr);
    // The empty object {} in the children list still creates a child, under the default name.
    EXPECT_EQ(root->GetChild(1)->name, "GameObject");
    // Four numbers are a quaternion in x, y, z, w order. Here z and w are both sin 45 = cos 45, a
    // quarter turn about z that carries +x to +y.
    ExpectNear(scene.FindRoot("Second")->transform().localRotation * Vector3{1, 0, 0}, {0, 1, 0});

    auto* w = root->GetComponent<Wiring>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->count, 7);
    EXPECT_EQ(w->title, "hello");
    EXPECT_EQ(w->weights, (std::vector<float>{0.5f, 1.5f}));
    EXPECT_EQ(w->mood, Mood::Busy);
    EXPECT_EQ(w->offset, (Vector3{1, 0, -1}));
    // The file gives three channels; the missing alpha becomes 1.
    EXPECT_EQ(w->tint, (Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(w->turn, Quaternion::identity());
    EXPECT_EQ(g_awakes, 1);
}

// The first object refers to "lamp", "r1" and "w2", which appear later in the text, so a reference
// cannot be resolved at the moment it is read. It has to wait until the objects and components
// exist, yet be set before any Awake runs.
TEST_F(SceneFiles, ReferencesResolveForwardsAndAreSetBeforeAwake) {
    std::string error;
    ASSERT_TRUE(Build(R"({"objects": [
        {"id": "root", "name": "Root", "components": [
            {"type": "Wiring", "id": "w1", "fields": {
                "target": {"$ref": "lamp"}, "renderer": {"$ref": "r1"}, "anchor": {"$ref": "lamp"},
                "peers": [{"$ref": "w2"}, null, {"$ref": "w1"}],
                "link": {"label": "up", "target": {"$ref": "root"}},
                "links": [{"label": "a", "target": {"$ref": "lamp"}}, {"label": "b"}]}}]},
        {"id": "lamp", "name": "Lamp", "components": [
            {"type": "MeshFilter"},
            {"type": "MeshRenderer", "id": "r1"},
            {"type": "Wiring", "id": "w2", "fields": {"renderer": {"$ref": "lamp"}}}]}]})",
                      &error))
        << error;
    GameObject* root = scene.FindRoot("Root");
    GameObject* lamp = scene.FindRoot("Lamp");
    auto* w1 = root->GetComponent<Wiring>();
    auto* w2 = lamp->GetComponent<Wiring>();
    auto* r1 = lamp->GetComponent<MeshRenderer>();
    EXPECT_EQ(w1->target, lamp);
    EXPECT_EQ(w1->renderer, r1);
    // The anchor is given the id of an object, and a Transform field takes that object's
    // transform.
    EXPECT_EQ(w1->anchor, &lamp->transform());
    // A null entry keeps its place in the list, so w1 stays at index 2 and does not move up to 1.
    ASSERT_EQ(w1->peers.size(), 3u);
    EXPECT_EQ(w1->peers[0], w2);
    EXPECT_FALSE(w1->peers[1]);
    EXPECT_EQ(w1->peers[2], w1);
    EXPECT_EQ(w1->link.label, "up");
    EXPECT_EQ(w1->link.target, root);
    ASSERT_EQ(w1->links.size(), 2u);
    EXPECT_EQ(w1->links[0].target, lamp);
    // The second link omits its target, which leaves the reference empty and is no error.
    EXPECT_FALSE(w1->links[1].target);
    // An object id gives the object's component of the wanted type.
    EXPECT_EQ(w2->renderer, r1);
    EXPECT_TRUE(w1->awakeSawTarget);
    // References are live handles: they read as none once their target goes.
    DestroyImmediate(lamp);
    // From here on only w1 may be read: w2 and r1 were destroyed together with the lamp.
    EXPECT_FALSE(w1->target);
    EXPECT_FALSE(w1->renderer);
}

TEST_F(SceneFiles, EnabledFlagAndInactiveObjects) {
    ASSERT_TRUE(Build(R"({"objects": [
        {"name": "A", "components": [{"type": "Wiring", "enabled": false}, {"type": "Camera", "enabled": false}]},
        {"name": "B", "active": false, "components": [{"type": "Wiring"}]}]})"));
    auto* a = scene.FindRoot("A")->GetComponent<Wiring>();
    EXPECT_FALSE(a->enabled());
    // A disabled component gets Awake but not OnEnable, so the flag has to be applied before the
    // enabling step and not switched off afterwards.
    EXPECT_FALSE(a->enabledHookRan);
    EXPECT_FALSE(scene.FindRoot("A")->GetComponent<Camera>()->enabled());
    // Disabled behaviours wake; behaviours of inactive objects wait until the object is shown.
    EXPECT_EQ(g_awakes, 1);
    // Showing the object delivers the delayed Awake, taking the count from 1 for A to 2.
    scene.FindRoot("B")->SetActive(true);
    EXPECT_EQ(g_awakes, 2);
}

TEST_F(SceneFiles, RefusedFilesNameTheProblemAndCreateNothing) {
    struct Case {
        const char* what;
        const char* text;
        // A fragment, not the whole message, so wording can change around it. Where it holds a
        // path, as in "A: Wiring.target", that path is part of what is checked.
        const char* fragment;
    };
    // Many cases are well formed up to the one fault, so a builder that created objects while
    // still reading would leave some behind. Unknown ids, wrong target types and duplicate ids can
    // be judged only against the ids of the file, and they too must be found before anything is
    // kept.
    const Case cases[] = {
        {"malformed JSON", R"({"objects": [)", "malformed scene file"},
        {"not an object", R"([1, 2])", "JSON object"},
        {"objects not an array", R"({"objects": {}})", "objects: expected array"},
        {"unknown type", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         "unknown component type 'Nope'"},
        {"Transform as a component", R"({"objects": [{"components": [{"type": "Transform"}]}]})",
         "\"transform\""},
        {"type missing", R"({"objects": [{"components": [{"fields": {}}]}]})", "needs \"type\""},
        {"unknown id",
         R"({"objects": [{"name": "A", "components": [{"type": "Wiring", "fields": {"target": {"$ref": "ghost"}}}]}]})",
         "A: Wiring.target: unknown id 'ghost'"},
        {"object without the component",
         R"({"objects": [{"id": "o", "components": [{"type": "Wiring", "fields": {"renderer": {"$ref": "o"}}}]}]})",
         "without a MeshRenderer"},
        {"component of another type",
         R"({"objects": [{"components": [{"type": "Camera", "id": "c"},
             {"type": "Wiring", "fields": {"renderer": {"$ref": "c"}}}]}]})",
         "names a Camera component, not a MeshRenderer"},
        {"component for an object field",
         R"({"objects": [{"components": [{"type": "Camera", "id": "c"},
             {"type": "Wiring", "fields": {"target": {"$ref": "c"}}}]}]})",
         "not a GameObject"},
        {"bad reference in a nested record",
         R"({"objects": [{"components": [{"type": "Wiring", "fields": {"links": [{"target": {"$ref": "x"}}]}}]}]})",
         "links[0].target: unknown id 'x'"},
        {"reference of the wrong shape",
         R"({"objects": [{"components": [{"type": "Wiring", "fields": {"target": {"$ref": 3}}}]}]})",
         "expected {\"$ref\""},
        {"duplicate id", R"({"objects": [{"id": "x"}, {"id": "x"}]})", "id 'x' is used twice"},
        {"wrongly typed field",
         R"({"objects": [{"name": "A", "components": [{"type": "Wiring", "fields": {"count": "three"}}]}]})",
         "A: Wiring.count: expected integer"},
        {"integer out of range",
         R"({"objects": [{"components": [{"type": "Wiring", "fields": {"count": 1e30}}]}]})", "count"},
        {"vector of the wrong length",
         R"({"objects": [{"components": [{"type": "Wiring", "fields": {"offset": [1, 2]}}]}]})", "offset"},
        {"bad transform", R"({"objects": [{"transform": {"position": [1, "2", 3]}}]})", "transform.position"},
        {"bad active flag", R"({"objects": [{"active": 1}]})", "active: expected boolean"},
        {"mesh without a bundle",
         R"({"objects": [{"components": [{"type": "MeshFilter", "fields": {"mesh": "meshes/a.gltf#0"}}]}]})",
         "no bundle"},
        {"rectTransform without the UI types", R"({"objects": [{"rectTransform": {}}]})",
         "RectTransform component type is not registered"},
        {"bad inline material",
         R"({"objects": [{"components": [{"type": "Wiring", "fields": {"material": {"floats": {"_X": "a"}}}}]}]})",
         "floats._X"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Build(c.text, &error)) << c.what;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << c.what << ": " << error;
        // The scene is shared by all cases, so the count must return to 0 after each one; a
        // leftover would also fail the cases that follow.
        EXPECT_EQ(scene.rootCount(), 0) << c.what;
        EXPECT_EQ(g_awakes, 0) << c.what;
    }
}

TEST_F(SceneFiles, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    std::string text = R"({"objects": [)";
    // Opens 500 levels of children around one empty object and closes them in the second loop. The
    // text is valid JSON, so the refusal has to come from the depth and not from a syntax error.
    for (int i = 0; i < 500; ++i) text += R"({"children": [)";
    text += "{}";
    for (int i = 0; i < 500; ++i) text += "]}";
    text += "]}";
    std::string error;
    EXPECT_FALSE(Build(text, &error));
    EXPECT_NE(error.find("nest too deeply"), std::string::npos) << error;
}

TEST_F(SceneFiles, DeeplyNestedRecordFieldsAreRefusedWithoutExhaustingTheStack) {
    // Wraps an empty record in the given number of levels. A depth of 2 with "inner" gives
    // {"mark": 1, "inner": [{"mark": 1, "inner": [{}]}]}. Here the objects are flat and the depth
    // sits in one field's value, so a limit on child objects alone would not catch it.
    auto file = [](int depth, const char* key) {
        std::string fields;
        for (int i = 0; i < depth; ++i) fields += std::string(R"({"mark": 1, ")") + key + R"(": [)";
        fields += "{}";
        for (int i = 0; i < depth; ++i) fields += "]}";
        return R"({"objects": [{"components": [{"type": "Nesting", "fields": {"root": )" + fields + "}}]}]}";
    };
    // Both keys are tried because a list and an optional list are different field types, and each
    // must respect the limit.
    for (const char* key : {"inner", "maybe"}) {
        SCOPED_TRACE(key);
        std::string error;
        EXPECT_FALSE(Build(file(20000, key), &error));
        // The printed message is cut to 300 characters to keep a failure report readable.
        EXPECT_NE(error.find("nest too deeply"), std::string::npos) << error.substr(0, 300);
        EXPECT_EQ(scene.rootCount(), 0);
    }
    // Reasonable nesting still reads.
    std::string error;
    ASSERT_TRUE(Build(file(50, "inner"), &error)) << error.substr(0, 300);
    const Nest* n = &scene.rootObjects()[0]->GetComponent<Nesting>()->root;
    int depth = 0;
    // Follows the first entry down until the innermost {} with an empty list. The root is level 0,
    // so 50 wrappers give a depth of 50 and a lost level would show.
    while (!n->inner.empty()) {
        n = &n->inner[0];
        ++depth;
    }
    EXPECT_EQ(depth, 50);
}

TEST_F(SceneFiles, InlineMaterialsAndAnEmptyFile) {
    // A file without an "objects" key is valid and builds nothing.
    ASSERT_TRUE(Build("{}"));
    EXPECT_EQ(scene.rootCount(), 0);
    std::string error;
    ASSERT_TRUE(
        Build(R"({"objects": [{"name": "P", "components": [{"type": "MeshRenderer", "fields": {"materials": [
        {"name": "Body", "shader": "PwhSoft/Glow", "floats": {"_OuterGlow": 1.5}, "colors": {"_Color": {"r": 0, "g": 1, "b": 0}}},
        null]}}]}]})",
              &error))
        << error;
    auto* r = scene.FindRoot("P")->GetComponent<MeshRenderer>();
    // The null entry stays in the list as an empty slot. Dropping it would shift later materials
    // to other slots.
    ASSERT_EQ(r->sharedMaterials.size(), 2u);
    auto m = r->sharedMaterials[0];
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "Body");
    EXPECT_EQ(m->shaderName, "PwhSoft/Glow");
    EXPECT_EQ(m->GetFloat("_OuterGlow"), 1.5f);
    // Alpha is absent from the file's colour and becomes 1, as it does for a colour given as an
    // array.
    EXPECT_EQ(m->color(), (Color{0, 1, 0, 1}));
    EXPECT_EQ(r->sharedMaterials[1], nullptr);
}

TEST_F(SceneFiles, FilesBuildInsideTheEnginesSceneLoads) {
    // The engine's scene load already holds a batch open; a refused file must leave nothing behind
    // in it, and an accepted one wakes once the load closes the batch.
    engine.RegisterScene("Good", [this](Scene& s) {
        EXPECT_TRUE(SceneFile::Build(R"({"objects": [{"name": "W", "components": [{"type": "Wiring"}]}]})", s,
                                     registry, nullptr));
        // Zero while the builder is still running: the surrounding load holds the batch open, so
        // the inner build must not wake its components on its own.
        EXPECT_EQ(g_awakes, 0);
    });
    engine.RegisterScene("Bad", [this](Scene& s) {
        // The valid Wiring comes before the unknown type, so a partial build would leave "W" in
        // the open batch, to be woken when the load ends.
        EXPECT_FALSE(SceneFile::Build(
            R"({"objects": [{"name": "W", "components": [{"type": "Wiring"}, {"type": "Nope"}]}]})", s,
            registry, nullptr));
    });
    Scene* bad = engine.LoadScene("Bad");
    // The scene itself still loads: the refusal is the builder's result, and the engine's load
    // doesn't depend on it.
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->rootCount(), 0);
    Scene* good = engine.LoadScene("Good");
    ASSERT_NE(good, nullptr);
    // One wake-up over both loads, from "Good". Had the refused file left its Wiring in the batch,
    // the count would be 2.
    EXPECT_EQ(g_awakes, 1);
    EXPECT_NE(good->FindRoot("W"), nullptr);
}

}  // namespace
