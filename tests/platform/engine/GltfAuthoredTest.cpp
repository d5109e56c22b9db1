/*
 * Loads small glTF documents built in memory and compares the result with values worked out by
 * hand. The tests take a generated two-mesh document, add nodes, scenes, materials or images to
 * its JSON, and pass the text to the loader, either directly or zipped into a bundle. Expected
 * positions are in engine space, where x has the opposite sign to the document's. The same
 * geometry recurs throughout, so vertex counts identify a mesh: 3 for the triangle mesh and 7 for
 * the quad with a triangle.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "BundleTestContent.h"
#include "codec/Crypto.h"
#include "engine/AssetBundle.h"
#include "engine/Engine.h"
#include "engine/GltfLoader.h"
#include "engine/ImageConversion.h"
#include "engine/Material.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"

// glTF documents as an authoring tool writes them: node trees with transforms, materials with
// colours and textures, several primitives. Checked on the placed vertices, the materials and the
// bundle's names for them.
using namespace bundletest;

namespace {

// Finds no file under any name, so a document loaded with it must carry its buffers and images as
// data URIs.
GltfLoader::Resolver NoFiles() {
    return [](const std::string&) { return std::nullopt; };
}

// Encodes an opaque 2 by 2 image of one colour. Pixels are four bytes each in the order r, g, b,
// a, so the loop fills 16 bytes.
std::string PngDataUri(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Texture2D tex(2, 2);
    auto& px = tex.mutablePixels();
    for (std::size_t i = 0; i < 4; ++i) {
        px[i * 4 + 0] = r;
        px[i * 4 + 1] = g;
        px[i * 4 + 2] = b;
        px[i * 4 + 3] = 255;
    }
    return "data:image/png;base64," + Crypto::Base64Encode(ImageConversion::EncodeToPNG(tex));
}

// Meshes 0 (a triangle) and 1 (a quad then a triangle), and the nodes, materials and images given.
std::string Document(const JsonValue& nodes, const JsonValue& scenes = JsonValue(),
                     const JsonValue& materials = JsonValue(), const JsonValue& extra = JsonValue()) {
    Primitive quad = Quad(), tri = Triangle();
    auto j = JsonValue::parse(MakeGltf({{"TriMesh", {Triangle()}}, {"Body", {quad, tri}}}).json);
    // A null argument leaves its key out altogether, which is different from passing an empty
    // array. It lets a test load a document with no nodes at all.
    if (!nodes.is_null()) j["nodes"] = nodes;
    if (!scenes.is_null()) j["scenes"] = scenes;
    if (!materials.is_null()) {
        j["materials"] = materials;
        // Mesh 1 takes materials 0 and 1 for its two primitives, so a caller that passes materials
        // must give at least two. Mesh 0 stays without one.
        j["meshes"][1]["primitives"][0]["material"] = 0;
        j["meshes"][1]["primitives"][1]["material"] = 1;
    }
    // Applied last, so a key given here replaces a top-level key of the same name set earlier.
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    return j.dump();
}

void ExpectNear(Vector3 got, Vector3 want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// The face normal by the engine's winding rule, for triangle `t` of the mesh.
Vector3 FaceNormal(const Mesh& m, std::size_t t) {
    // The cross product of the two edges leaving the triangle's first corner. Its length is twice
    // the area and is not normalised, so callers use only the sign of its dot product with a
    // vertex normal.
    const auto& i = m.triangles;
    const Vector3 a = m.vertices[static_cast<std::size_t>(i[3 * t])];
    return Vector3::Cross(m.vertices[static_cast<std::size_t>(i[3 * t + 1])] - a,
                          m.vertices[static_cast<std::size_t>(i[3 * t + 2])] - a);
}

TEST(GltfAuthored, NodeTransformsPlaceMeshesAsAuthored) {
    // The triangle's corners (0,0,0), (1,0,0), (0,1,0) under each node chain, in the engine's space
    // (glTF's x mirrored). The rotated tree: a root at x = 1 turned 90 degrees about z, and under it
    // a child at y = 2 scaled by 2.
    const double s = std::sqrt(0.5);
    // The quaternion is in x, y, z, w order; s is both the sine and the cosine of 45 degrees,
    // giving a 90 degree turn. Corner (1,0,0) is scaled to (2,0,0), moved to (2,2,0), turned to
    // (-2,2,0) and moved by the root to (-1,2,0). Mirroring x gives the expected (1,2,0).
    const JsonValue tree = JsonValue::array(
        {{{"name", "Chassis"}, {"translation", {1, 0, 0}}, {"rotation", {0, 0, s, s}}, {"children", {1}}},
         {{"name", "Fan"}, {"translation", {0, 2, 0}}, {"scale", {2, 2, 2}}, {"mesh", 0}}});
    // A matrix node (column-major) turning 90 degrees about y and moving to z = 5, and the same
    // transform as translation and rotation.
    const JsonValue matrix = JsonValue::array(
        {{{"name", "Bracket"}, {"matrix", {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 5, 1}}, {"mesh", 0}}});
    // Both spellings must send corner (1,0,0) to (0,0,4): the turn about y takes it to (0,0,-1),
    // and the move adds 5 to z.
    const JsonValue trs = JsonValue::array(
        {{{"name", "Bracket"}, {"translation", {0, 0, 5}}, {"rotation", {0, s, 0, s}}, {"mesh", 0}}});
    // A parent's matrix applies to a TRS child: parent moves by x = 3, child by y = 1.
    const JsonValue mixed = JsonValue::array(
        {{{"name", "Frame"}, {"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1}}, {"children", {1}}},
         {{"name", "Bracket"}, {"translation", {0, 1, 0}}, {"mesh", 0}}});
    // The corners are listed in the document's vertex order, so the check also requires that
    // loading and placing keep that order.
    struct Case {
        const char* what;
        JsonValue nodes;
        const char* node;
        Vector3 corners[3];
    };
    const Case cases[] = {
        {"rotated tree", tree, "Fan", {{1, 0, 0}, {1, 2, 0}, {3, 0, 0}}},
        {"matrix node", matrix, "Bracket", {{0, 0, 5}, {0, 0, 4}, {0, 1, 5}}},
        {"the same as TRS", trs, "Bracket", {{0, 0, 5}, {0, 0, 4}, {0, 1, 5}}},
        {"matrix parent, TRS child", mixed, "Bracket", {{-3, 1, 0}, {-4, 1, 0}, {-3, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto doc = GltfLoader::LoadDocument(Document(c.nodes), "meshes/m.gltf", NoFiles(), &error);
        ASSERT_TRUE(doc) << error;
        auto placed = doc->Placed(doc->FindNode(c.node));
        ASSERT_NE(placed, nullptr);
        // The placed mesh is named after its node; the mesh it comes from is called "TriMesh".
        EXPECT_EQ(placed->name, c.node);
        ASSERT_EQ(placed->vertexCount(), 3);
        for (int v = 0; v < 3; ++v)
            ExpectNear(placed->vertices[static_cast<std::size_t>(v)], c.corners[v], "corner");
        // Normals turn with the node, and the winding still faces where they point.
        ASSERT_EQ(placed->normals.size(), 3u);
        // Mirroring x reverses the winding. Corners (0,0,0), (-1,0,0), (0,1,0) taken in that order
        // have a cross product along -z, while the authored normal points along +z. The triangle's
        // indices therefore have to be reordered for this to come out positive.
        EXPECT_GT(Vector3::Dot(FaceNormal(*placed, 0), placed->normals[0]), 0.0f);
        // The "Fan" node scales by 2, so its normal has to be brought back to unit length after
        // the transform.
        EXPECT_NEAR(Vector3::Dot(placed->normals[0], placed->normals[0]), 1.0f, 1e-5f);
        EXPECT_EQ(placed->Validate(), "");
        // The mesh itself stays in its own coordinates.
        ExpectNear(doc->meshes[0]->vertices[1], {-1, 0, 0}, "unplaced");
    }
}

TEST(GltfAuthored, ASubtreeBakesIntoOneMeshAndAMirroringNodeKeepsFrontFaces) {
    // No scene is given, so the roots are the nodes that are nobody's child, here 0 and 3. "Hinge"
    // and "Mirror" hang under "Lid" and inherit its move to z = 2. The mirror's negative scale
    // reverses its winding once more, on top of the x flip between the two spaces.
    const JsonValue nodes =
        JsonValue::array({{{"name", "Lid"}, {"mesh", 1}, {"translation", {0, 0, 2}}, {"children", {1, 2}}},
                          {{"name", "Hinge"}, {"mesh", 0}, {"translation", {0, 1, 0}}},
                          {{"name", "Mirror"}, {"mesh", 0}, {"scale", {-1, 1, 1}}},
                          {{"name", "Empty"}}});
    std::string error;
    auto doc = GltfLoader::LoadDocument(Document(nodes), "m.gltf", NoFiles(), &error);
    ASSERT_TRUE(doc) << error;
    ASSERT_EQ(doc->roots, (std::vector<int>{0, 3}));
    EXPECT_EQ(doc->nodes[1].parent, 0);
    auto lid = doc->Placed(0);
    ASSERT_NE(lid, nullptr);
    // The lid's quad and triangle, then the hinge's and the mirror's triangles, in tree order.
    EXPECT_EQ(lid->vertexCount(), 7 + 3 + 3);
    // Each primitive keeps its own sub-mesh after baking: two from the lid's mesh and one from
    // each child.
    ASSERT_EQ(lid->subMeshCount(), 4);
    // The lid's own 7 vertices come first, so this is the hinge's third corner: (0,1,0) is raised
    // by 1 to (0,2,0), and the lid's move adds z = 2.
    ExpectNear(lid->vertices[7 + 2], {0, 2, 2}, "the hinge under the lid");
    // The mirrored triangle: (1,0,0) lands on engine x = +1 ... mirrored again by the node.
    ExpectNear(lid->vertices[10 + 1], {1, 0, 2}, "the mirrored corner");
    // Covers all five triangles: two in the quad, one beside it and one in each child. The quad
    // was authored without normals, so the ones read here for it must have been filled in by the
    // loader.
    for (std::size_t t = 0; t < static_cast<std::size_t>(lid->triangleCount()); ++t) {
        const Vector3 n = lid->normals[static_cast<std::size_t>(lid->triangles[3 * t])];
        EXPECT_GT(Vector3::Dot(FaceNormal(*lid, t), n), 0.0f) << "triangle " << t << " faces away";
    }
    EXPECT_EQ(lid->bounds.max().z, 2.0f);
    EXPECT_EQ(doc->Placed(3), nullptr) << "a node without geometry places nothing";
    // The document has only four nodes; an index past the end gives null, as a node without
    // geometry does.
    EXPECT_EQ(doc->Placed(9), nullptr);
    auto scene = doc->PlacedScene();
    ASSERT_NE(scene, nullptr);
    // The second root, "Empty", adds no vertices, so the whole scene is as large as the lid's
    // subtree.
    EXPECT_EQ(scene->vertexCount(), lid->vertexCount());
}

TEST(GltfAuthored, MaterialsGiveEachPrimitiveItsColourAndTexture) {
    const JsonValue materials = JsonValue::array(
        {{{"name", "Paint"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 0, 0.5, 1}}}}},
         {{"name", "Label"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}});
    // The texture is reached in three steps: the material names texture 0, that texture names
    // source 0, and that is the image embedded here.
    const JsonValue extra = {{"images", JsonValue::array({{{"uri", PngDataUri(0, 200, 0)}}})},
                             {"textures", JsonValue::array({{{"source", 0}}})}};
    const JsonValue nodes = JsonValue::array({{{"name", "Case"}, {"mesh", 1}}});
    std::string error;
    auto doc =
        GltfLoader::LoadDocument(Document(nodes, JsonValue(), materials, extra), "m.gltf", NoFiles(), &error);
    ASSERT_TRUE(doc) << error;
    const Mesh& body = *doc->meshes[1];
    ASSERT_EQ(body.materials.size(), 2u);
    ASSERT_NE(body.materials[0], nullptr);
    EXPECT_EQ(body.materials[0]->name, "Paint");
    // Linear 0.5 is the display value 0.735.
    const Color paint = body.materials[0]->color();
    // The ends of the range, 0 and 1, are the same in linear and display values, so these two can
    // be compared exactly. Only the middle value needs a tolerance.
    EXPECT_EQ(paint.r, 1.0f);
    EXPECT_EQ(paint.g, 0.0f);
    EXPECT_NEAR(paint.b, 0.735f, 0.002f);
    auto tex = body.materials[1]->mainTexture();
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width(), 2);
    // Byte 1 is the green channel of the first pixel. It is still 200, so the image's values are
    // kept as stored, unlike the colour factor, which is converted.
    EXPECT_EQ(tex->pixels()[1], 200);
    // A primitive without a material still takes a slot, holding null, so that slots and
    // sub-meshes keep the same indices.
    EXPECT_EQ(doc->meshes[0]->materials, (std::vector<std::shared_ptr<Material>>{nullptr}));

    // A renderer draws the authored materials unless the scene gives its own.
    Engine engine{std::make_unique<ManualClock>()};
    Scene& scene = engine.CreateScene("Test");
    GameObject* go = GameObject::Create("Case", scene);
    // The node's placed mesh is used here, while the expectations below compare material pointers
    // with the unplaced mesh. Placing must therefore share the materials and not clone them.
    go->AddComponent<MeshFilter>()->mesh = doc->Placed(0);
    auto* renderer = go->AddComponent<MeshRenderer>();
    EXPECT_EQ(renderer->MaterialForSubMesh(0), body.materials[0]);
    EXPECT_EQ(renderer->MaterialForSubMesh(1), body.materials[1]);
    renderer->sharedMaterials = {nullptr, nullptr};
    EXPECT_EQ(renderer->MaterialForSubMesh(1), body.materials[1])
        << "a null entry still takes the authored one";
    auto own = std::make_shared<Material>("Standard");
    // Fills slot 0 and leaves the null in slot 1, so sub-mesh 1 still falls back to its authored
    // material. The list of one below behaves differently: there slot 1 does not exist, and the
    // single entry is used for it.
    renderer->SetSharedMaterial(own);
    EXPECT_EQ(renderer->MaterialForSubMesh(0), own);
    EXPECT_EQ(renderer->MaterialForSubMesh(1), body.materials[1]);
    renderer->sharedMaterials = {own};
    EXPECT_EQ(renderer->MaterialForSubMesh(1), own) << "the scene's one material covers every sub-mesh";
}

TEST(GltfAuthored, BrokenNodesAndMaterialsAreRefusedNamingWhatIsWrong) {
    Primitive nan = Triangle();
    // Positions are stored as x, y, z per vertex, so index 4 is the y of the second vertex.
    nan.positions[4] = std::nanf("");
    auto bad = [](const JsonValue& nodes) { return Document(nodes); };
    const JsonValue noMaterials;
    struct Case {
        const char* what;
        std::string bytes;
        const char* fragment;
    };
    // Each fragment names the offending node, mesh, material or image, so a general failure
    // message would not pass. The projective matrix is column-major: its fourth number lies in the
    // bottom row, which must be 0, 0, 0, 1 for an affine transform. In the texture case material 0
    // is valid, so the error has to single out the second one, 'Label'.
    const Case cases[] = {
        {"a cycle",
         bad(JsonValue::array({{{"name", "A"}, {"children", {1}}}, {{"name", "B"}, {"children", {0}}}})),
         "cycle"},
        {"two parents",
         bad(JsonValue::array({{{"name", "A"}, {"children", {2}}}, {{"name", "B"}, {"children", {2}}}, {{"name", "C"}}})),
         "'C') is the child of more than one node"},
        {"its own child", bad(JsonValue::array({{{"name", "A"}, {"children", {0}}}})), "'A') is the child"},
        {"a missing child", bad(JsonValue::array({{{"name", "A"}, {"children", {7}}}})), "child 7"},
        {"a missing mesh", bad(JsonValue::array({{{"name", "A"}, {"mesh", 4}}})), "('A') names mesh 4"},
        {"a zero rotation", bad(JsonValue::array({{{"name", "A"}, {"rotation", {0, 0, 0, 0}}}})), "('A'): its rotation"},
        {"a short matrix", bad(JsonValue::array({{{"name", "A"}, {"matrix", {1, 0, 0}}}})), "('A'): its matrix"},
        {"a projective matrix",
         bad(JsonValue::array({{{"name", "A"}, {"matrix", {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}}})),
         "not an affine"},
        {"a scene root that is a child",
         Document(JsonValue::array({{{"name", "A"}, {"children", {1}}}, {{"name", "B"}}}),
                  JsonValue::array({{{"nodes", {1}}}})),
         "('B') as a root"},
        {"a non-finite position", MakeGltf({{"T", {nan}}}).json, "not a finite number"},
        {"a missing material",
         [] {
             // The document has no materials, so index 3 refers to nothing.
             auto j = JsonValue::parse(Document(JsonValue()));
             j["meshes"][0]["primitives"][0]["material"] = 3;
             return j.dump();
         }(),
         "material 3"},
        {"a texture that does not decode",
         Document(JsonValue(), JsonValue(),
                  JsonValue::array({{{"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1, 1}}}}},
                                    {{"name", "Label"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}}),
                  {{"images", JsonValue::array({{{"uri", "data:image/png;base64,AAAA"}}})},
                   {"textures", JsonValue::array({{{"source", 0}}})}}),
         "'Label' shows image 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(GltfLoader::LoadDocument(c.bytes, "meshes/case.gltf", NoFiles(), &error));
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // message begins with the document's path.
        EXPECT_EQ(error.rfind("meshes/case.gltf: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

TEST(GltfAuthored, ABundleNamesPartsByNodeThenByMesh) {
    // The names cross on purpose: node "Body" shows mesh 0, while mesh 1 is the one called "Body".
    // A lookup that tried them in the wrong order would return 7 vertices and not 3.
    const JsonValue nodes = JsonValue::array({{{"name", "Body"}, {"mesh", 0}, {"translation", {0, 0, 3}}},
                                              {{"name", "Cover"}, {"mesh", 1}, {"translation", {0, 4, 0}}}});
    const char* manifest =
        R"({"name": "M", "scenes": [], "assets": [{"path": "meshes/m.gltf", "kind": "mesh"},
            {"path": "meshes/flat.gltf", "kind": "mesh"}]})";
    std::string error;
    auto bundle =
        AssetBundle::LoadFromMemory(Zip({{"manifest.json", manifest},
                                         {"meshes/m.gltf", Document(nodes)},
                                         {"meshes/flat.gltf", MakeGltf({{"Tri", {Triangle()}}}).json}}),
                                    &error);
    ASSERT_NE(bundle, nullptr) << error;
    // "Body" is both a node (the triangle at z = 3) and a mesh (the quad): the node wins.
    auto body = bundle->LoadMesh("meshes/m.gltf#Body", &error);
    ASSERT_NE(body, nullptr) << error;
    EXPECT_EQ(body->vertexCount(), 3);
    // The triangle is flat, so its centre lies exactly at the node's z = 3; the unplaced mesh
    // would give 0.
    EXPECT_EQ(body->bounds.center.z, 3.0f);
    // Compares pointers: asking again must return the same mesh object and not bake another copy.
    EXPECT_EQ(bundle->LoadMesh("meshes/m.gltf#Body"), body) << "placed once";
    EXPECT_EQ(bundle->LoadMesh("meshes/m.gltf#Cover")->bounds.min().y, 4.0f);
    // Node 1 is "Cover" and mesh 1 is "Body", so the name shows that the number was taken as a
    // mesh index.
    EXPECT_EQ(bundle->LoadMesh("meshes/m.gltf#1")->name, "Body") << "an index is the mesh, unplaced";
    // No node is called "TriMesh", so the lookup goes on to the meshes and returns it at z = 0,
    // without the move to z = 3 made by the node that shows it.
    EXPECT_EQ(bundle->LoadMesh("meshes/m.gltf#TriMesh")->bounds.min().z, 0.0f);
    auto scene = bundle->LoadMesh("meshes/m.gltf");
    ASSERT_NE(scene, nullptr);
    // A path without a part name gives the whole placed scene, both nodes baked together.
    EXPECT_EQ(scene->vertexCount(), 3 + 7);
    EXPECT_EQ(bundle->LoadMesh("meshes/flat.gltf")->name, "Tri") << "no nodes: mesh 0";
    EXPECT_EQ(bundle->LoadMesh("meshes/m.gltf#Gone", &error), nullptr);
    EXPECT_NE(error.find("no node and no mesh named 'Gone'"), std::string::npos) << error;
}

}  // namespace
