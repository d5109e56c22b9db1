/*
 * Packs hand-written glTF models and checks both outcomes, acceptance and refusal. The first test
 * swaps one desktop part for a node of a rotated, scaled tree, packs the whole sample folder, and
 * reads the bundles back two ways: as a plain zip for the scene's transforms and through
 * AssetBundle for the meshes. The second skips the packing and calls ModuleScene::Parts and then
 * AuthoredModel::Place on small kinds that must be refused. Model builds the glTF text for both,
 * so a case varies little more than its positions and nodes.
 */
#include "tools/pack/AuthoredModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "codec/Crypto.h"
#include "codec/Json.h"
#include "codec/Zip.h"
#include "engine/AssetBundle.h"
#include "engine/Material.h"
#include "support/TestSupport.h"
#include "tools/pack/ContentPacker.h"

// Authored glTF models in a package source: the parts they place, as the app loads them from the
// packed bundle, and the problems they are refused for.
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const fs::path kSamples = testsupport::SourceDir() / "samples";

// A glTF document with one mesh of the given positions (one triangle per three), embedded or in
// `binUri`, and the nodes given.
std::string Model(const std::vector<float>& positions, const ordered_json& nodes, std::string* bin = nullptr,
                  const std::string& binUri = "") {
    // The floats are copied as raw bytes, four each: kTriangle's 9 floats give 36 bytes and an
    // accessor count of 3. They are not swapped, so this relies on a little-endian host, the byte
    // order glTF buffers use.
    std::string data(reinterpret_cast<const char*>(positions.data()), positions.size() * 4);
    const std::string uri =
        binUri.empty() ? "data:application/octet-stream;base64," + Crypto::Base64Encode(data) : binUri;
    // The caller gets the bytes even when they are embedded. With binUri set it must write them to
    // that file itself, or the document refers to a buffer that is not there.
    if (bin) *bin = data;
    ordered_json doc = {
        {"asset", {{"version", "2.0"}}},
        {"buffers", {{{"byteLength", data.size()}, {"uri", uri}}}},
        {"bufferViews", {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", data.size()}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", positions.size() / 3}, {"type", "VEC3"}}}},
        {"materials", {{{"name", "Blue"}, {"pbrMetallicRoughness", {{"baseColorFactor", {0, 0, 1, 1}}}}}}},
        {"meshes",
         {{{"name", "Shape"}, {"primitives", {{{"attributes", {{"POSITION", 0}}}, {"material", 0}}}}}}},
        {"nodes", nodes}};
    return doc.dump();
}

const std::vector<float> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// A frame at (0.1, 0.2, 0.3) turned 90 degrees about y, and in it the side cover 5 cm up, scaled
// to a tenth.
ordered_json RotatedTree() {
    // A quaternion holds half the angle: the sine and cosine of 45 degrees are both sqrt(0.5), so
    // (0, s, 0, s) turns by 90 degrees about y. Nodes refer to each other by array index, so
    // Frame's child 1 is SideCover and the order below matters.
    const double s = std::sqrt(0.5);
    return ordered_json::array(
        {{{"name", "Frame"}, {"translation", {0.1, 0.2, 0.3}}, {"rotation", {0, s, 0, s}}, {"children", {1}}},
         {{"name", "SideCover"}, {"translation", {0, 0.05, 0}}, {"scale", {0.1, 0.1, 0.1}}, {"mesh", 0}}});
}

// The object of that name anywhere in a scene file's objects.
const JsonValue* FindObject(const JsonValue& objects, const std::string& name) {
    // The search goes depth first and the first match wins. The pointer leads into the given JSON,
    // so it holds only while that document lives.
    for (const auto& o : objects) {
        if (o.value("name", "") == name) return &o;
        if (o.contains("children"))
            if (const JsonValue* found = FindObject(o["children"], name)) return found;
    }
    return nullptr;
}

TEST(AuthoredModelTest, ARotatedNodeTreeIsPlacedAsAuthoredInThePackedBundle) {
    TempDir dir;
    fs::copy(kSamples, dir / "src", fs::copy_options::recursive);
    WriteFile(dir / "src" / "models" / "desktop.gltf", Model(kTriangle, RotatedTree()));
    auto j = ordered_json::parse(ReadFile(dir / "src" / "packages.json"));
    auto& desktop = j["kinds"]["desktop"];
    desktop["model"] = "models/desktop.gltf";
    // The part is cut down to its name, which drops whatever else the sample gave it, so its shape
    // and material have to come from the model's node.
    for (auto& part : desktop["parts"])
        if (part["name"] == "SideCover") part = {{"name", "SideCover"}};
    WriteFile(dir / "src" / "packages.json", j.dump());
    auto result = ContentPacker().Pack(dir / "src", dir / "root");
    ASSERT_TRUE(result.ok) << result.error.Text();

    // Turned and mirrored into the engine's axes by hand: glTF (x, y, z) turned about y is
    // (z, y, -x), and the engine's x is glTF's -x.
    const Vector3 expected[3] = {{-0.1f, 0.25f, 0.3f}, {-0.1f, 0.25f, 0.2f}, {-0.1f, 0.35f, 0.3f}};
    // Bundles of other kinds are skipped below, so without this count the test could pass having
    // compared nothing.
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(dir / "root" / "content")) {
        if (entry.path().extension() != ".corvex") continue;
        std::string error;
        const std::string bytes = ReadFile(entry.path());
        auto zip = ZipReader::Open(bytes, &error);
        ASSERT_TRUE(zip) << error;
        // The manifest's name is the stem of both the scene file and the mesh file inside the
        // bundle, so it is read before either can be found.
        const std::string base = JsonValue::parse(zip->Read("manifest.json", 1 << 20).value_or("{}"))["name"];
        auto scene = JsonValue::parse(zip->Read("scenes/" + base + ".scene.json", 64 << 20).value_or("{}"));
        auto bundle = AssetBundle::LoadFromMemory(bytes, &error);
        ASSERT_NE(bundle, nullptr) << error;
        const JsonValue* model = FindObject(scene["objects"], "Model");
        ASSERT_NE(model, nullptr);
        const JsonValue* cover = FindObject((*model)["children"], "SideCover");
        if (!cover) continue;  // another kind
        SCOPED_TRACE(entry.path().filename().string());
        const auto& p = (*cover)["transform"]["position"];
        const Vector3 at{p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
        auto mesh = bundle->LoadMesh("meshes/" + base + ".gltf#SideCover", &error);
        ASSERT_NE(mesh, nullptr) << error;
        ASSERT_EQ(mesh->vertexCount(), 3);
        // Only the object's position is added, so the turn and the scale must already be in the
        // vertices. Vertex 1 starts at (1, 0, 0), scales to (0.1, 0, 0), rises to (0.1, 0.05, 0),
        // turns to (0, 0.05, -0.1), moves with the frame to (0.1, 0.25, 0.2) and mirrors to (-0.1,
        // 0.25, 0.2).
        for (int v = 0; v < 3; ++v) {
            const Vector3 world = at + mesh->vertices[static_cast<std::size_t>(v)];
            EXPECT_NEAR(world.x, expected[v].x, 1e-5f) << "vertex " << v;
            EXPECT_NEAR(world.y, expected[v].y, 1e-5f) << "vertex " << v;
            EXPECT_NEAR(world.z, expected[v].z, 1e-5f) << "vertex " << v;
        }
        // No colour in the source: the standing model shows the authored material.
        for (const auto& c : (*cover)["components"])
            if (c["type"] == "MeshRenderer") {
                EXPECT_FALSE(c["fields"].contains("materials"));
            }
        ASSERT_EQ(mesh->materials.size(), 1u);
        ASSERT_NE(mesh->materials[0], nullptr);
        EXPECT_EQ(mesh->materials[0]->color(), (Color{0, 0, 1, 1}));
        // A box part of the same kind is as before.
        EXPECT_EQ(bundle->LoadMesh("meshes/" + base + ".gltf#Chassis")->vertexCount(), 24);
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no desktop package was packed";
}

TEST(AuthoredModelTest, ProblemsNameThePlaceTheFileAndTheNode) {
    TempDir dir;
    std::string bin;
    // A million and a bit vertices, from a buffer beside the model.
    const std::vector<float> huge(3 * (AuthoredModel::kMaxPartVertices + 2), 0.0f);
    // The limit plus two is 1000002, still a multiple of three, so the mesh has whole triangles
    // and only its size is wrong. At 12 bytes a vertex the buffer takes 12000024 bytes.
    WriteFile(dir / "m" / "huge.gltf", Model(huge, {{{"name", "Big"}, {"mesh", 0}}}, &bin, "huge.bin"));
    WriteFile(dir / "m" / "huge.bin", bin);
    // The NaN is the x of the second vertex. One bad coordinate is enough, and the problem is
    // reported against the model as a whole, not against a part.
    const std::vector<float> nan = {0, 0, 0, std::nanf(""), 0, 0, 0, 1, 0};
    struct Case {
        const char* what;
        std::string file;    // the model's text, written as m/model.gltf unless it names a file
        ordered_json parts;  // the kind's parts
        std::string model;   // the kind's "model"
        // Matched as a substring, so a case may give only the telling piece of the message.
        const char* problem;
    };
    const ordered_json cover = {{{"name", "SideCover"}}};
    const Case cases[] = {
        {"a missing node",
         Model(kTriangle, RotatedTree()),
         {{{"name", "Lid"}}},
         "m/model.gltf",
         "kinds.k.parts[0] (Lid): m/model.gltf has no node \"Lid\""},
        {"a node named apart from its part",
         Model(kTriangle, RotatedTree()),
         {{{"name", "Cover"}, {"node", "Side"}}},
         "m/model.gltf",
         "kinds.k.parts[0] (Cover): m/model.gltf has no node \"Side\""},
        {"a node without a mesh", Model(kTriangle, {{{"name", "SideCover"}}}), cover, "m/model.gltf",
         "node \"SideCover\" holds no mesh"},
        {"a zero-size node", Model(kTriangle, {{{"name", "SideCover"}, {"mesh", 0}, {"scale", {0, 0, 0}}}}),
         cover, "m/model.gltf", "node \"SideCover\" is of zero size"},
        {"a non-finite position", Model(nan, {{{"name", "SideCover"}, {"mesh", 0}}}), cover, "m/model.gltf",
         "kinds.k.model: m/model.gltf: mesh 0 ('Shape'): a primitive has a position that is not a finite "
         "number"},
        {"a non-finite transform",
         Model(kTriangle, {{{"name", "SideCover"}, {"mesh", 0}, {"scale", {1, "x", 1}}}}), cover,
         "m/model.gltf", "m/model.gltf"},
        {"a huge vertex count",
         "",
         {{{"name", "Big"}}},
         "m/huge.gltf",
         "kinds.k.parts[0] (Big): m/huge.gltf: node \"Big\" has 1000002 vertices, more than 1000000"},
        {"a missing file", "", cover, "m/gone.gltf",
         "kinds.k.model: m/gone.gltf is not a file of the source folder"},
        {"a path out of the source", "", cover, "../outside.gltf",
         "must be a plain path inside the source folder"},
        {"not glTF", "{\"asset\": 5}", cover, "m/model.gltf", "kinds.k.model: m/model.gltf: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases without text name another path, so a model.gltf left by an earlier case does
        // not matter to them.
        if (!c.file.empty()) WriteFile(dir / "m" / "model.gltf", c.file);
        ordered_json kind = {{"model", c.model}, {"parts", c.parts}};
        std::vector<MeshPart> parts;
        try {
            // Parts must accept each of these kinds. The faults are for Place to find, and it
            // reports them in the list instead of throwing.
            parts = ModuleScene::Parts(kind, "kinds.k");
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        std::vector<std::string> problems;
        AuthoredModel::Place(kind, "kinds.k", dir.path(), parts, problems);
        // One fault must give one message, not a second for the part that depends on the model.
        // The assertion also guards the index on the next line.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        // Each case has a single part, and once refused it is left without a mesh.
        EXPECT_EQ(parts[0].mesh, nullptr);
    }
}

}  // namespace
